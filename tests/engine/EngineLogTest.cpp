/*
 * Checks the engine's log format and command runner against the fake instrument that EngineTest
 * sets up, and checks FixedWait's sleeps against real time. Log tests read the captured text back
 * through engineLog() and logged(). Each entry is a header line followed by its message after
 * three tabs. Command tests script the fake's answers, call UpdateManager::runProcess and compare
 * the output, the exit status and the logged lines.
 */
#include "EngineTest.h"
#include "UpdaterLog.h"

#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sstream>

namespace {

using EngineLog = EngineTest;

TEST_F(EngineLog, EntryIsHeaderWithTabSeparatedFieldsThenMessageAfterThreeTabs)
{
    const auto localTime = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        char text[32];
        // strftime returns the number of characters written, so the string holds exactly the
        // 19-character stamp.
        return std::string(text, std::strftime(text, sizeof text, "%d-%m-%Y %H-%M-%S", localtime_r(&now, &local)));
    };
    // The clock may tick between this reading and the entry, so the stamp must match either this
    // reading or one taken after the entry.
    const std::string before = localTime();
    // __LINE__ sits on the same line as the log call, so it equals the line number the entry
    // carries.
    UPDATER_LOG("Running command: ", "apt update", " ", 100); const int line = __LINE__;
    UPDATER_LOG();
    // The stamp starts after the 10 characters of "Updater | ".
    const std::string text = engineLog(), stamp = text.substr(10, 19);
    EXPECT_TRUE(stamp == before || stamp == localTime()) << stamp;
    const std::string header =
        "Updater | " + stamp + "\t" + testing::PrintToString(std::this_thread::get_id()) + "\tEngineLogTest.cpp:";
    const std::string function = std::string("\t") + __PRETTY_FUNCTION__ + "\n\t\t\t";
    EXPECT_EQ(text, header + std::to_string(line) + function + "Running command: apt update 100\n" + header
                        + std::to_string(line + 1) + function + "\n");
}

// Each writer logs its own thread id, which its header must carry too.
TEST_F(EngineLog, EntriesOfTwoThreadsStayWhole)
{
    // 300 entries from each of two threads give the 600 entries counted below.
    const auto writer = [] {
        for (int entry = 0; entry < 300; ++entry)
            UPDATER_LOG(std::this_thread::get_id());
    };
    std::thread first(writer), second(writer);
    first.join();
    second.join();
    std::istringstream text(engineLog());
    int entries = 0;
    for (std::string header, message; std::getline(text, header) && std::getline(text, message); ++entries) {
        const std::string id = message.substr(3);
        // At offset 29 (10 + 19 stamp characters) the header holds a tab, the id and a tab, so a
        // torn entry breaks this match.
        EXPECT_EQ(header.substr(0, 10) + header.substr(29, id.size() + 2) + message.substr(0, 3),
                  "Updater | \t" + id + "\t\t\t\t") << header << message;
    }
    EXPECT_EQ(entries, 600);
}

using CommandRunner = EngineTest;

TEST_F(CommandRunner, HandsOverEverythingPrintedAndTheExitStatusOrSignal)
{
    struct Call
    {
        std::string printed;
        int status;
    };
    const Call calls[] = {{"", 0},
                          {std::string(5000, 'v') + "\n", 1},
                          {"no final newline", kAptFailed},
                          {"a\r\nb\r\n", 0},
                          {kEveryByte, 0},
                          {std::string(3 << 20, '\xff'), 0}};
    for (const auto &[printed, status] : calls) {
        fake.answer("ls *", printed, status, 1);
        // "stale" shows that the output is replaced, not appended to.
        std::string output = "stale";
        EXPECT_EQ(UpdateManager::runProcess("ls /root/USB_MOUNT/", output), status);
        EXPECT_TRUE(output == printed) << printed.size() << " bytes printed, " << output.size() << " handed over";
        EXPECT_TRUE(logged("Exit code:" + std::to_string(status))) << status;
    }
    fake.endBySignal("ls *", SIGTERM);
    std::string output;
    // By the shell convention, SIGTERM (15) is reported as 128 + 15 = 143.
    EXPECT_EQ(UpdateManager::runProcess("exec ls /root/USB_MOUNT/", output), 128 + SIGTERM);
    EXPECT_TRUE(logged("Command ended by signal 15") && logged("Exit code:143"));
}

// With no file descriptor allowed no pipe can be opened; with SIGCHLD ignored
// the kernel reaps the command, leaving pclose nothing to collect.
TEST_F(CommandRunner, CommandThatCannotStartOrBeCollectedIsAFailure)
{
    rlimit previous{};
    getrlimit(RLIMIT_NOFILE, &previous);
    const rlimit none{0, previous.rlim_max};
    setrlimit(RLIMIT_NOFILE, &none);
    std::string output = "stale";
    EXPECT_EQ(UpdateManager::runProcess("ls /root/USB_MOUNT/", output), -1);
    // The limit is restored before any check, so later code can open files again.
    setrlimit(RLIMIT_NOFILE, &previous);
    EXPECT_EQ(output, "");
    EXPECT_TRUE(logged("Could not start command: ls /root/USB_MOUNT/ (" + std::string(strerror(EMFILE)) + ")"));
    // A command that never starts logs no exit code at all.
    EXPECT_EQ(engineLog().find("Exit code:"), std::string::npos);

    std::signal(SIGCHLD, SIG_IGN);
    EXPECT_EQ(UpdateManager::runProcess("ls /root/USB_MOUNT/", output), -1);
    std::signal(SIGCHLD, SIG_DFL);
    EXPECT_TRUE(logged("Could not collect the exit status of: ls /root/USB_MOUNT/ (" + std::string(strerror(ECHILD))
                       + ")"));
    EXPECT_TRUE(logged("Exit code:-1"));
}

std::atomic<int> signalsCaught{0};

// The handler stays: a signal still on its way must not end the program.
TEST(FixedWaitSleeper, SleepsTheWholeDurationThroughSignals)
{
    std::signal(SIGUSR1, [](int) { ++signalsCaught; });
    // pthread_kill aims each signal at this thread, the one that sleeps.
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> awake{false};
    std::thread interrupter([&] {
        // One signal every 20 ms gives about 15 interruptions during the 300 ms sleep.
        while (!awake) {
            pthread_kill(sleeper, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    FixedWait::sleepUninterrupted(std::chrono::milliseconds(300));
    const auto slept = std::chrono::steady_clock::now() - start;
    awake = true;
    interrupter.join();
    EXPECT_GE(slept, std::chrono::milliseconds(300));
    EXPECT_GE(signalsCaught.load(), 1);
    // The engine's own waits really wait (a hundredth as long in builds with short waits).
    const auto waiting = std::chrono::steady_clock::now();
    FixedWait::waitFor(std::chrono::seconds(1));
    // 10 ms is a hundredth of the one-second wait, so the check also holds in builds with short
    // waits.
    EXPECT_GE(std::chrono::steady_clock::now() - waiting, std::chrono::milliseconds(10));
}

} // namespace
