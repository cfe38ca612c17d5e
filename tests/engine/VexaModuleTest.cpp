#include "EngineTest.h"

namespace {

// The two version checks: apt's query of the head package, and the module's
// version file against the drive's first directory.
enum class Reader { Package, Module };

// What the check decides: an update is due, nothing is due, or it could not tell.
enum class Verdict { Due, UpToDate, CheckFailed };

// What the package query or the module's version read printed and how it
// ended, what the check makes of it, and a line it must log. A row is built
// from its reader and name.
struct VersionRow
{
    std::string name;
    Reader reader;
    std::string printed;
    int status = 0;
    // The drive's listing, read only for the module.
    std::string listing;
    int listingStatus = 0;
    // The package check may be told to take apt's 100 as an index it cannot reach.
    bool noIndexEndsCheck = false;
    Verdict verdict = Verdict::CheckFailed;
    std::string installed, candidate, message;

    VersionRow(Reader checked, std::string nameOfRow) : name(std::move(nameOfRow)), reader(checked) {}
    VersionRow &prints(std::string output) { printed = std::move(output); return *this; }
    VersionRow &endsWith(int exitStatus) { status = exitStatus; return *this; }
    VersionRow &driveLists(std::string directories, int exitStatus = 0)
    {
        listing = std::move(directories);
        listingStatus = exitStatus;
        return *this;
    }
    VersionRow &unreachableIndexEndsCheck() { noIndexEndsCheck = true; return *this; }
    VersionRow &judged(Verdict expected, std::string installedVersion, std::string candidateVersion)
    {
        verdict = expected;
        installed = std::move(installedVersion);
        candidate = std::move(candidateVersion);
        return *this;
    }
    VersionRow &logs(std::string line) { message = std::move(line); return *this; }
};

// A failed row is named by its name, not by its bytes.
void PrintTo(const VersionRow &row, std::ostream *out)
{
    *out << row.name;
}

VersionRow packageQuery(const std::string &name)
{
    return VersionRow(Reader::Package, "Package" + name);
}
VersionRow moduleRead(const std::string &name)
{
    return VersionRow(Reader::Module, "Module" + name);
}

// A module that reports `reported`, and a drive whose only release is `directory`.
VersionRow moduleAgainstRelease(const std::string &name, const std::string &reported, const std::string &directory,
                                Verdict verdict)
{
    VersionRow row = moduleRead(name).prints("Quillowmarsh\t" + reported + "\r\n").driveLists(directory + "\n");
    row.judged(verdict, reported, directory);
    if (verdict == Verdict::UpToDate)
        return row.logs("VEXA up to date");
    return row.logs("Update found: " + reported + " -> " + directory);
}

// grep's status when no line of the version file carries the tag; ls's for a
// directory it cannot list.
constexpr int kNoTaggedLine = 1;
constexpr int kNoSuchDirectory = 2;

struct VersionCheck : EngineTest, testing::WithParamInterface<VersionRow> {};

// The package's last keyed lines are compared as text; the module's last
// tagged line must name the release in the first listed directory.
TEST_P(VersionCheck, FollowsTheParsingRules)
{
    const VersionRow &row = GetParam();
    const bool module = row.reader == Reader::Module;
    fake.answer(module ? kVersionRead : "apt-cache policy *", row.printed, row.status);
    fake.answer(kListing, row.listing, row.listingStatus);
    std::string installed = "stale";
    std::string candidate = "stale";
    bool checkOk = row.verdict == Verdict::CheckFailed;
    bool due = false;
    if (module) {
        due = UpdateManager::checkVexaUpdate(installed, candidate, checkOk);
    } else {
        const bool skipNoInternetCheck = !row.noIndexEndsCheck;
        due = UpdateManager::checkUpdate(skipNoInternetCheck, "apt-cache policy marlix4-dh", installed, candidate,
                                         checkOk);
    }
    EXPECT_EQ(due, row.verdict == Verdict::Due);
    EXPECT_EQ(checkOk, row.verdict != Verdict::CheckFailed);
    EXPECT_EQ(installed, row.installed);
    EXPECT_EQ(candidate, row.candidate);
    EXPECT_TRUE(logged(row.message)) << row.message;
    // A module that answered (grep's 0 or 1) is compared with the drive.
    const bool moduleAnswered = module && (row.status == 0 || row.status == kNoTaggedLine);
    EXPECT_EQ(fake.runs(kListing), moduleAnswered ? 1 : 0);
}

const std::string kPolicy = "marlix4-dh:\n  Installed: 1.4.2\n  Candidate: 1.5.0\n  Version table:\n";
const std::string kFound = "NWM_UM_UPDATE_FOUND: 1.4.2 -> 1.5.0";
const std::string kFailed = "NWM_UM_CHECK_UPDATE_FAILED";
const std::string kCheckFailed = "Failed to checkUpdate";
const std::string kUnreadable = "VEXA version unreadable";
using V = Verdict;

INSTANTIATE_TEST_SUITE_P(Rules, VersionCheck, testing::ValuesIn(std::vector<VersionRow>{
    packageQuery("OlderCandidateIsAnUpdate").prints("Installed: 1.4.2\nCandidate: 1.4.1")
        .judged(V::Due, "1.4.2", "1.4.1").logs("NWM_UM_UPDATE_FOUND: 1.4.2 -> 1.4.1"),
    packageQuery("LaterLineWinsEqualIsNoUpdate").prints("  Installed: 1.0\n  Candidate: 1.1\n  Installed: 1.1\n")
        .judged(V::UpToDate, "1.1", "1.1").logs("NWM_UM_NO_UPDATES 1.1 == 1.1"),
    packageQuery("CarriageReturnsKept").prints("Installed: 1.0\r\nCandidate: 1.0\r\n")
        .judged(V::UpToDate, "1.0\r", "1.0\r").logs("NWM_UM_NO_UPDATES 1.0\r == 1.0\r"),
    packageQuery("NoInternetEndsCheck").prints(kPolicy).endsWith(kAptFailed).unreachableIndexEndsCheck()
        .judged(V::CheckFailed, "", "").logs("NO_INTERNET_ERROR_CODE"),
    packageQuery("NoInternetSkipped").prints(kPolicy).endsWith(kAptFailed)
        .judged(V::Due, "1.4.2", "1.5.0").logs("marlix4-dh:"),
    packageQuery("BlankVersion").prints("  Installed: \n  Candidate: 2.0\n")
        .judged(V::CheckFailed, "", "2.0").logs(kFailed),
    packageQuery("Megabytes").prints(std::string(3 << 20, 'x') + "\n" + kPolicy)
        .judged(V::Due, "1.4.2", "1.5.0").logs(kFound),

    moduleRead("SameVersionCarriageReturnCut").prints("Quillowmarsh\t2.0.1\r junk\n").driveLists("2.0.1")
        .judged(V::UpToDate, "2.0.1", "2.0.1").logs("VEXA up to date"),
    moduleRead("InstalledIsTheCandidatesLeadingComponents").prints("Quillowmarsh\t2.0\n").driveLists("2.0.1\n")
        .judged(V::UpToDate, "2.0", "2.0.1").logs("QV 2.0  2.0.1"),
    moduleRead("InstalledLongerThanCandidate").prints("Quillowmarsh\t2.0.1\n").driveLists("2.0\n")
        .judged(V::Due, "2.0.1", "2.0").logs("Update found: 2.0.1 -> 2.0"),
    // A module reporting 1.2 runs a 1.2.x release, and only that: its version
    // names whole leading components of the directory, never a part of one.
    moduleAgainstRelease("ReportsItsRelease", "1.2", "1.2", V::UpToDate),
    moduleAgainstRelease("ReportsThePointReleasesLeadingComponents", "1.2", "1.2.7", V::UpToDate),
    moduleAgainstRelease("ReportsThePreReleasesLeadingComponents", "1.2", "1.2-rc1", V::UpToDate),
    moduleAgainstRelease("PartOfTheLastComponentIsAnotherRelease", "1.2", "1.20", V::Due),
    moduleAgainstRelease("LetterContinuesTheComponent", "1.2", "1.2a", V::Due),
    moduleAgainstRelease("PartOfTheFirstComponentIsAnotherRelease", "1.2", "11.2", V::Due),
    moduleAgainstRelease("LaterComponentsAreAnotherRelease", "1.2", "2.1.2", V::Due),
    moduleAgainstRelease("TrailingComponentsAreAnotherRelease", "1.0", "2.1.0", V::Due),
    moduleAgainstRelease("EndOfTheFirstComponentIsAnotherRelease", "2.1", "12.1", V::Due),
    moduleAgainstRelease("LeadingComponentsOfTheLaterRelease", "2.1", "2.1.0", V::UpToDate),
    moduleRead("LastTaggedLineWithTextAroundTag").prints("Quillowmarsh\t1.0\nver: Quillowmarsh\t 1.1 beta\nQuillowmarsh 9.9")
        .driveLists("2.1\n2.0\n").judged(V::Due, " 1.1 beta", "2.1").logs("Quillowmarsh 9.9"),
    moduleRead("EmptyListing").prints("Quillowmarsh\t1.0\n").driveLists("")
        .judged(V::CheckFailed, "1.0", "").logs(kCheckFailed),
    moduleRead("DirectoryMissing").prints("Quillowmarsh\t1.0\n").driveLists("", kNoSuchDirectory)
        .judged(V::CheckFailed, "1.0", "").logs("Failed to check candidate VEXA version"),
    // A module that answers but cannot say its version gets the candidate
    // again; one that does not answer is a failed check.
    moduleRead("TagWithoutTabOrBlankVersionIsDue").prints("Quillowmarsh 1.0\nQuillowmarsh\t\r\n").driveLists("2.0\n")
        .judged(V::Due, "", "2.0").logs(kUnreadable),
    moduleRead("VersionFileMissingIsDue").endsWith(kNoTaggedLine).driveLists("2.0\n")
        .judged(V::Due, "", "2.0").logs("Update found:  -> 2.0"),
    moduleRead("Unreachable").endsWith(kSshUnreachable).driveLists("2.0\n")
        .judged(V::CheckFailed, "", "").logs(kCheckFailed),
}), [](const auto &info) { return info.param.name; });

std::string uploadCommand(const std::string &directory, const std::string &quote)
{
    const std::string scp =
        "scp  -o ServerAliveInterval=4 -o ServerAliveCountMax=10 -o ConnectTimeout=2 -o TCPKeepAlive=yes ";
    const std::string path = quote + "/root/USB_MOUNT/debs/VEXA/armhf/" + directory;
    return scp + path + "/OSUpgrade.zip" + quote + " 192.168.9.2:/root/ && " + scp + path + "/unzipUpgrade.sh" + quote
           + " 192.168.9.2:/";
}

// A module that never gets its files is never asked to install them.
using ModuleUpload = EngineTest;

TEST_F(ModuleUpload, RetriesWithNumberedLinesAndGivesUpAfterTwentyAttempts)
{
    fake.answer(kListing, "2.0\n");
    fake.answer("scp *", "", 1);
    EXPECT_FALSE(UpdateManager::installVexaUpdate());
    EXPECT_EQ(fake.runs("scp *OSUpgrade.zip*"), 20);
    EXPECT_TRUE(logged("Uploading failed. Trying again. 0") && logged("Uploading failed. Trying again. 19"));
    EXPECT_FALSE(logged("Uploading failed. Trying again. 20"));
    EXPECT_TRUE(logged("Failed to upload VEXA with 20 tries. Closing") && logged("Failed inside uploadVexaFiles"));
    EXPECT_EQ(fake.runs("ssh*") + fake.runs("sleep*"), 0);
}

// The drive's listing, and what the upload must make of it: no upload at all,
// or the command it logs and the archive path scp receives.
struct ListingRow
{
    std::string name, listing;
    int status = 0;
    bool uploads = false;
    std::string command, copiedArchive;

    ListingRow &uploadsWith(std::string loggedCommand, std::string archive)
    {
        uploads = true;
        command = std::move(loggedCommand);
        copiedArchive = std::move(archive);
        return *this;
    }
};

// A failed row is named by its name, not by its bytes.
void PrintTo(const ListingRow &row, std::ostream *out)
{
    *out << row.name;
}

ListingRow driveListing(const std::string &name, const std::string &listing, int status = 0)
{
    ListingRow row;
    row.name = name;
    row.listing = listing;
    row.status = status;
    return row;
}

struct UploadedDirectory : EngineTest, testing::WithParamInterface<ListingRow> {};

// Only the directory the check offers (the first listed) goes to the module,
// whatever characters its name holds.
TEST_P(UploadedDirectory, IsTheOfferedCandidate)
{
    const ListingRow &row = GetParam();
    fake.answer(kListing, row.listing, row.status);
    EXPECT_EQ(UpdateManager::uploadVexaFiles(), row.uploads);
    EXPECT_EQ(logged("Failed to find VEXA candidate directory"), !row.uploads);
    if (row.uploads) {
        EXPECT_TRUE(logged(row.command)) << engineLog();
        EXPECT_EQ(fake.runs("scp * " + row.copiedArchive + " 192.168.9.2:/root/"), 1)
            << testing::PrintToString(fake.journal());
    } else {
        EXPECT_EQ(fake.runs("scp*"), 0);
    }
}

const std::string kDriveReleases = "/root/USB_MOUNT/debs/VEXA/armhf/";

INSTANTIATE_TEST_SUITE_P(Listings, UploadedDirectory, testing::ValuesIn(std::vector<ListingRow>{
    driveListing("SingleDirectoryKeepsWildcard", "2.0\n").uploadsWith(uploadCommand("*", ""), "*"),
    driveListing("FirstOfSeveral", "2.1\n2.0\n")
        .uploadsWith(uploadCommand("2.1", "'"), kDriveReleases + "2.1/OSUpgrade.zip"),
    driveListing("NameWithShellCharacters", "it's $HOME *\n1.0\n")
        .uploadsWith(uploadCommand("it'\\''s $HOME *", "'"), kDriveReleases + "it's [$]HOME [*]/OSUpgrade.zip"),
    driveListing("EmptyListing", ""),
    driveListing("ListingFails", "2.0\n", kNoSuchDirectory),
}), [](const auto &info) { return info.param.name; });

// After the install script the module reboots: its version is read again,
// every five seconds while it is unreachable or still old, at most twenty
// times, and compared with what was uploaded: the drive may be gone by then.
using ModuleVerification = EngineTest;

TEST_F(ModuleVerification, ReadsAgainWhileTheModuleRebootsAtMostTwentyTimes)
{
    fake.answer(kListing, "2.0\n", 0, 1);
    fake.answer(kListing, "", kNoSuchDirectory);
    ASSERT_TRUE(UpdateManager::uploadVexaFiles());
    fake.answer(kVersionRead, "Quillowmarsh\t1.9\n", 0, 20);
    fake.answer(kVersionRead, "", kSshUnreachable, 3);
    fake.answer(kVersionRead, "Quillowmarsh\t2.0\n");
    EXPECT_FALSE(UpdateManager::verifyVexa());
    EXPECT_EQ(fake.runs(kVersionRead), 20);
    EXPECT_EQ(fake.runs("sleep 5"), 19);
    EXPECT_TRUE(logged("VEXA not verified yet. Trying again. 18") && logged("Failed to verify VEXA with 20 reads"));
    EXPECT_FALSE(logged("VEXA verified: 2.0"));

    EXPECT_TRUE(UpdateManager::verifyVexa());
    EXPECT_EQ(fake.runs(kVersionRead), 24);
    EXPECT_EQ(fake.runs("sleep 5"), 22);
    EXPECT_EQ(fake.runs("sleep*"), 22);
    EXPECT_TRUE(logged("VEXA verified: 2.0"));
    EXPECT_EQ(fake.runs(kListing), 1);
}

} // namespace
