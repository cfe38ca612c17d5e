#include "EngineTest.h"
#include "ReleaseManifest.h"

#include <filesystem>

namespace {

// Runs a shell line of the test's own set-up; a failure there is the test's fault.
void shell(const std::string &line)
{
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// A release signed by the maker's key, as a drive carries it, checked with a
// real gpgv against a keyring made for this run; a stranger's key signs too.
// The keyring also holds "later", a key of the maker made (and signing) 30
// years from now: what the instrument sees when its clock has gone back.
class ReleaseManifestCheck : public EngineTest
{
protected:
    static void SetUpTestSuite()
    {
        char scratch[] = "/tmp/release-manifest.XXXXXX";
        keys = mkdtemp(scratch);
        shell("mkdir -m 0700 " + keys + "/later && echo \"faked-system-time $(($(date +%s) + 30 * 365 * 86400))\" >"
              + keys + "/later/gpg.conf");
        for (const char *signer : {"maker", "stranger", "later"}) {
            shell("mkdir -p -m 0700 " + keys + "/" + signer + " && GNUPGHOME=" + keys + "/" + signer
                  + " gpg --batch --quiet --passphrase '' --quick-gen-key '" + signer
                  + " <" + signer + "@quarn.invalid>' ed25519 sign never 2>/dev/null");
        }
        shell("GNUPGHOME=" + keys + "/maker gpg --batch --export >" + keys + "/keyring.gpg");
        shell("GNUPGHOME=" + keys + "/later gpg --batch --export 2>/dev/null >>" + keys + "/keyring.gpg");
    }
    // gpg started an agent for each home; it ends with its home.
    static void TearDownTestSuite()
    {
        for (const char *signer : {"maker", "stranger", "later"})
            std::system(("GNUPGHOME=" + keys + "/" + signer + " gpgconf --kill all").c_str());
        std::filesystem::remove_all(keys);
    }

    void SetUp() override
    {
        EngineTest::SetUp();
        release = fake.scenarioDir() + "/it's $HOME/";
        std::filesystem::create_directories(release);
        // The name is meant for the engine's quoting, not for the test's own shell.
        setenv("RELEASE", release.c_str(), 1);
        shell("cd \"$RELEASE\" && printf 'archive' >OSUpgrade.zip && printf '#!/bin/sh\\n' >unzipUpgrade.sh");
        ReleaseManifest::setKeyringPath(keys + "/keyring.gpg");
    }

    // Writes the manifest naming `version` and the `listed` files, and signs it
    // as `signer` ("" leaves it unsigned).
    void sign(const std::string &version, const std::string &signer, const std::string &listed)
    {
        shell("cd \"$RELEASE\" && { echo 'Version: " + version + "'; for f in " + listed + "; do"
              " echo \"File: $f $(stat -c %s $f) $(sha256sum <$f | cut -d' ' -f1)\"; done; } >Manifest");
        if (!signer.empty())
            shell("GNUPGHOME=" + keys + "/" + signer + " gpg --batch --quiet --detach-sign -o \"$RELEASE/Manifest.sig\" \"$RELEASE/Manifest\"");
    }

    static inline std::string keys;
    std::string release;
};

// What is on the drive when the instrument looks, and what it must decide.
struct ManifestRow
{
    std::string name, signer, manifestVersion, afterSigning;
    bool keyring, allowed;
    std::string message, listed = "OSUpgrade.zip unzipUpgrade.sh";
};

struct ManifestDecision : ReleaseManifestCheck, testing::WithParamInterface<ManifestRow> {};

TEST_P(ManifestDecision, UploadsOnlyWhatTheMakerSigned)
{
    const ManifestRow &row = GetParam();
    sign(row.manifestVersion, row.signer, row.listed);
    if (!row.afterSigning.empty())
        shell("cd \"$RELEASE\" && " + row.afterSigning);
    if (!row.keyring)
        ReleaseManifest::setKeyringPath(fake.scenarioDir() + "/no-keyring.gpg");
    EXPECT_EQ(ReleaseManifest::allowsUpload(release, "2.1.0"), row.allowed);
    EXPECT_TRUE(engineLog().find(row.message) != std::string::npos) << row.message;
    EXPECT_EQ(logged("VEXA release 2.1.0 refused: nothing is uploaded"), !row.allowed);
}

INSTANTIATE_TEST_SUITE_P(Drives, ManifestDecision, testing::ValuesIn(std::vector<ManifestRow>{
    {"SignedAndMatching", "maker", "2.1.0", "", true, true, "VEXA release 2.1.0 matches its signed manifest"},
    // A clock gone back sees the key as "created in the future": not part of trust.
    {"SignedByAKeyFromTheClocksFuture", "later", "2.1.0", "", true, true, "VEXA release 2.1.0 matches its signed manifest"},
    {"NoKeyringKeepsTheOldWay", "", "2.1.0", "rm Manifest", false, true, "/no-keyring.gpg: the drive is not verified"},
    {"ManifestMissing", "maker", "2.1.0", "rm Manifest Manifest.sig", true, false, "No signed manifest"},
    {"ManifestUnsigned", "", "2.1.0", "", true, false, "No signed manifest"},
    // Larger than any real manifest: never read into the instrument's memory.
    {"ManifestOversized", "maker", "2.1.0", "head -c 70000 /dev/zero >>Manifest", true, false, "No signed manifest"},
    {"SignatureGarbled", "maker", "2.1.0", "echo garbage >Manifest.sig", true, false, "gpgv: "},
    {"SignedByStranger", "stranger", "2.1.0", "", true, false, "is not signed by a key of"},
    {"ManifestChangedAfterSigning", "maker", "2.1.0", "sed -i 's/Version: 2.1.0/Version: 2.1.1/' Manifest", true,
     false, "is not signed by a key of"},
    {"ManifestOfAnotherVersion", "maker", "2.2.0", "", true, false,
     "The signed manifest names version 2.2.0, its directory 2.1.0"},
    {"ArchiveChangedSameSize", "maker", "2.1.0", "printf 'ARCHIVE' >OSUpgrade.zip", true, false,
     "OSUpgrade.zip does not match the signed manifest"},
    {"ScriptGrew", "maker", "2.1.0", "echo 'rm -rf /' >>unzipUpgrade.sh", true, false,
     "unzipUpgrade.sh does not match the signed manifest"},
    {"ArchiveMissing", "maker", "2.1.0", "rm OSUpgrade.zip", true, false, "OSUpgrade.zip is missing from"},
    {"ScriptNotListed", "maker", "2.1.0", "", true, false, "The signed manifest does not list unzipUpgrade.sh",
     "OSUpgrade.zip"},
}), [](const auto &info) { return info.param.name; });

// With the keyring in place, a drive release without a manifest never reaches
// the module: no copy, no install script, and the installation fails.
TEST_F(ReleaseManifestCheck, RefusedReleaseIsNeverUploaded)
{
    fake.answer(kListing, "2.0\n");
    EXPECT_FALSE(UpdateManager::installVexaUpdate());
    EXPECT_TRUE(logged("No signed manifest (Manifest, Manifest.sig) in /root/USB_MOUNT/debs/VEXA/armhf/2.0/"));
    EXPECT_TRUE(logged("Failed inside uploadVexaFiles"));
    EXPECT_EQ(fake.runs("scp*") + fake.runs("ssh*"), 0);
}

// apt refuses an unsigned or changed drive itself; its own reasons join the
// refresh's outcome in the log, its progress lines do not.
using DriveRefresh = EngineTest;

TEST_F(DriveRefresh, LogsAptsReasonsWithTheFailure)
{
    fake.answer("apt update",
                "Get:1 file:/root/USB_MOUNT/debs ./ InRelease [1093 B]\n"
                "W: GPG error: file:/root/USB_MOUNT/debs ./ InRelease: NO_PUBKEY 1D43A438D01D9BC8\n"
                "E: The repository 'file:/root/USB_MOUNT/debs ./ InRelease' is not signed.\n",
                100);
    EXPECT_FALSE(UpdateManager::updateMirrors());
    EXPECT_TRUE(logged("W: GPG error: file:/root/USB_MOUNT/debs ./ InRelease: NO_PUBKEY 1D43A438D01D9BC8"));
    EXPECT_TRUE(logged("E: The repository 'file:/root/USB_MOUNT/debs ./ InRelease' is not signed."));
    EXPECT_TRUE(logged("NO_INTERNET_ERROR_CODE"));
    EXPECT_FALSE(logged("Get:1 file:/root/USB_MOUNT/debs ./ InRelease [1093 B]"));
    // The fixture's instrument has no keyring: the refresh says so.
    EXPECT_TRUE(logged("No update keyring at " + fake.scenarioDir() + "/no-keyring.gpg: the drive is not verified"));
}

// A power cut soon after a refresh leaves apt's copy of the drive's index torn.
// Each refresh reads the drive anew: its copy and its partial downloads go
// before apt runs; apt's lock and the lists of any other source stay.
TEST_F(DriveRefresh, ForgetsOnlyTheDrivesListsBeforeApt)
{
    namespace fs = std::filesystem;
    const std::string lists = fake.scenarioDir() + "/lists/";
    fake.answer("apt-config shell LISTS Dir::State::lists/d", "LISTS='" + lists + "'\n");
    const std::vector<std::string> drives = {"_root_USB%5fMOUNT_debs_._InRelease", "partial/_root_USB%5fMOUNT_debs_._Packages"};
    const std::vector<std::string> others = {"lock", "deb.example.org_debian_dists_x_InRelease"};
    fs::create_directories(lists + "partial");
    for (const std::string &name : drives)
        std::ofstream(lists + name) << "torn";
    for (const std::string &name : others)
        std::ofstream(lists + name) << "kept";
    fake.answer("apt update", "", 0);
    EXPECT_TRUE(UpdateManager::updateMirrors());
    EXPECT_TRUE(fake.ranInOrder({"apt-config shell LISTS Dir::State::lists/d", "apt update"}));
    for (const std::string &name : drives)
        EXPECT_FALSE(fs::exists(lists + name)) << name;
    for (const std::string &name : others)
        EXPECT_TRUE(fs::exists(lists + name)) << name;
}

} // namespace
