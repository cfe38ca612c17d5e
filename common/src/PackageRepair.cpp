#include "CommandReplies.h"
#include "UpdateManager.h"
#include "UpdaterLog.h"

// A battery can run empty while dpkg unpacks or configures the head's
// package. dpkg then refuses every later installation until its unfinished
// work is done, and a package left half-configured still shows in apt as
// installed. Both are found and mended before the check, so the next run
// brings the instrument to the new software by itself.

namespace {

CommandReplies::PackageState queryPackageState(const std::string &package)
{
    const std::string command = "dpkg-query --show --showformat='${Status}\\t${Version}\\n' " + package;
    std::string output;
    UpdateManager::runProcess(command, output);
    return CommandReplies::readPackageState(output);
}

// apt refuses to install while dpkg's journal holds unfinished work; dpkg
// lists every package whose installation did not end.
bool installationCutOff(const std::string &package)
{
    static const std::string journalCommand = "apt-get check";
    static const std::string auditCommand = "dpkg --audit";
    std::string output;
    if (UpdateManager::runProcess(journalCommand, output) != 0) {
        UPDATER_LOG(output);
        return true;
    }
    UpdateManager::runProcess(auditCommand, output);
    if (!output.empty()) {
        UPDATER_LOG(output);
        return true;
    }
    std::string version;
    return UpdateManager::packageUnfinished(package, version);
}

} // namespace

bool UpdateManager::repairInterruptedInstallation(const std::string &package)
{
    UPDATER_LOG();
    if (!installationCutOff(package))
        return true;
    UPDATER_LOG("Earlier installation was cut off. Repairing");
    static const std::string command = "dpkg --configure -a";
    std::string output;
    const int exitCode = runProcess(command, output);
    UPDATER_LOG(exitCode, output);
    return exitCode == 0;
}

bool UpdateManager::packageUnfinished(const std::string &package, std::string &version)
{
    const CommandReplies::PackageState state = queryPackageState(package);
    version = state.version;
    if (state.known && !state.fullyInstalled) {
        UPDATER_LOG(package, " ", state.version, " is ", state.status);
        return true;
    }
    return false;
}
