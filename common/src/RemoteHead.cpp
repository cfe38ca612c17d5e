#include "FixedWait.h"
#include "PackageRepair.h"
#include "RunLock.h"
#include "UpdateManager.h"
#include "UpdaterLog.h"

namespace {

const std::string kRhPackage = "marlix4-rh";

} // namespace

void UpdateManager::initRemoteHead()
{
    stopDRUV();
}

void UpdateManager::updateRemoteHead()
{
    // apt and dpkg write why an install failed (a full disk, a broken
    // package) on standard error: the log entry of the failure holds it.
    static const std::string updateCommand = "apt --assume-yes install marlix4-rh 2>&1";
    UPDATER_LOG();

    std::string installed;
    std::string candidate;
    bool updateAvailable = false;
    if (!repairRefreshAndCheck(kRhPackage, installed, candidate, updateAvailable))
        return;
    if (updateAvailable && !PackageRepair::installAndConfirm(updateCommand, kRhPackage)) {
        UPDATER_LOG("update failed");
        instance()->mErrorCallback(UpdateFailed);
        return;
    }

    // From here on the two versions describe the module, not the package.
    bool checkOk = false;
    const bool moduleDue = checkVexaUpdate(installed, candidate, checkOk);
    if (moduleDue) {
        if (!installVexaUpdate()) {
            UPDATER_LOG("update VEXA failed");
            instance()->mErrorCallback(UpdateVexaFailed);
            return;
        }
    } else if (!updateAvailable) {
        // Nothing was installed, so a module that could not be read changes
        // nothing on the instrument.
        instance()->mResultCallback(NoUpdates);
        return;
    }

    if (checkOk) {
        instance()->mResultCallback(UpdateFinished);
        return;
    }
    UPDATER_LOG("Failed to checkUpdate");
    instance()->mErrorCallback(CheckUpdateFailed);
}

void UpdateManager::deinitRemoteHead()
{
    UPDATER_LOG();
    FixedWait::waitFor(FixedWait::kServiceStartWait);
    startDRUV();
    RunLock::release();
}
