#pragma once

#include <string>

namespace ShellQuoting {

// One single-quoted shell word whose value is `text`, byte for byte: single
// quotes keep every character of a drive's directory name literal for the
// shell; an embedded quote closes, escapes and reopens the quoting.
std::string shellQuoted(const std::string &text);

} // namespace ShellQuoting
