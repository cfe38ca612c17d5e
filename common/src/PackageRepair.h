#pragma once

#include <string>

// A battery can run empty while dpkg unpacks or configures a head's package.
// dpkg then refuses every later installation until its unfinished work is
// done, and a package left half-configured still shows in apt as installed.
// Both are found and mended before the check, and an installation counts only
// once dpkg holds the package as installed, so the next run brings the
// instrument to the new software by itself.
namespace PackageRepair {

// Asks dpkg whether an earlier run left anything unfinished and, if so,
// finishes it. False when the repair itself failed.
bool repairInterruptedInstallation(const std::string &package);

// True when dpkg knows `package` but its installation has not ended
// (unpacked, half-configured, half-installed); `version` is the version dpkg
// knows.
bool installationUnfinished(const std::string &package, std::string &version);

// Runs the install `command`, then asks dpkg whether `package` is installed to
// the end. False when the command failed or dpkg still holds the package
// unfinished.
bool installAndConfirm(const std::string &command, const std::string &package);

} // namespace PackageRepair
