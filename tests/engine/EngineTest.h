#pragma once

#include "FakeInstrument.h"
#include "FixedWait.h"
#include "RunLock.h"
#include "ReleaseManifest.h"
#include "UpdateManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <regex>

#include <sys/wait.h>

using Component = UpdateManager::UpdateComponent;
// What the callbacks reported, in words ("UpdateFound: 1 VEXA 1.9 -> 2.0;"), and on which thread.
using Outcomes = std::vector<std::pair<std::string, std::thread::id>>;

// Journal patterns of the commands that reach the Vexa module and the drive.
inline const std::string kVersionRead = "ssh *version.txt*";
inline const std::string kListing = "ls /root/USB_MOUNT/debs/VEXA/armhf/";
inline const std::string kInstallScript = "ssh */unzipUpgrade.sh";
inline const std::string kEveryByte = [] {
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes += static_cast<char>(value);
    return bytes;
}();

// Exit statuses the instrument's commands end with: apt's for any failure (the
// engine reads it as an index it cannot reach), ssh's for a module it cannot
// reach or lost while the command ran.
constexpr int kAptFailed = 100;
constexpr int kSshUnreachable = 255;

// What system() returns for a command that exited with `code`: the engine logs
// that raw status, not the code.
constexpr int exitedWith(int code)
{
    return W_EXITCODE(code, 0);
}

inline const char *const kErrorNames[] = {"CheckUpdateFailed", "UpdateMirrorsFailed", "UpdateFailed",
                                          "UpdateVexaFailed", "AnotherRunActive"};

// The head's package and the Vexa module as a test scripts them.
enum class Package { QueryFails, UpToDate, Due, InstallFails };
enum class Module { UpToDate, Unreachable, Due, UploadFails, StaysOld };
// What an earlier run that lost power left in dpkg: nothing; an unfinished
// journal; a package dpkg's audit names; the head package half-configured
// until the repair (or until the install), or for good; a repair that fails;
// an answer that is no package state.
enum class Dpkg { Clean, Journal, Audit, RepairedByConfigure, RepairedByInstall, StaysUnfinished, RepairFails, Garbled };

// The instrument a test scripts: by default the index refreshes, nothing is
// due and dpkg holds nothing unfinished.
struct Instrument
{
    int refreshStatus = 0;
    Package package = Package::UpToDate;
    Module module = Module::UpToDate;
    Dpkg dpkg = Dpkg::Clean;
};

// How many of dpkg's answers show the head package half-configured before it
// is installed: until the repair, until the install, or for good.
inline int unfinishedReads(Dpkg dpkg)
{
    if (dpkg == Dpkg::RepairedByConfigure)
        return 1;
    if (dpkg == Dpkg::RepairedByInstall)
        return 2;
    if (dpkg == Dpkg::StaysUnfinished || dpkg == Dpkg::RepairFails)
        return FakeInstrument::unlimited;
    return 0;
}

// apt's version query: nothing at all, or the installed and candidate versions.
inline std::string policyAnswer(Package package)
{
    if (package == Package::QueryFails)
        return "";
    if (package == Package::Due || package == Package::InstallFails)
        return "  Installed: 1.4.2\n  Candidate: 1.5.0\n";
    return "  Installed: 1.4.2\n  Candidate: 1.4.2\n";
}

// Takes the engine's log in place of standard output, before the engine first
// writes and for good (never destroyed), since a worker or the exit's flush may
// still use the stream. With no put area every character passes the locked overrides.
struct LogCapture : std::streambuf
{
    std::mutex mutex;
    std::string text;
    LogCapture() { std::cout.rdbuf(this); }
    int_type overflow(int_type c) override
    {
        if (c == traits_type::eof())
            return 0;
        const char character = traits_type::to_char_type(c);
        xsputn(&character, 1);
        return c;
    }
    std::streamsize xsputn(const char *s, std::streamsize count) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        text.append(s, static_cast<std::size_t>(count));
        return count;
    }
};
inline LogCapture &logCapture = *new LogCapture;

inline std::mutex recorderMutex, callbackGate;
inline Outcomes recorded;

inline std::string engineLog()
{
    const std::lock_guard<std::mutex> lock(logCapture.mutex);
    return logCapture.text;
}

inline bool logged(const std::string &message)
{
    return engineLog().find("\n\t\t\t" + message + "\n") != std::string::npos;
}

// Each test gets a fresh fake instrument, recording callbacks, a fixed-wait
// seam that journals "sleep N" instead of sleeping, and an empty log.
class EngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FixedWait::setSleeper([](std::chrono::seconds duration) {
            const std::lock_guard<std::mutex> lock(recorderMutex);
            std::ofstream(std::getenv("FAKE_INSTRUMENT_DIR") + std::string("/journal"), std::ios::app)
                << "sleep " << duration.count() << '\n';
        });
        // An instrument without the update keyring, whatever the host carries.
        ReleaseManifest::setKeyringPath(fake.scenarioDir() + "/no-keyring.gpg");
        engine.setCallbacks([](UpdateManager::Result result) { record(result ? "UpdateFinished" : "NoUpdates"); },
                            [](UpdateManager::Error error) { record(kErrorNames[error]); },
                            [](std::vector<Component> list) {
                                std::string text = "UpdateFound:";
                                for (const Component &c : list)
                                    text += " " + std::to_string(c.type) + " " + c.name + " " + c.installedVersion
                                            + " -> " + c.candidateVersion + ";";
                                record(text);
                            });
        // Each test has a lock of its own, in its own scenario directory.
        RunLock::release();
        RunLock::setPath(fake.scenarioDir() + "/druv-updater.lock");
        const std::lock_guard<std::mutex> lock(logCapture.mutex), recorderLock(recorderMutex);
        logCapture.text.clear();
        recorded.clear();
    }
    void TearDown() override
    {
        FixedWait::setSleeper(nullptr);
        ReleaseManifest::setKeyringPath("");
        if (HasFailure())
            std::fprintf(stderr, "Engine log:\n%s\n", engineLog().c_str());
    }

    static void record(const std::string &text)
    {
        {
            const std::lock_guard<std::mutex> lock(recorderMutex);
            recorded.emplace_back(text, std::this_thread::get_id());
        }
        // While a test holds the gate, a callback cannot return.
        const std::lock_guard<std::mutex> gate(callbackGate);
    }

    void script(const Instrument &instrument)
    {
        const Dpkg dpkg = instrument.dpkg;
        fake.answer("apt-get check", "", kAptFailed, dpkg == Dpkg::Journal ? 1 : 0);
        fake.answer("dpkg --audit", " marlix4-dh   Marlix IV head software\n", 0, dpkg == Dpkg::Audit ? 1 : 0);
        fake.answer("dpkg --configure -a", "Setting up marlix4-dh\n", dpkg == Dpkg::RepairFails ? 1 : 0);
        if (dpkg == Dpkg::Garbled)
            fake.answer("dpkg-query *", "no packages found matching marlix4-dh\n");
        fake.answer("dpkg-query *", "install ok half-configured\t1.4.2\n", 0, unfinishedReads(dpkg));
        fake.answer("dpkg-query *", "install ok installed\t1.4.2\n");

        fake.answer("apt update", "Reading package lists... Done\n", instrument.refreshStatus);
        fake.answer("apt-cache policy *", policyAnswer(instrument.package));
        const int installStatus = instrument.package == Package::InstallFails ? kAptFailed : 0;
        // apt writes its reasons on standard error.
        fake.answerOnStderr("apt --assume-yes install *", "E: Unable to fetch\n", installStatus);

        // The module ends its version line the DOS way; once installed it reports 2.0.
        const Module module = instrument.module;
        if (module == Module::Unreachable)
            fake.answer(kVersionRead, "", kSshUnreachable);
        if (module == Module::Due)
            fake.answer(kVersionRead, "Quillowmarsh\t1.9\r\n", 0, 1);
        if (module == Module::UpToDate || module == Module::Due)
            fake.answer(kVersionRead, "Quillowmarsh\t2.0\r\n");
        else
            fake.answer(kVersionRead, "Quillowmarsh\t1.9\r\n");
        fake.answer(kListing, "2.0\n");
        fake.answer("scp *", "", module == Module::UploadFails ? 1 : 0);
        // The install script loses its connection when the module reboots.
        fake.answer(kInstallScript, "", kSshUnreachable);
    }

    // The engine never joins its workers: a test waits for what each phase does
    // last. A worker that never gets there ends the program, so that it cannot
    // outlive the fake instrument.
    template <typename Done>
    static void waitOrAbort(Done done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                std::fprintf(stderr, "The engine never got there; its log:\n%s\n", engineLog().c_str());
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    static Outcomes waitForOutcomes(std::size_t count)
    {
        Outcomes outcomes;
        waitOrAbort([&] {
            const std::lock_guard<std::mutex> lock(recorderMutex);
            return (outcomes = recorded).size() >= count;
        });
        return outcomes;
    }
    // The logged status of the updater's own stop is the wind-down's last act.
    static void waitForWindDown()
    {
        waitOrAbort([] { return std::regex_search(engineLog(), std::regex("stopUpdater\\(\\)\n\t\t\t-?[0-9]+\n")); });
    }

    FakeInstrument fake;
    UpdateManager &engine = *UpdateManager::instance();
};
