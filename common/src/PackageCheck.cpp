#include "CommandReplies.h"
#include "PackageRepair.h"
#include "ReleaseManifest.h"
#include "TextLines.h"
#include "UpdateManager.h"
#include "UpdaterLog.h"

#include <cstdlib>

namespace {

// apt says why a refresh failed (an unsigned drive, a changed index, a key it
// does not know) in its error and warning lines; the rest is progress.
void logAptReasons(const std::string &output)
{
    for (const std::string &line : TextLines::split(output)) {
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0)
            UPDATER_LOG(line);
    }
}

// A battery that runs empty within a minute of a refresh takes apt's copy of
// the drive's index with it: the page cache is gone, and what is left on disk
// is empty or torn. apt then refuses every later refresh ("Splitting of
// clearsigned file ... failed"), or reads a drive without packages, until
// somebody deletes the files by hand. The drive is the whole truth at every
// run, so its copy is dropped before each refresh and read anew; the lists of
// other sources and apt's lock stay. The status is only logged: the refresh
// itself tells whether the drive can be read.
void forgetDriveLists()
{
    static const std::string command = "eval \"$(apt-config shell LISTS Dir::State::lists/d)\" && [ -d \"$LISTS\" ]"
                                       " && rm -rf \"$LISTS\"_root_USB%5fMOUNT_debs_* \"$LISTS\"partial/_root_USB%5fMOUNT_debs_*";
    UPDATER_LOG(std::system(command.c_str()));
}

} // namespace

bool UpdateManager::updateMirrors()
{
    UPDATER_LOG();
    // Which drives apt accepts is the source entry's business; the log says
    // when this instrument cannot tell a signed drive from any other.
    ReleaseManifest::keyringInstalled();
    forgetDriveLists();
    // apt writes its reasons on standard error.
    static const std::string command = "apt update 2>&1";
    std::string output;
    const int exitCode = runProcess(command, output);
    if (exitCode == 0) {
        UPDATER_LOG("OK");
        return true;
    }
    logAptReasons(output);
    if (exitCode == 100) {
        UPDATER_LOG("NO_INTERNET_ERROR_CODE");
        return false;
    }
    UPDATER_LOG("NOT OK ", exitCode);
    return false;
}

bool UpdateManager::checkUpdate(bool skipNoInternetCheck, const std::string &command,
                                std::string &installed, std::string &candidate, bool &checkOk)
{
    UPDATER_LOG(command);
    checkOk = false;
    installed.clear();
    candidate.clear();

    std::string output;
    const int exitCode = runProcess(command, output);
    if (exitCode == 100 && !skipNoInternetCheck) {
        UPDATER_LOG("NO_INTERNET_ERROR_CODE");
        return false;
    }

    CommandReplies::PolicyVersions versions = CommandReplies::readPolicy(output);
    for (const std::string &line : versions.loggedLines)
        UPDATER_LOG(line);
    installed = std::move(versions.installed);
    candidate = std::move(versions.candidate);
    UPDATER_LOG(installed, "  ", candidate);

    if (installed.empty() || candidate.empty()) {
        UPDATER_LOG("NWM_UM_CHECK_UPDATE_FAILED");
        return false;
    }
    checkOk = true;
    // Versions are compared as text: any difference, an older candidate
    // included, is an update.
    if (installed == candidate) {
        UPDATER_LOG("NWM_UM_NO_UPDATES ", installed, " == ", candidate);
        return false;
    }
    UPDATER_LOG("NWM_UM_UPDATE_FOUND: ", installed, " -> ", candidate);
    return true;
}

bool UpdateManager::repairRefreshAndCheck(const std::string &package, std::string &installed, std::string &candidate,
                                          bool &due)
{
    if (!PackageRepair::repairInterruptedInstallation(package)) {
        UPDATER_LOG("Failed to repair interrupted installation");
        instance()->mErrorCallback(CheckUpdateFailed);
        return false;
    }

    if (!updateMirrors()) {
        UPDATER_LOG("Update mirrors failed:");
        instance()->mErrorCallback(UpdateMirrorsFailed);
        return false;
    }

    bool checkOk = false;
    due = checkUpdate(true, "apt-cache policy " + package, installed, candidate, checkOk);
    if (!checkOk) {
        UPDATER_LOG("Failed to checkUpdate");
        instance()->mErrorCallback(CheckUpdateFailed);
        return false;
    }
    // apt shows a half-configured package as installed: only dpkg can tell
    // that its installation never ended, and then it is installed again.
    if (!due)
        due = PackageRepair::installationUnfinished(package, installed);
    return true;
}
