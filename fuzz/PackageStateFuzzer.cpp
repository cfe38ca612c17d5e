// dpkg-query's "${Status}\t${Version}\n" answer for one package.
#include "CommandReplies.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const CommandReplies::PackageState state = CommandReplies::readPackageState(FuzzCheck::text(data, size));

    FuzzCheck::require(state.known || (!state.fullyInstalled && state.status.empty() && state.version.empty()),
                       "an unknown package has no state");
    FuzzCheck::require(state.status.find('\t') == std::string::npos, "the status ends at the first TAB");
    FuzzCheck::require(state.version.find('\n') == std::string::npos, "a version never holds a newline");
    // Whatever else dpkg reports is an installation that did not end.
    FuzzCheck::require(!state.fullyInstalled || state.status.find(" ok installed") != std::string::npos,
                       "fully installed only in an installed state");
    return 0;
}
