#include "CommandReplies.h"
#include "FixedWait.h"
#include "ReleaseManifest.h"
#include "ShellQuoting.h"
#include "TextLines.h"
#include "UpdateManager.h"
#include "UpdaterLog.h"

#include <cstdlib>
#include <locale>
#include <mutex>

namespace {

// The module is reached without user, password or key options: the access
// is set up on the instrument. The keep-alive options let a copy or the
// install script notice a module that went away.
const std::string kScp =
    "scp  -o ServerAliveInterval=4 -o ServerAliveCountMax=10 -o ConnectTimeout=2 -o TCPKeepAlive=yes ";
const std::string kDriveVexaDirectory = "/root/USB_MOUNT/debs/VEXA/armhf/";

constexpr int kUploadAttempts = 20;
constexpr int kVerifyReads = 20;

// The module version whose files the last upload sent; the verification
// compares the module with it.
std::mutex gUploadedMutex;
std::string gUploadedCandidate;

void recordUploadedCandidate(const std::string &candidate)
{
    const std::lock_guard<std::mutex> lock(gUploadedMutex);
    gUploadedCandidate = candidate;
}

std::string uploadedCandidate()
{
    const std::lock_guard<std::mutex> lock(gUploadedMutex);
    return gUploadedCandidate;
}

// Reads the module's version file into `installed` (empty when no line
// carries a version). False when the module did not answer at all.
bool readModuleVersion(std::string &installed)
{
    static const std::string command =
        "ssh  -o ServerAliveInterval=4 -o ServerAliveCountMax=10 -o ConnectTimeout=2 -o TCPKeepAlive=yes "
        "192.168.9.2 \" cat /root/App/AppExe/version.txt | grep 'Quillowmarsh'\"";
    std::string output;
    const int status = UpdateManager::runProcess(command, output);
    // grep's 1 comes from the module itself: it answered, but no line of
    // its version file (missing, empty or damaged) carries the tag. ssh
    // reports a module it cannot reach with 255.
    if (status != 0 && status != 1)
        return false;
    const CommandReplies::ModuleVersion module = CommandReplies::readModuleVersion(output);
    for (const std::string &line : module.loggedLines)
        UPDATER_LOG(line);
    installed = module.version;
    return true;
}

// A version component goes on as long as digits or letters follow; a dot, a
// dash or any other mark ends it. Letters and digits of the C locale, in
// whatever locale the updater runs.
bool continuesComponent(char character)
{
    return std::isalnum(character, std::locale::classic());
}

// The module reports only the leading components of its release: software
// from the directory 1.2.7 (or 1.2-rc1) says 1.2. So the reported version must
// be the directory's name or its leading whole components. Anything looser
// takes a module that reports 1.2 for one that runs 1.20, 11.2 or 2.1.2, and
// that module would never be offered its release.
bool moduleRuns(const std::string &candidate, const std::string &installed)
{
    if (installed.empty() || candidate.compare(0, installed.size(), installed) != 0)
        return false;
    return candidate.size() == installed.size() || !continuesComponent(candidate[installed.size()]);
}

// Lists the module versions on the drive; each directory is one version.
int listDriveVersions(std::string &listing)
{
    static const std::string command = "ls /root/USB_MOUNT/debs/VEXA/armhf/";
    return UpdateManager::runProcess(command, listing);
}

// A directory name of the drive goes into the upload command as one literal word.
using ShellQuoting::shellQuoted;

// With a single version on the drive the wildcard names exactly its files.
// With several it would copy every version's files onto the same two paths,
// so only the directory that the check offered is copied.
std::string uploadCommandFor(const std::string &listing)
{
    static const std::string wildcardCommand =
        kScp + kDriveVexaDirectory + "*/OSUpgrade.zip 192.168.9.2:/root/ && " + kScp
        + kDriveVexaDirectory + "*/unzipUpgrade.sh 192.168.9.2:/";
    if (CommandReplies::listedVersions(listing).size() == 1)
        return wildcardCommand;

    const std::string directory = kDriveVexaDirectory + TextLines::firstLine(listing) + "/";
    return kScp + shellQuoted(directory + "OSUpgrade.zip") + " 192.168.9.2:/root/ && " + kScp
           + shellQuoted(directory + "unzipUpgrade.sh") + " 192.168.9.2:/";
}

} // namespace

bool UpdateManager::checkVexaUpdate(std::string &installed, std::string &candidate, bool &checkOk)
{
    checkOk = false;
    installed.clear();
    candidate.clear();

    if (!readModuleVersion(installed)) {
        UPDATER_LOG("Failed to checkUpdate");
        return false;
    }

    std::string listing;
    if (listDriveVersions(listing) != 0) {
        UPDATER_LOG("Failed to check candidate VEXA version");
        return false;
    }
    candidate = TextLines::firstLine(listing);
    UPDATER_LOG("QV ", installed, "  ", candidate);

    if (candidate.empty()) {
        UPDATER_LOG("Failed to checkUpdate");
        return false;
    }
    checkOk = true;
    // A module that lost power while its install script ran answers, but
    // cannot say what it runs: only installing the candidate again helps.
    if (installed.empty()) {
        UPDATER_LOG("VEXA version unreadable");
        UPDATER_LOG("Update found: ", installed, " -> ", candidate);
        return true;
    }
    if (moduleRuns(candidate, installed)) {
        UPDATER_LOG("VEXA up to date");
        return false;
    }
    UPDATER_LOG("Update found: ", installed, " -> ", candidate);
    return true;
}

bool UpdateManager::uploadVexaFiles()
{
    std::string listing;
    if (listDriveVersions(listing) != 0 || TextLines::firstLine(listing).empty()) {
        UPDATER_LOG("Failed to find VEXA candidate directory");
        return false;
    }
    const std::string candidate = TextLines::firstLine(listing);
    if (!ReleaseManifest::allowsUpload(kDriveVexaDirectory + candidate + "/", candidate))
        return false;
    const std::string command = uploadCommandFor(listing);
    recordUploadedCandidate(candidate);
    UPDATER_LOG(command);

    // The link to the module drops now and then; every attempt copies both
    // files again, at once.
    for (int attempt = 0; attempt < kUploadAttempts; ++attempt) {
        if (std::system(command.c_str()) == 0)
            return true;
        UPDATER_LOG("Uploading failed. Trying again. ", attempt);
    }
    UPDATER_LOG("Failed to upload VEXA with ", kUploadAttempts, " tries. Closing");
    return false;
}

bool UpdateManager::installVexaUpdate()
{
    UPDATER_LOG();
    if (!uploadVexaFiles()) {
        UPDATER_LOG("Failed inside uploadVexaFiles");
        return false;
    }

    static const std::string command =
        "ssh  -o ServerAliveInterval=4 -o ServerAliveCountMax=10 -o ConnectTimeout=2 -o TCPKeepAlive=yes "
        "192.168.9.2 \"/unzipUpgrade.sh\"";
    UPDATER_LOG(command);
    // The script's status says little: the module reboots while it runs and
    // the connection may drop. The verification afterwards decides.
    UPDATER_LOG("Install script ended with code: ", std::system(command.c_str()));

    UPDATER_LOG("Starts sleeping for 13mins");
    FixedWait::waitFor(FixedWait::kModuleInstallWait);
    UPDATER_LOG("Sleeping for 13mins ended up");
    return verifyVexa();
}

bool UpdateManager::verifyVexa()
{
    // The drive may be gone by now: the module is compared with the version
    // that was uploaded, not with what the drive holds.
    const std::string candidate = uploadedCandidate();
    std::string installed;
    // The module may still be rebooting: read it again a few seconds apart
    // before declaring the installation failed.
    for (int attempt = 0; attempt < kVerifyReads; ++attempt) {
        if (readModuleVersion(installed) && !candidate.empty() && moduleRuns(candidate, installed)) {
            UPDATER_LOG("VEXA verified: ", installed);
            return true;
        }
        if (attempt + 1 == kVerifyReads)
            break;
        UPDATER_LOG("VEXA not verified yet. Trying again. ", attempt);
        FixedWait::waitFor(FixedWait::kModuleVerifyPause);
    }
    UPDATER_LOG("Failed to verify VEXA with ", kVerifyReads, " reads");
    return false;
}
