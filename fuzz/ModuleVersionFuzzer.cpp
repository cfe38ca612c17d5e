// The module's version lines, as "grep 'Quillowmarsh'" returns them from a
// version file that may be empty, damaged or half written.
#include "CommandReplies.h"
#include "FuzzCheck.h"
#include "TextLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string output = FuzzCheck::text(data, size);
    const CommandReplies::ModuleVersion module = CommandReplies::readModuleVersion(output);

    FuzzCheck::require(module.version.find('\n') == std::string::npos, "a version never holds a newline");
    FuzzCheck::require(module.version.find('\r') == std::string::npos, "a version never holds a carriage return");
    FuzzCheck::require(module.loggedLines.size() == TextLines::split(output).size(),
                       "one logged line per line of the output");
    if (output.find("Quillowmarsh\t") == std::string::npos)
        FuzzCheck::require(module.version.empty(), "no version without the tag and its TAB");
    if (!module.version.empty())
        FuzzCheck::require(output.find("Quillowmarsh\t" + module.version) != std::string::npos,
                           "the version follows the tag in the output");
    return 0;
}
