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

    // Writes the manifest naming `version` (before the `listed` files, or after
    // them) and signs it as `signer` ("" leaves it unsigned).
    void sign(const std::string &version, const std::string &signer, const std::string &listed, bool versionLast)
    {
        const std::string versionLine = "echo 'Version: " + version + "';";
        const std::string fileLines = "for f in " + listed + "; do"
                                      " echo \"File: $f $(stat -c %s $f) $(sha256sum <$f | cut -d' ' -f1)\"; done;";
        const std::string lines = versionLast ? fileLines + " " + versionLine : versionLine + " " + fileLines;
        shell("cd \"$RELEASE\" && { " + lines + " } >Manifest");
        if (!signer.empty())
            shell("GNUPGHOME=" + keys + "/" + signer + " gpg --batch --quiet --detach-sign -o \"$RELEASE/Manifest.sig\" \"$RELEASE/Manifest\"");
    }

    static inline std::string keys;
    std::string release;
};

// What is on the drive when the instrument looks, and what it must decide. A
// row starts from a release whose manifest the maker signed, listing both
// files and naming the directory's version, on an instrument with the keyring.
struct ManifestRow
{
    std::string name;
    std::string signer = "maker";
    std::string manifestVersion = "2.1.0";
    std::string listed = "OSUpgrade.zip unzipUpgrade.sh";
    bool versionLast = false;
    // A shell line run in the release directory once it is signed.
    std::string afterSigning;
    bool keyring = true;
    bool allowed = false;
    std::string message;

    ManifestRow &signedBy(std::string who) { signer = std::move(who); return *this; }
    ManifestRow &leftUnsigned() { signer.clear(); return *this; }
    ManifestRow &naming(std::string version) { manifestVersion = std::move(version); return *this; }
    ManifestRow &listing(std::string files) { listed = std::move(files); return *this; }
    ManifestRow &versionAfterTheFiles() { versionLast = true; return *this; }
    ManifestRow &then(std::string shellLine) { afterSigning = std::move(shellLine); return *this; }
    ManifestRow &withoutKeyring() { keyring = false; return *this; }
    ManifestRow &uploads(std::string line) { allowed = true; message = std::move(line); return *this; }
    ManifestRow &refused(std::string line) { allowed = false; message = std::move(line); return *this; }
};

// A failed row is named by its name, not by its bytes.
void PrintTo(const ManifestRow &row, std::ostream *out)
{
    *out << row.name;
}

ManifestRow driveRelease(const std::string &name)
{
    ManifestRow row;
    row.name = name;
    return row;
}

struct ManifestDecision : ReleaseManifestCheck, testing::WithParamInterface<ManifestRow> {};

TEST_P(ManifestDecision, UploadsOnlyWhatTheMakerSigned)
{
    const ManifestRow &row = GetParam();
    sign(row.manifestVersion, row.signer, row.listed, row.versionLast);
    if (!row.afterSigning.empty())
        shell("cd \"$RELEASE\" && " + row.afterSigning);
    if (!row.keyring)
        ReleaseManifest::setKeyringPath(fake.scenarioDir() + "/no-keyring.gpg");
    EXPECT_EQ(ReleaseManifest::allowsUpload(release, "2.1.0"), row.allowed);
    EXPECT_TRUE(engineLog().find(row.message) != std::string::npos) << row.message;
    EXPECT_EQ(logged("VEXA release 2.1.0 refused: nothing is uploaded"), !row.allowed);
}

INSTANTIATE_TEST_SUITE_P(Drives, ManifestDecision, testing::ValuesIn(std::vector<ManifestRow>{
    driveRelease("SignedAndMatching").uploads("VEXA release 2.1.0 matches its signed manifest"),
    // A clock gone back sees the key as "created in the future": not part of trust.
    driveRelease("SignedByAKeyFromTheClocksFuture").signedBy("later")
        .uploads("VEXA release 2.1.0 matches its signed manifest"),
    // The manifest's lines are keyed: their order is the signer's choice.
    driveRelease("VersionAfterTheFiles").versionAfterTheFiles()
        .uploads("VEXA release 2.1.0 matches its signed manifest"),
    driveRelease("NoKeyringKeepsTheOldWay").leftUnsigned().then("rm Manifest").withoutKeyring()
        .uploads("/no-keyring.gpg: the drive is not verified"),
    driveRelease("ManifestMissing").then("rm Manifest Manifest.sig").refused("No signed manifest"),
    driveRelease("ManifestUnsigned").leftUnsigned().refused("No signed manifest"),
    // Larger than any real manifest: never read into the instrument's memory.
    driveRelease("ManifestOversized").then("head -c 70000 /dev/zero >>Manifest").refused("No signed manifest"),
    driveRelease("SignatureGarbled").then("echo garbage >Manifest.sig").refused("gpgv: "),
    driveRelease("SignedByStranger").signedBy("stranger").refused("is not signed by a key of"),
    driveRelease("ManifestChangedAfterSigning").then("sed -i 's/Version: 2.1.0/Version: 2.1.1/' Manifest")
        .refused("is not signed by a key of"),
    driveRelease("ManifestOfAnotherVersion").naming("2.2.0")
        .refused("The signed manifest names version 2.2.0, its directory 2.1.0"),
    driveRelease("ArchiveChangedSameSize").then("printf 'ARCHIVE' >OSUpgrade.zip")
        .refused("OSUpgrade.zip does not match the signed manifest"),
    driveRelease("ScriptGrew").then("echo 'rm -rf /' >>unzipUpgrade.sh")
        .refused("unzipUpgrade.sh does not match the signed manifest"),
    driveRelease("ArchiveMissing").then("rm OSUpgrade.zip").refused("OSUpgrade.zip is missing from"),
    driveRelease("ScriptNotListed").listing("OSUpgrade.zip").refused("The signed manifest does not list unzipUpgrade.sh"),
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
