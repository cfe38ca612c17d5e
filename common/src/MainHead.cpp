#include "RunLock.h"
#include "UpdateManager.h"
#include "UpdaterLog.h"

namespace {

const std::string kDhPackage = "marlix4-dh";

} // namespace

void UpdateManager::initMainHead()
{
    UPDATER_LOG();
    // The instrument application must not run while its software is checked
    // and replaced; it stays stopped until the wind-down.
    stopDRUV();

    static const std::string dhPackageCommand = "apt-cache policy marlix4-dh";
    std::string installed;
    std::string candidate;
    std::vector<UpdateComponent> components;
    bool checkOk = false;

    if (!repairInterruptedInstallation(kDhPackage)) {
        UPDATER_LOG("Failed to repair interrupted installation");
        instance()->mErrorCallback(CheckUpdateFailed);
        return;
    }

    if (!updateMirrors()) {
        UPDATER_LOG("Update mirrors failed:");
        instance()->mErrorCallback(UpdateMirrorsFailed);
        return;
    }

    checkOk = false;
    const bool packageDue = checkUpdate(true, dhPackageCommand, installed, candidate, checkOk);
    if (!checkOk) {
        UPDATER_LOG("Failed to checkUpdate");
        instance()->mErrorCallback(CheckUpdateFailed);
        return;
    }
    // apt shows a half-configured package as installed: only dpkg can tell
    // that its installation never ended, and then it is installed again.
    if (packageDue || packageUnfinished(kDhPackage, installed))
        components.push_back({MainHead, "Marlix IV", installed, candidate});

    if (checkVexaUpdate(installed, candidate, checkOk))
        components.push_back({VexaModule, "VEXA", installed, candidate});
    if (!checkOk) {
        UPDATER_LOG("Failed to checkUpdate");
        instance()->mErrorCallback(CheckUpdateFailed);
        return;
    }

    if (components.empty())
        instance()->mResultCallback(NoUpdates);
    else
        instance()->mUpdateFoundCallback(components);
}

void UpdateManager::updateMainHead(std::vector<UpdateComponent> components)
{
    UPDATER_LOG();
    static const std::string command = "apt --assume-yes install marlix4-dh";
    for (const UpdateComponent &component : components) {
        UPDATER_LOG("QV ", static_cast<int>(component.type), " == ", 0);
        if (component.type == MainHead && !installedFully(command, kDhPackage)) {
            instance()->mErrorCallback(UpdateFailed);
            return;
        }
        if (component.type == VexaModule && !installVexaUpdate()) {
            instance()->mErrorCallback(UpdateVexaFailed);
            return;
        }
    }
    instance()->mResultCallback(UpdateFinished);
}

void UpdateManager::deinitMainHead()
{
    startDRUV();
    RunLock::release();
}

bool UpdateManager::installUpdate(const std::string &command)
{
    UPDATER_LOG();
    std::string output;
    const int exitCode = runProcess(command, output);
    if (exitCode == 0)
        return true;
    UPDATER_LOG(exitCode, output);
    return false;
}

bool UpdateManager::installedFully(const std::string &command, const std::string &package)
{
    if (!installUpdate(command))
        return false;
    // apt may end well while dpkg still holds the package unfinished; such
    // an instrument must not be told that its update finished.
    std::string version;
    if (!packageUnfinished(package, version))
        return true;
    UPDATER_LOG("Package not fully installed: ", package);
    return false;
}
