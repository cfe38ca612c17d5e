#include "PackageRepair.h"

#include "CommandReplies.h"
#include "UpdateManager.h"
#include "UpdaterLog.h"

namespace PackageRepair {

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
    return installationUnfinished(package, version);
}

} // namespace

bool repairInterruptedInstallation(const std::string &package)
{
    UPDATER_LOG();
    if (!installationCutOff(package))
        return true;
    UPDATER_LOG("Earlier installation was cut off. Repairing");
    static const std::string command = "dpkg --configure -a";
    std::string output;
    const int exitCode = UpdateManager::runProcess(command, output);
    UPDATER_LOG(exitCode, output);
    return exitCode == 0;
}

bool installationUnfinished(const std::string &package, std::string &version)
{
    const CommandReplies::PackageState state = queryPackageState(package);
    version = state.version;
    if (state.known && !state.fullyInstalled) {
        UPDATER_LOG(package, " ", state.version, " is ", state.status);
        return true;
    }
    return false;
}

bool installAndConfirm(const std::string &command, const std::string &package)
{
    if (!UpdateManager::installUpdate(command))
        return false;
    // apt may end well while dpkg still holds the package unfinished; such
    // an instrument must not be told that its update finished.
    std::string version;
    if (!installationUnfinished(package, version))
        return true;
    UPDATER_LOG("Package not fully installed: ", package);
    return false;
}

} // namespace PackageRepair
