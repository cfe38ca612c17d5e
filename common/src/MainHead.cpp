#include "PackageRepair.h"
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

    std::string installed;
    std::string candidate;
    bool packageDue = false;
    if (!repairRefreshAndCheck(kDhPackage, installed, candidate, packageDue))
        return;
    std::vector<UpdateComponent> components;
    if (packageDue)
        components.push_back({MainHead, "Marlix IV", installed, candidate});

    bool checkOk = false;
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

// NOLINTNEXTLINE(performance-unnecessary-value-param): the worker thread owns its copy of the list
void UpdateManager::updateMainHead(std::vector<UpdateComponent> components)
{
    UPDATER_LOG();
    // apt and dpkg write why an install failed (a full disk, a broken
    // package) on standard error: the log entry of the failure holds it.
    static const std::string command = "apt --assume-yes install marlix4-dh 2>&1";
    for (const UpdateComponent &component : components) {
        UPDATER_LOG("QV ", static_cast<int>(component.type), " == ", 0);
        if (component.type == MainHead && !PackageRepair::installAndConfirm(command, kDhPackage)) {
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
