#include "EngineTest.h"

#include <filesystem>
#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const Component kPackageEntry{UpdateManager::MainHead, "Marlix IV", "1.4.2", "1.5.0"};
const Component kModuleEntry{UpdateManager::VexaModule, "VEXA", "1.9", "2.0"};
const std::string kFoundPackage = "UpdateFound: 0 Marlix IV 1.4.2 -> 1.5.0;";
const std::string kFoundModule = " 1 VEXA 1.9 -> 2.0;";
const std::string kRhInstall = "apt --assume-yes install marlix4-rh";
const std::string kDhInstall = "apt --assume-yes install marlix4-dh";
const std::string kAnyInstall = "apt --assume-yes*";

// The main head checks (init) and installs (update) on a worker; the remote
// head refreshes, checks and installs in one update on the caller's thread.
enum class Phase { Check, Install, Remote };

// One row of an outcome table: the instrument, what the engine must report,
// and the commands that must have run in this order, and must not have run.
// A row is built from its phase and name and states only what differs from
// an instrument where nothing is due.
struct ScenarioRow
{
    std::string name;
    Phase phase;
    Instrument instrument;
    // What the front end asks the main head to install.
    std::vector<Component> list;
    std::string outcome;
    std::vector<std::string> ran, notRan;

    ScenarioRow(Phase phaseOfRun, std::string nameOfRow) : name(std::move(nameOfRow)), phase(phaseOfRun) {}
    ScenarioRow &refreshEndsWith(int status) { instrument.refreshStatus = status; return *this; }
    ScenarioRow &package(Package state) { instrument.package = state; return *this; }
    ScenarioRow &module(Module state) { instrument.module = state; return *this; }
    ScenarioRow &dpkg(Dpkg state) { instrument.dpkg = state; return *this; }
    ScenarioRow &installing(std::vector<Component> components) { list = std::move(components); return *this; }
    ScenarioRow &reports(std::string expected) { outcome = std::move(expected); return *this; }
    ScenarioRow &runsInOrder(std::vector<std::string> globs) { ran = std::move(globs); return *this; }
    ScenarioRow &neverRuns(std::vector<std::string> globs) { notRan = std::move(globs); return *this; }
};

// A failed row is named by its name, not by its bytes.
void PrintTo(const ScenarioRow &row, std::ostream *out)
{
    *out << row.name;
}

ScenarioRow check(const std::string &name)
{
    return ScenarioRow(Phase::Check, "Check" + name);
}
ScenarioRow install(const std::string &name)
{
    return ScenarioRow(Phase::Install, "Install" + name);
}
ScenarioRow remote(const std::string &name)
{
    return ScenarioRow(Phase::Remote, "Remote" + name);
}

// The log tells an index apt could not read (its 100) from any other failed refresh.
std::string refreshLogLine(int status)
{
    if (status == 0)
        return "OK";
    if (status == kAptFailed)
        return "NO_INTERNET_ERROR_CODE";
    return "NOT OK " + std::to_string(status);
}

struct OutcomeTable : EngineTest, testing::WithParamInterface<ScenarioRow> {};

TEST_P(OutcomeTable, ReportsExactlyOneOutcome)
{
    const ScenarioRow &row = GetParam();
    script(row.instrument);
    // No init before an install: update must start its worker without an earlier one to join.
    if (row.phase == Phase::Check)
        engine.init(false);
    else
        engine.update(row.list, row.phase == Phase::Remote);
    // The remote head has reported before update returns.
    const std::size_t awaited = row.phase == Phase::Remote ? 0 : 1;
    const Outcomes outcomes = waitForOutcomes(awaited);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes.front().first, row.outcome);
    const bool reportedOnCallersThread = outcomes.front().second == std::this_thread::get_id();
    EXPECT_EQ(reportedOnCallersThread, row.phase == Phase::Remote);
    EXPECT_TRUE(fake.ranInOrder(row.ran)) << testing::PrintToString(fake.journal());
    for (const std::string &glob : row.notRan)
        EXPECT_EQ(fake.runs(glob), 0) << glob;

    if (row.phase == Phase::Check) {
        // druv is stopped before anything else on every check path; a check installs nothing.
        ASSERT_FALSE(fake.journal().empty());
        EXPECT_EQ(fake.journal().front(), "systemctl stop druv");
        EXPECT_EQ(fake.runs(kAnyInstall) + fake.runs("scp*"), 0);
    }
    if (row.phase == Phase::Remote) {
        // The remote head leaves the main head's package and the services alone.
        EXPECT_EQ(fake.runs("*marlix4-dh*") + fake.runs("systemctl*"), 0);
    }

    const std::string refreshWords = refreshLogLine(row.instrument.refreshStatus);
    EXPECT_EQ(logged(refreshWords), fake.runs("apt update") == 1) << refreshWords;
    const bool installFailed = fake.runs(kAnyInstall) > 0 && row.instrument.package == Package::InstallFails;
    EXPECT_EQ(logged(std::to_string(kAptFailed) + "E: Unable to fetch\n"), installFailed);
    // The install script's status is logged, not judged: the fresh version read decides.
    const std::string scriptStatus = std::to_string(exitedWith(kSshUnreachable));
    EXPECT_EQ(logged("Install script ended with code: " + scriptStatus), fake.runs(kInstallScript) == 1);
}

using P = Package;
using M = Module;
// A kind of component this engine does not know: nothing is installed for it.
const Component kUnknownType{UpdateManager::ComponentType(7), "?", "", ""};

INSTANTIATE_TEST_SUITE_P(Outcomes, OutcomeTable, testing::ValuesIn(std::vector<ScenarioRow>{
    check("MirrorsFailWithoutQuery").refreshEndsWith(kAptFailed).package(P::Due).module(M::Due)
        .reports("UpdateMirrorsFailed").runsInOrder({"apt update"}).neverRuns({"apt-cache*", "ssh*"}),
    check("PackageQueryFailsBeforeModule").package(P::QueryFails).module(M::Due)
        .reports("CheckUpdateFailed").runsInOrder({"apt update", "apt-cache policy marlix4-dh"}).neverRuns({"ssh*"}),
    check("PackageDueModuleUnreachable").package(P::Due).module(M::Unreachable)
        .reports("CheckUpdateFailed").runsInOrder({"apt-cache policy marlix4-dh", kVersionRead}).neverRuns({"ls*"}),
    check("PackageUpToDateModuleUnreachable").module(M::Unreachable).reports("CheckUpdateFailed"),
    check("BothUpToDate").reports("NoUpdates").runsInOrder({kListing}),
    check("OnlyPackage").package(P::Due).reports(kFoundPackage),
    check("OnlyModule").module(M::Due).reports("UpdateFound:" + kFoundModule),
    check("BothPackageFirst").package(P::Due).module(M::Due).reports(kFoundPackage + kFoundModule),

    install("UnknownTypeSkipped").package(P::Due).module(M::Due).installing({kUnknownType})
        .reports("UpdateFinished").neverRuns({"*"}),
    install("PackageFailureStopsBeforeModule").package(P::InstallFails).module(M::Due)
        .installing({kPackageEntry, kModuleEntry})
        .reports("UpdateFailed").runsInOrder({kDhInstall}).neverRuns({"apt update", "ls*", "scp*", "ssh*"}),
    install("ModuleUploadFails").package(P::Due).module(M::UploadFails).installing({kModuleEntry})
        .reports("UpdateVexaFailed").runsInOrder({"scp*"}).neverRuns({"ssh*"}),
    install("ModuleNotVerified").package(P::Due).module(M::StaysOld).installing({kModuleEntry})
        .reports("UpdateVexaFailed").runsInOrder({"scp*", kInstallScript, "sleep 780", kVersionRead}),
    install("BothInListOrder").package(P::Due).module(M::Due).installing({kPackageEntry, kModuleEntry})
        .reports("UpdateFinished").runsInOrder({kDhInstall, "scp*", kInstallScript, "sleep 780", kVersionRead}),

    remote("MirrorsFail").refreshEndsWith(1).package(P::Due).module(M::Due)
        .reports("UpdateMirrorsFailed").runsInOrder({"apt update"}).neverRuns({"apt-cache*", "ssh*"}),
    remote("PackageQueryFails").package(P::QueryFails).module(M::Due)
        .reports("CheckUpdateFailed").runsInOrder({"apt-cache policy marlix4-rh"}).neverRuns({kAnyInstall, "ssh*"}),
    remote("PackageInstallFails").package(P::InstallFails).module(M::Due)
        .reports("UpdateFailed").runsInOrder({kRhInstall}).neverRuns({"ssh*"}),
    remote("ModuleInstallFails").package(P::Due).module(M::UploadFails)
        .reports("UpdateVexaFailed").runsInOrder({kRhInstall, "scp*"}).neverRuns({kInstallScript}),
    remote("OnlyModuleInstalled").module(M::Due)
        .reports("UpdateFinished").runsInOrder({kVersionRead, "scp*", kInstallScript, "sleep 780", kVersionRead})
        .neverRuns({kAnyInstall}),
    remote("NothingDue").reports("NoUpdates").runsInOrder({kListing}).neverRuns({kAnyInstall, "scp*"}),
    remote("NothingDueModuleUnreachable").module(M::Unreachable)
        .reports("NoUpdates").runsInOrder({kVersionRead}).neverRuns({kAnyInstall}),
    remote("OnlyPackageInstalled").package(P::Due)
        .reports("UpdateFinished").runsInOrder({kRhInstall, kListing}).neverRuns({"scp*"}),
    remote("PackageInstalledModuleUnreachable").package(P::Due).module(M::Unreachable)
        .reports("CheckUpdateFailed").runsInOrder({kRhInstall, kVersionRead}).neverRuns({"scp*"}),

    // A run cut off by a power loss: dpkg is repaired before the index is
    // refreshed, and a package it does not hold as installed is never reported
    // as up to date or finished.
    check("CleanDpkgIsNotRepaired")
        .reports("NoUpdates").runsInOrder({"apt-get check", "dpkg --audit", "dpkg-query *marlix4-dh", "apt update"})
        .neverRuns({"dpkg --configure*"}),
    check("UnfinishedJournalRepairedFirst").dpkg(Dpkg::Journal)
        .reports("NoUpdates").runsInOrder({"apt-get check", "dpkg --configure -a", "apt update"}),
    check("PackageNamedByAuditRepaired").dpkg(Dpkg::Audit)
        .reports("NoUpdates").runsInOrder({"dpkg --audit", "dpkg --configure -a", "apt update"}),
    check("HalfConfiguredPackageRepaired").dpkg(Dpkg::RepairedByConfigure)
        .reports("NoUpdates").runsInOrder({"dpkg-query *", "dpkg --configure -a", "apt update"}),
    check("PackageStillUnfinishedIsOfferedAgain").dpkg(Dpkg::StaysUnfinished)
        .reports("UpdateFound: 0 Marlix IV 1.4.2 -> 1.4.2;").runsInOrder({"dpkg --configure -a", "apt-cache*"}),
    check("FailedRepairEndsCheck").dpkg(Dpkg::RepairFails)
        .reports("CheckUpdateFailed").runsInOrder({"dpkg --configure -a"}).neverRuns({"apt update", "ssh*"}),
    check("AnswerWithoutStateIsNoUnfinishedPackage").dpkg(Dpkg::Garbled)
        .reports("NoUpdates").runsInOrder({"dpkg-query *", "apt update"}).neverRuns({"dpkg --configure*"}),
    install("PackageLeftUnfinishedFails").package(P::Due).module(M::Due).dpkg(Dpkg::StaysUnfinished)
        .installing({kPackageEntry, kModuleEntry})
        .reports("UpdateFailed").runsInOrder({kDhInstall, "dpkg-query *marlix4-dh"}).neverRuns({"scp*"}),
    remote("UnfinishedPackageInstalledAgain").dpkg(Dpkg::RepairedByInstall)
        .reports("UpdateFinished")
        .runsInOrder({"dpkg --configure -a", "apt update", kRhInstall, "dpkg-query *marlix4-rh"}),
    remote("PackageLeftUnfinishedFails").package(P::Due).module(M::Due).dpkg(Dpkg::StaysUnfinished)
        .reports("UpdateFailed").runsInOrder({kRhInstall}).neverRuns({"ssh*"}),
    remote("FailedRepairEndsRun").package(P::Due).module(M::Due).dpkg(Dpkg::RepairFails)
        .reports("CheckUpdateFailed").runsInOrder({"dpkg --configure -a"}).neverRuns({"apt update", kAnyInstall}),
}), [](const auto &info) { return info.param.name; });

// Whether the next run could take the run lock now.
bool lockIsFree()
{
    const int nextRun = open(RunLock::path().c_str(), O_RDWR | O_CLOEXEC);
    const bool free = flock(nextRun, LOCK_EX | LOCK_NB) == 0;
    close(nextRun);
    return free;
}

const std::vector<std::string> kWindDown = {"umount /root/USB_MOUNT/", "systemctl start druv", "sleep 10",
                                            "systemctl stop druv-updater"};

using Lifecycle = EngineTest;

// The drive goes before druv starts; the updater stops its own service last,
// and lets go of the run lock. The remote head also stops druv at init, and
// waits once more at deinit.
TEST_F(Lifecycle, WindDownUnmountsStartsDruvWaitsTenSecondsThenStopsUpdater)
{
    const int alreadyUnmounted = 32;
    const int druvNotRunning = 1;
    fake.answer("umount *", "", alreadyUnmounted);
    fake.answer("systemctl stop druv", "", druvNotRunning);
    engine.deinit(false);
    waitForWindDown();
    EXPECT_EQ(fake.journal(), kWindDown);
    // A failed service command is logged and changes nothing.
    EXPECT_TRUE(logged(std::to_string(exitedWith(alreadyUnmounted))));
    waitOrAbort(lockIsFree); // the worker lets go of it after the stop
    engine.init(true);
    EXPECT_TRUE(logged(std::to_string(exitedWith(druvNotRunning))));
    engine.deinit(true);
    std::vector<std::string> expected = kWindDown;
    expected.insert(expected.end(), {"systemctl stop druv", "sleep 10"});
    expected.insert(expected.end(), kWindDown.begin(), kWindDown.end());
    EXPECT_EQ(fake.journal(), expected);
    EXPECT_TRUE(waitForOutcomes(0).empty());
}

TEST_F(Lifecycle, UpdateWaitsUntilTheCheckHasEnded)
{
    Instrument packageDue;
    packageDue.package = Package::Due;
    script(packageDue);
    callbackGate.lock();
    engine.init(false);
    waitForOutcomes(1);
    auto updating = std::async(std::launch::async, [&] { engine.update({kPackageEntry}, false); });
    EXPECT_EQ(updating.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    callbackGate.unlock();
    updating.get();
    EXPECT_EQ(waitForOutcomes(2).back().first, "UpdateFinished");
    EXPECT_TRUE(fake.ranInOrder({"apt-cache policy marlix4-dh", kListing, "apt --assume-yes install marlix4-dh"}));
}

// A second init or an early deinit starts its worker beside the running check.
TEST_F(Lifecycle, OverlappingPhasesAllRunToTheirEnd)
{
    script(Instrument{});
    engine.init(false);
    engine.init(false);
    engine.deinit(false);
    const Outcomes outcomes = waitForOutcomes(2);
    EXPECT_EQ(outcomes[0].first, "NoUpdates");
    EXPECT_EQ(outcomes[1].first, "NoUpdates");
    waitForWindDown();
    EXPECT_EQ(fake.runs("apt update"), 2);
    EXPECT_TRUE(fake.ranInOrder({"umount /root/USB_MOUNT/", "systemctl start druv", "systemctl stop druv-updater"}));
}

// While another run holds the instrument, no lifecycle call touches it, the
// wind-down included; once that run has ended, the next one goes ahead.
TEST_F(Lifecycle, SecondRunChangesNothingWhileTheFirstHoldsTheLock)
{
    script(Instrument{});
    const int otherRun = open(RunLock::path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(otherRun, LOCK_EX | LOCK_NB), 0);
    const auto descriptors = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}); };
    const auto descriptorsBefore = descriptors();
    engine.init(false);
    engine.update({kPackageEntry}, true);
    engine.deinit(false);
    engine.deinit(true);
    const Outcomes refused = waitForOutcomes(2);
    EXPECT_EQ(refused[0].first, "AnotherRunActive");
    EXPECT_EQ(refused[1].first, "AnotherRunActive");
    EXPECT_TRUE(fake.journal().empty());
    EXPECT_TRUE(logged("Another update run holds " + RunLock::path() + ". Nothing done"));
    // A refused attempt keeps no descriptor, and is no failure to take the lock.
    EXPECT_EQ(descriptors(), descriptorsBefore);
    EXPECT_EQ(engineLog().find("Cannot take run lock"), std::string::npos);
    close(otherRun);

    engine.init(true);
    engine.deinit(true);
    EXPECT_EQ(fake.journal().front(), "systemctl stop druv");
    EXPECT_EQ(fake.journal().back(), "systemctl stop druv-updater");
    EXPECT_TRUE(lockIsFree());
}

// Each case runs again in a child process of its own, which keeps the fake
// instrument first on PATH: should the engine go on instead of dying, its
// commands still never reach the host. A dying child cannot remove its fake
// instrument's directory, so it makes it inside this test's, which goes when
// the test ends.
class LifecycleDeathTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const char *previous = std::getenv("TMPDIR");
        previousTemporaryDirectory = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("TMPDIR", fake.scenarioDir().c_str(), 1);
    }
    void TearDown() override
    {
        if (previousTemporaryDirectory)
            setenv("TMPDIR", previousTemporaryDirectory->c_str(), 1);
        else
            unsetenv("TMPDIR");
        EngineTest::TearDown();
    }

    std::optional<std::string> previousTemporaryDirectory;
};

TEST_F(LifecycleDeathTest, NullCallbackAbortsEveryLifecycleCall)
{
    const auto result = +[](UpdateManager::Result) {};
    const auto error = +[](UpdateManager::Error) {};
    const auto found = +[](std::vector<Component>) {};
    const char *const report = "Assertion `validateCallbacks\\(\\)' failed\\.";
    EXPECT_DEATH({ engine.setCallbacks(nullptr, error, found); engine.init(false); }, report);
    EXPECT_DEATH({ engine.setCallbacks(result, nullptr, found); engine.update({}, true); }, report);
    EXPECT_DEATH({ engine.setCallbacks(result, error, nullptr); engine.deinit(false); }, report);
}

// Only a process of its own has an engine that never started a worker: a
// front end may ask for the installation before any check.
TEST_F(LifecycleDeathTest, FirstInstallationOfTheProcessNeedsNoEarlierPhase)
{
    const auto installAndEnd = [this] {
        Instrument packageDue;
        packageDue.package = Package::Due;
        script(packageDue);
        engine.update({kPackageEntry}, false);
        const bool finished = waitForOutcomes(1).front().first == "UpdateFinished";
        std::_Exit(finished ? 0 : 1);
    };
    EXPECT_EXIT(installAndEnd(), testing::ExitedWithCode(0), "");
}

} // namespace
