#pragma once

#include <string>
#include <vector>

// What the engine reads from the answers of the instrument's commands: apt's
// version query, the module's version file, the drive's listing and dpkg's
// package state. Pure functions of the text, so that any bytes a command may
// print (a broken drive, a module that lost power mid-write) can be tried on
// them without an instrument.
namespace CommandReplies {

// The two versions of one package in "apt-cache policy" output, and each
// line as the log shows it (shortened where a key matched).
struct PolicyVersions
{
    std::string installed;
    std::string candidate;
    std::vector<std::string> loggedLines;
};
PolicyVersions readPolicy(const std::string &output);

// The module's version: the text after the tag and its TAB on the last
// tagged line, cut at a carriage return; empty when no line is tagged.
struct ModuleVersion
{
    std::string version;
    std::vector<std::string> loggedLines;
};
ModuleVersion readModuleVersion(const std::string &output);

// The module versions on the drive, one directory name a line, in the order
// the listing printed them: the first is the candidate.
std::vector<std::string> listedVersions(const std::string &listing);

// What dpkg holds of a package: "dpkg-query" with the format
// "${Status}\t${Version}\n". An empty answer means dpkg does not know it.
struct PackageState
{
    bool known = false;
    bool fullyInstalled = false;
    std::string status;
    std::string version;
};
PackageState readPackageState(const std::string &output);

} // namespace CommandReplies
