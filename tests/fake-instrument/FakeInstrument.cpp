/*
 * Scripts a fake instrument for tests by laying out rules as files in a fresh temporary scenario
 * directory, then reads back and matches the journal of calls that the fake writes there. The
 * constructor puts binDir() first on PATH and exports FAKE_INSTRUMENT_DIR; the destructor restores
 * both and deletes the directory. Each answer call adds one numbered rule directory, which
 * answerOnStderr and endBySignal then extend.
 */
#include "FakeInstrument.h"

#include "FakeInstrumentPaths.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

std::optional<std::string> environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void writeFile(const std::string &path, const std::string &bytes)
{
    if (!(std::ofstream(path, std::ios::binary) << bytes << std::flush))
        throw std::runtime_error("fake instrument: cannot write " + path);
}

} // namespace

FakeInstrument::FakeInstrument()
    : mScenarioDir(environmentValue("TMPDIR").value_or("/tmp") + "/fake-instrument.XXXXXX"),
      mPreviousPath(environmentValue("PATH")), mPreviousScenario(environmentValue("FAKE_INSTRUMENT_DIR"))
{
    // mkdtemp rewrites the trailing XXXXXX in place, so the member string itself must be the
    // template buffer.
    if (!mkdtemp(mScenarioDir.data()))
        throw std::runtime_error("fake instrument: cannot make " + mScenarioDir);
    std::filesystem::create_directory(mScenarioDir + "/rules");
    // For example, a PATH of /usr/bin becomes binDir():/usr/bin, and an unset PATH becomes
    // binDir() alone.
    setenv("PATH", (binDir() + (mPreviousPath ? ":" + *mPreviousPath : "")).c_str(), 1);
    setenv("FAKE_INSTRUMENT_DIR", mScenarioDir.c_str(), 1);
}

FakeInstrument::~FakeInstrument()
{
    mPreviousPath ? setenv("PATH", mPreviousPath->c_str(), 1) : unsetenv("PATH");
    mPreviousScenario ? setenv("FAKE_INSTRUMENT_DIR", mPreviousScenario->c_str(), 1) : unsetenv("FAKE_INSTRUMENT_DIR");
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(mScenarioDir, ignored);
}

void FakeInstrument::answer(const std::string &glob, const std::string &stdoutBytes, int exitStatus, int uses)
{
    // The count goes up before lastRule() is used, so the first rule is 0001 ("10001" without its
    // first digit).
    ++mRuleCount;
    std::filesystem::create_directory(lastRule());
    writeFile(lastRule() + "/glob", glob);
    writeFile(lastRule() + "/status", std::to_string(exitStatus));
    writeFile(lastRule() + "/stdout", stdoutBytes);
    // Without a uses file, the rule has no limit.
    if (uses != unlimited)
        writeFile(lastRule() + "/uses", std::to_string(uses));
}

void FakeInstrument::answerOnStderr(const std::string &glob, const std::string &stderrBytes, int exitStatus)
{
    answer(glob, "", exitStatus);
    writeFile(lastRule() + "/stderr", stderrBytes);
}

void FakeInstrument::endBySignal(const std::string &glob, int signal)
{
    // This follows the shell's convention for signals; signal 15 gives status 143.
    answer(glob, "", 128 + signal);
    writeFile(lastRule() + "/signal", std::to_string(signal));
}

std::vector<std::string> FakeInstrument::journal() const
{
    std::vector<std::string> calls;
    // With no journal file yet, the result is empty.
    std::ifstream file(mScenarioDir + "/journal");
    for (std::string line; std::getline(file, line);)
        calls.push_back(line);
    return calls;
}

int FakeInstrument::runs(const std::string &glob) const
{
    const std::vector<std::string> calls = journal();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string &call) {
        return fnmatch(glob.c_str(), call.c_str(), 0) == 0;
    }));
}

bool FakeInstrument::ranInOrder(const std::vector<std::string> &globs) const
{
    auto next = globs.begin();
    for (const std::string &call : journal())
        next += next != globs.end() && fnmatch(next->c_str(), call.c_str(), 0) == 0;
    return next == globs.end();
}

std::string FakeInstrument::binDir()
{
    return FAKE_INSTRUMENT_BIN_DIR;
}
