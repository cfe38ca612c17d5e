#include "FakeInstrument.h"
#include "RemoteOutcome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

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
    {"--help --all", 64, "unknown argument '--help'"}, {"--version --all", 64, "unknown argument '--version'"}}));

// The version of the package's first changelog entry.
std::string changelogVersion()
{
    std::ifstream changelog(CHANGELOG);
    std::string line;
    std::getline(changelog, line);
    const auto open = line.find('('), close = line.find(')');
    return open == std::string::npos || close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

// --version names the package's version, and a build whose waits last a
// hundredth says so: on an instrument it must never pass for a release.
TEST(RemoteVersion, IsThePackagesAndMarksATestBuild)
{
    FakeInstrument instrument;
    const std::string expected = "QuarnRemoteUpdater " + changelogVersion() + (SHORT_WAITS_BUILD ? "~shortwaits" : "") + "\n";
    ASSERT_NE(changelogVersion(), "");
    const auto [status, printed] = run(std::string(REMOTE_UPDATER) + " --version");
    EXPECT_EQ(status, 0) << printed;
    EXPECT_EQ(printed, expected);
    EXPECT_TRUE(instrument.journal().empty());
}

// A run of the program in a private /run (where the lock lives) and PID
// namespace of its own, against the fake instrument.
struct RemoteRun : testing::Test
{
    FakeInstrument instrument;
    const std::string privateRun = std::string(RUN_IN_PRIVATE_HOME) + " " + instrument.scenarioDir() + " ";

    void SetUp() override
    {
        if (run(privateRun + "true").first != 0)
            GTEST_SKIP() << "private mount and PID namespaces need root";
    }
};

// A second run steps aside while the first holds the lock.
TEST_F(RemoteRun, BesideAnotherRunChangesNothingAndEndsWithTempfail)
{
    const auto [status, printed] = run(privateRun + "flock --close /run/druv-updater.lock " + REMOTE_UPDATER);
    EXPECT_EQ(status, 75) << printed;
    EXPECT_TRUE(instrument.journal().empty());
}

// Nothing differs: the service is stopped, the drive checked, the outcome
// printed and the instrument handed back. The wind-down's stop of
// druv-updater is made as the service manager makes it (SIGTERM to the
// service's process, then a wait until it has gone), and the program still
// ends with the outcome's status.
TEST_F(RemoteRun, WithNothingDueHandsTheInstrumentBackAndEndsWithItsStatus)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer holds the stop's signal back while the program waits in system()";
#endif
    instrument.answer("apt-cache policy marlix4-rh", "marlix4-rh:\n  Installed: 4.2.0\n  Candidate: 4.2.0\n");
    instrument.answer("ssh *version.txt*", "Quillowmarsh\t7.3\n");
    instrument.answer("ls /root/USB_MOUNT/debs/VEXA/armhf/", "7.3\n");
    const std::string dir = instrument.scenarioDir();
    std::ofstream(dir + "/systemctl") << "#!/bin/sh\n" << FakeInstrument::binDir() << "/systemctl \"$@\"\n"
        << "[ \"$*\" = 'stop druv-updater' ] || exit 0\n"
        << "kill -TERM $(cat " << dir << "/service-pid)\n"
        << "while kill -0 $(cat " << dir << "/service-pid) 2>/dev/null; do sleep 0.1; done\n";
    chmod((dir + "/systemctl").c_str(), 0755);
    const auto [status, printed] = run("PATH=" + dir + ":$PATH timeout -s KILL 90 " + privateRun + "sh -c '\"$0\" & echo $! >"
                                       + dir + "/service-pid; wait $!' " + REMOTE_UPDATER);
    EXPECT_EQ(status, 1) << printed;
    EXPECT_NE(printed.find("QuarnRemoteUpdater: no updates found (exit status 1)"), std::string::npos) << printed;
    EXPECT_TRUE(instrument.ranInOrder({"systemctl stop druv", "apt update", "apt-cache policy marlix4-rh",
                                       "umount /root/USB_MOUNT/", "systemctl start druv", "systemctl stop druv-updater"}));
}

} // namespace
