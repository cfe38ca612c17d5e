#include "CommandReplies.h"

#include "TextLines.h"

namespace CommandReplies {

namespace {

// The version line on the module: the tag, one TAB, the version.
const std::string kVersionTag = "Quillowmarsh\t";

} // namespace

PolicyVersions readPolicy(const std::string &output)
{
    const std::string installedKey = "Installed: ";
    const std::string candidateKey = "Candidate: ";
    PolicyVersions versions;
    for (std::string line : TextLines::split(output)) {
        if (TextLines::eraseThrough(line, installedKey))
            versions.installed = line;
        else if (TextLines::eraseThrough(line, candidateKey))
            versions.candidate = line;
        versions.loggedLines.push_back(line);
    }
    return versions;
}

ModuleVersion readModuleVersion(const std::string &output)
{
    ModuleVersion module;
    // The last tagged line wins; a tag without its TAB is no version line.
    for (std::string line : TextLines::split(output)) {
        if (TextLines::eraseThrough(line, kVersionTag))
            module.version = line;
        module.loggedLines.push_back(line);
    }
    // The module writes its version file with DOS line endings.
    module.version = module.version.substr(0, module.version.find('\r'));
    return module;
}

std::vector<std::string> listedVersions(const std::string &listing)
{
    return TextLines::split(listing);
}

PackageState readPackageState(const std::string &output)
{
    PackageState state;
    const std::string line = TextLines::firstLine(output);
    const std::string::size_type tab = line.find('\t');
    if (line.empty() || tab == std::string::npos)
        return state;
    state.known = true;
    state.status = line.substr(0, tab);
    state.version = line.substr(tab + 1);
    // Anything else (unpacked, half-configured, half-installed, a
    // reinstallation required) is a package whose installation did not end.
    // A hold is a maker's choice to keep the version, not an interruption.
    state.fullyInstalled = state.status == "install ok installed" || state.status == "hold ok installed";
    return state;
}

} // namespace CommandReplies
