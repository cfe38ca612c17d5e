// "apt-cache policy" output: whatever apt prints, the log shows each of its
// lines once (at most shortened by the key it matched) and the versions are
// parts of single lines.
#include "CommandReplies.h"
#include "FuzzCheck.h"
#include "TextLines.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string output = FuzzCheck::text(data, size);
    const CommandReplies::PolicyVersions versions = CommandReplies::readPolicy(output);
    const std::vector<std::string> lines = TextLines::split(output);

    // The per-line check below indexes loggedLines with the output's line numbers, so this count
    // must hold first; since require aborts on failure, a shorter log is never read past its end.
    FuzzCheck::require(versions.loggedLines.size() == lines.size(), "one logged line per line of the output");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &logged = versions.loggedLines[i];
        // The size test comes first so the compare's start offset cannot wrap below zero. For
        // example, the output line "  Installed: 1.2" logged as "1.2" passes because its last
        // three characters are "1.2".
        FuzzCheck::require(lines[i].size() >= logged.size()
                               && lines[i].compare(lines[i].size() - logged.size(), logged.size(), logged) == 0,
                           "a logged line is its output line minus a prefix");
    }
    // Pointers let one loop apply the same properties to both fields without copying them.
    for (const std::string *version : {&versions.installed, &versions.candidate}) {
        FuzzCheck::require(version->find('\n') == std::string::npos, "a version never holds a newline");
        FuzzCheck::require(version->empty()
                               || std::find(versions.loggedLines.begin(), versions.loggedLines.end(), *version)
                                      != versions.loggedLines.end(),
                           "a version is what the log shows of its line");
    }
    // A key that is missing anywhere in the output must leave its version empty, whatever else the
    // lines hold.
    if (output.find("Installed: ") == std::string::npos)
        FuzzCheck::require(versions.installed.empty(), "no installed version without its key");
    if (output.find("Candidate: ") == std::string::npos)
        FuzzCheck::require(versions.candidate.empty(), "no candidate without its key");
    return 0;
}
