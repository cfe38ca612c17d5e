// dpkg-query's "${Status}\t${Version}\n" answer for one package.
#include "CommandReplies.h"
#include "FuzzCheck.h"
#include "TextLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string output = FuzzCheck::text(data, size);
    const CommandReplies::PackageState state = CommandReplies::readPackageState(output);
    const std::string line = TextLines::firstLine(output);

    FuzzCheck::require(state.known == (line.find('\t') != std::string::npos),
                       "a package is known exactly when its first line holds a TAB");
    if (!state.known) {
        FuzzCheck::require(!state.fullyInstalled && state.status.empty() && state.version.empty(),
                           "an unknown package has no state");
        return 0;
    }
    FuzzCheck::require(state.status + '\t' + state.version == line, "status and version make up the first line");
    FuzzCheck::require(state.status.find('\t') == std::string::npos, "the status ends at the first TAB");
    FuzzCheck::require(state.version.find('\n') == std::string::npos, "a version never holds a newline");
    const bool installedState = state.status == "install ok installed" || state.status == "hold ok installed";
    FuzzCheck::require(state.fullyInstalled == installedState, "fully installed only in the installed states");
    return 0;
}
