#include "FakeInstrument.h"
#include "RemoteOutcome.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Scripts and the service manager read the outcome from the status alone.
TEST(RemoteExitStatus, EveryOutcomeOfTheEngineHasAStatusOfItsOwn)
{
    const std::pair<RemoteOutcome, int> rows[] = {
        {outcomeOf(UpdateManager::UpdateFinished), 0},    {outcomeOf(UpdateManager::NoUpdates), 1},
        {outcomeOf(UpdateManager::CheckUpdateFailed), 3}, {outcomeOf(UpdateManager::UpdateMirrorsFailed), 4},
        {outcomeOf(UpdateManager::UpdateFailed), 5},      {outcomeOf(UpdateManager::UpdateVexaFailed), 6},
        {outcomeOf(UpdateManager::Error(9)), 7},          {outcomeOf(UpdateManager::AnotherRunActive), 75}};
    for (const auto &[outcome, status] : rows)
        EXPECT_EQ(exitStatusOf(outcome), status) << describe(outcome);
}

// Runs a shell line; its exit status (or -1 when a signal ended it) and all it printed.
std::pair<int, std::string> run(const std::string &line)
{
    std::string printed;
    FILE *pipe = popen((line + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        printed.append(buffer, count);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, printed};
}

struct ArgumentRow
{
    std::string arguments;
    int status;
    std::string printed;
};

struct RemoteArguments : testing::TestWithParam<ArgumentRow> {};

// Help and a call the program does not understand end before the engine
// touches the instrument; both show every exit status.
TEST_P(RemoteArguments, EndBeforeTheInstrumentIsTouched)
{
    FakeInstrument instrument;
    const auto [status, printed] = run(std::string(REMOTE_UPDATER) + " " + GetParam().arguments);
    EXPECT_EQ(status, GetParam().status) << printed;
    EXPECT_NE(printed.find(GetParam().printed), std::string::npos) << printed;
    EXPECT_NE(printed.find(" 75  another update run is in progress"), std::string::npos) << printed;
    EXPECT_TRUE(instrument.journal().empty());
}

INSTANTIATE_TEST_SUITE_P(Calls, RemoteArguments, testing::ValuesIn(std::vector<ArgumentRow>{
    {"--help", 0, "Usage: "}, {"-h", 0, "Usage: "}, {"--all", 64, "unknown argument '--all'"},
    {"--help --all", 64, "unknown argument '--help'"}}));

// A second run steps aside while the first holds the lock in /run: a private
// /run, in namespaces of its own.
TEST(RemoteAnotherRun, ChangesNothingAndEndsWithTempfail)
{
    FakeInstrument instrument;
    const std::string privateRun = std::string(RUN_IN_PRIVATE_HOME) + " " + instrument.scenarioDir() + " ";
    if (run(privateRun + "true").first != 0)
        GTEST_SKIP() << "private mount and PID namespaces need root";
    const auto [status, printed] = run(privateRun + "flock --close /run/druv-updater.lock " + REMOTE_UPDATER);
    EXPECT_EQ(status, 75) << printed;
    EXPECT_TRUE(instrument.journal().empty());
}

} // namespace
