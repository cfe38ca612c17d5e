/*
 * Wraps text in single quotes, turning each embedded quote into '\'': a'b becomes 'a'\''b'.
 */
#include "ShellQuoting.h"

namespace ShellQuoting {

std::string shellQuoted(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace ShellQuoting
