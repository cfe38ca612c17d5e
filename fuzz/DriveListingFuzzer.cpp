// The drive's listing of module versions: the directory names "ls" prints,
// and the quoting that carries the first of them into the upload command.
#include "CommandReplies.h"
#include "FuzzCheck.h"
#include "ShellQuoting.h"
#include "TextLines.h"

namespace {

// Reads `quoted` back as the shell reads one word made only of single-quoted
// runs and escaped single quotes. False when the word holds anything else:
// an unquoted character the shell would interpret, an unclosed quote.
bool readSingleQuotedWord(const std::string &quoted, std::string &word)
{
    word.clear();
    size_t i = 0;
    while (i < quoted.size()) {
        if (quoted[i] == '\'') {
            const size_t close = quoted.find('\'', i + 1);
            if (close == std::string::npos)
                return false;
            word.append(quoted, i + 1, close - i - 1);
            i = close + 1;
        } else if (quoted.compare(i, 2, "\\'") == 0) {
            word += '\'';
            i += 2;
        } else {
            return false;
        }
    }
    return !quoted.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string listing = FuzzCheck::text(data, size);
    const std::vector<std::string> versions = CommandReplies::listedVersions(listing);
    const std::string first = TextLines::firstLine(listing);

    if (versions.empty())
        FuzzCheck::require(first.empty(), "an empty listing has no candidate");
    else
        FuzzCheck::require(versions.front() == first, "the listing's first entry is the candidate");
    for (const std::string &version : versions) {
        FuzzCheck::require(version.find('\n') == std::string::npos, "a directory name never holds a newline");
        // The upload command quotes the candidate's path; a name of any bytes
        // must reach scp as itself, never as shell syntax.
        std::string readBack;
        FuzzCheck::require(readSingleQuotedWord(ShellQuoting::shellQuoted(version), readBack),
                           "a quoted name is one single-quoted shell word");
        FuzzCheck::require(readBack == version, "a quoted name reads back as the name itself");
    }
    return 0;
}
