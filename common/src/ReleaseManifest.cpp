#include "ReleaseManifest.h"

#include "ShellQuoting.h"
#include "TextLines.h"
#include "UpdateManager.h"
#include "UpdaterLog.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace ReleaseManifest {

namespace {

// The files that go to the module; each must be listed and match.
const char *const kUploadedFiles[] = {"OSUpgrade.zip", "unzipUpgrade.sh"};

// A manifest lists two files; anything much larger is not one.
constexpr std::uintmax_t kManifestLimit = std::uintmax_t{64} * 1024;

std::mutex keyringMutex;
std::string keyringPath = kUpdateKeyring;

std::string currentKeyring()
{
    const std::lock_guard<std::mutex> lock(keyringMutex);
    return keyringPath;
}

// A path of the drive goes into gpgv's and sha256sum's commands as one literal word.
using ShellQuoting::shellQuoted;

struct FileEntry
{
    std::uintmax_t size = 0;
    std::string sha256;
};

struct Manifest
{
    std::string version;
    std::map<std::string, FileEntry> files;
};

// "Version: 2.1.0" and one "File: NAME SIZE SHA256" line per file.
Manifest parse(const std::string &text)
{
    Manifest manifest;
    for (const std::string &line : TextLines::split(text)) {
        if (line.rfind("Version: ", 0) == 0 && manifest.version.empty()) {
            manifest.version = line.substr(9);
        } else if (line.rfind("File: ", 0) == 0) {
            std::istringstream fields(line.substr(6));
            std::string name;
            FileEntry entry;
            if (fields >> name >> entry.size >> entry.sha256)
                manifest.files.emplace(name, entry);
        }
    }
    return manifest;
}

bool readSmallFile(const std::string &path, std::string &text)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kManifestLimit)
        return false;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    text = bytes.str();
    return static_cast<bool>(file);
}

// gpgv, the verifier made for keyrings of trusted keys only, decides; its
// own words go to the log when it refuses.
// --ignore-time-conflict: the instrument's clock cannot be trusted (it goes
// back years when its battery runs flat), and such a clock sees the drive
// signer's key as "created in the future". The option drops only that
// verdict of the clock: the signature is still checked against the keyring's
// keys and the manifest's bytes, so a stranger's key, a changed manifest or a
// missing signature are refused as before.
bool signatureIsGood(const std::string &directory, const std::string &keyring)
{
    const std::string command = "gpgv --ignore-time-conflict --keyring " + shellQuoted(keyring) + " "
                                + shellQuoted(directory + kSignatureName) + " "
                                + shellQuoted(directory + kManifestName) + " 2>&1";
    std::string output;
    if (UpdateManager::runProcess(command, output) == 0)
        return true;
    for (const std::string &line : TextLines::split(output))
        UPDATER_LOG("gpgv: ", line);
    return false;
}

// The SHA-256 of `path` as sha256sum prints it, or empty when it cannot be read.
std::string sha256Of(const std::string &path)
{
    std::string output;
    if (UpdateManager::runProcess("sha256sum " + shellQuoted(path), output) != 0)
        return {};
    return output.substr(0, output.find(' '));
}

bool fileMatches(const std::string &directory, const std::string &name, const Manifest &manifest)
{
    const auto entry = manifest.files.find(name);
    if (entry == manifest.files.end()) {
        UPDATER_LOG("The signed manifest does not list ", name);
        return false;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(directory + name, error);
    if (error) {
        UPDATER_LOG(name, " is missing from ", directory);
        return false;
    }
    if (size != entry->second.size || sha256Of(directory + name) != entry->second.sha256) {
        UPDATER_LOG(name, " does not match the signed manifest");
        return false;
    }
    return true;
}

bool releaseMatches(const std::string &directory, const std::string &version)
{
    const std::string keyring = currentKeyring();
    std::string text;
    if (!std::filesystem::exists(directory + kSignatureName) || !readSmallFile(directory + kManifestName, text)) {
        UPDATER_LOG("No signed manifest (", kManifestName, ", ", kSignatureName, ") in ", directory);
        return false;
    }
    if (!signatureIsGood(directory, keyring)) {
        UPDATER_LOG("The manifest in ", directory, " is not signed by a key of ", keyring);
        return false;
    }
    const Manifest manifest = parse(text);
    if (manifest.version != version) {
        UPDATER_LOG("The signed manifest names version ", manifest.version, ", its directory ", version);
        return false;
    }
    for (const char *name : kUploadedFiles) {
        if (!fileMatches(directory, name, manifest))
            return false;
    }
    return true;
}

} // namespace

bool keyringInstalled()
{
    const std::string keyring = currentKeyring();
    if (std::filesystem::exists(keyring))
        return true;
    UPDATER_LOG("No update keyring at ", keyring, ": the drive is not verified");
    return false;
}

bool allowsUpload(const std::string &versionDirectory, const std::string &version)
{
    if (!keyringInstalled())
        return true;
    if (!releaseMatches(versionDirectory, version)) {
        UPDATER_LOG("VEXA release ", version, " refused: nothing is uploaded");
        return false;
    }
    UPDATER_LOG("VEXA release ", version, " matches its signed manifest");
    return true;
}

std::string setKeyringPath(const std::string &path)
{
    const std::lock_guard<std::mutex> lock(keyringMutex);
    std::string previous = keyringPath;
    keyringPath = path.empty() ? kUpdateKeyring : path;
    return previous;
}

} // namespace ReleaseManifest
