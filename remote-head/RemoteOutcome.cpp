/*
 * Maps the engine's results and errors to remote-head outcomes, and each outcome to an exit status
 * and a sentence through the one table kOutcomes. outcomeOf translates the engine's values;
 * exitStatusOf and describe both look the outcome up in that table, and printUsage prints the same
 * rows, so the help text and the statuses the program returns come from one place. An outcome
 * without a row is reported with the NotReported row.
 */
#include "RemoteOutcome.h"

#include <iomanip>

namespace {

// One row of kOutcomes: the outcome, the status the program exits with, and the words printed both
// after a run and in the help text.
struct OutcomeEntry
{
    RemoteOutcome outcome;
    int exitStatus;
    const char *words;
};

// The statuses are part of the program's interface: scripts on the remote
// head and the druv-updater unit file may rely on them. 2 stays unused, since
// many callers take it for a usage error.
constexpr OutcomeEntry kOutcomes[] = {
    {RemoteOutcome::UpdateFinished, 0, "update finished: the remote head and the Vexa module are up to date"},
    {RemoteOutcome::NoUpdates, 1, "no updates found"},
    {RemoteOutcome::CheckUpdateFailed, 3,
     "checking for updates failed: a version of the remote head's package or of the module could not be read, "
     "or an installation that was cut off could not be repaired"},
    {RemoteOutcome::UpdateMirrorsFailed, 4, "checking for updates failed: the package index on the USB drive could not be read"},
    {RemoteOutcome::UpdateFailed, 5, "installing the remote head's package failed"},
    {RemoteOutcome::UpdateVexaFailed, 6, "installing the Vexa module failed"},
    {RemoteOutcome::NotReported, 7, "the update engine reported no outcome"},
    // EX_TEMPFAIL of sysexits.h: nothing happened, try again once the other run has ended.
    {RemoteOutcome::AnotherRunActive, 75, "another update run is in progress; nothing was changed"},
};

// A linear search over the rows of kOutcomes, returning the first row whose outcome matches.
const OutcomeEntry &entryOf(RemoteOutcome outcome)
{
    for (const OutcomeEntry &entry : kOutcomes) {
        if (entry.outcome == outcome)
            return entry;
    }
    // An outcome with no row of its own is given NotReported's row, status 7.
    return entryOf(RemoteOutcome::NotReported);
}

} // namespace

RemoteOutcome outcomeOf(UpdateManager::Result result)
{
    // Any Result other than UpdateFinished, NoUpdates included, becomes NoUpdates with status 1.
    return result == UpdateManager::UpdateFinished ? RemoteOutcome::UpdateFinished : RemoteOutcome::NoUpdates;
}

RemoteOutcome outcomeOf(UpdateManager::Error error)
{
    // An error value that no case names reaches the return below and becomes NotReported, status
    // 7.
    switch (error) {
    case UpdateManager::CheckUpdateFailed:
        return RemoteOutcome::CheckUpdateFailed;
    case UpdateManager::UpdateMirrorsFailed:
        return RemoteOutcome::UpdateMirrorsFailed;
    case UpdateManager::UpdateFailed:
        return RemoteOutcome::UpdateFailed;
    case UpdateManager::UpdateVexaFailed:
        return RemoteOutcome::UpdateVexaFailed;
    case UpdateManager::AnotherRunActive:
        return RemoteOutcome::AnotherRunActive;
    }
    return RemoteOutcome::NotReported;
}

int exitStatusOf(RemoteOutcome outcome)
{
    return entryOf(outcome).exitStatus;
}

const char *describe(RemoteOutcome outcome)
{
    return entryOf(outcome).words;
}

void printUsage(std::ostream &out, const char *programName)
{
    out << "Usage: " << programName << " [--help | --version]\n"
        << "\n"
        << "Updates the remote head of the instrument and its Vexa module from the USB drive\n"
        << "mounted at /root/USB_MOUNT/, in one run and without asking. First it stops the\n"
        << "instrument service druv. Then it refreshes the package index (apt update), installs\n"
        << "a differing version of marlix4-rh and, when the drive carries other module\n"
        << "software, uploads it to the module at 192.168.9.2, runs its install script and\n"
        << "waits for the module. Last it prints the outcome in words, unmounts the drive,\n"
        << "starts druv again and stops the service druv-updater.\n"
        << "The engine's log of every step goes to standard output.\n"
        << "--version prints the program's version, which ends in ~shortwaits in a test build\n"
        << "whose fixed waits last a hundredth (never for an instrument).\n"
        << "\n"
        << "Exit status:\n";
    // The status list is printed from kOutcomes in table order, each status right-aligned in three
    // columns, for example " 75  another update run is in progress; nothing was changed".
    for (const OutcomeEntry &entry : kOutcomes)
        out << std::setw(3) << entry.exitStatus << "  " << entry.words << "\n";
    // The usage status 64 has no outcome of its own, so it is written after the table's rows.
    out << std::setw(3) << kUsageErrorStatus << "  usage error: an option or argument this program does not know\n"
        << "\n"
        << "Run as the service druv-updater, the program is ended by the stop of that service at\n"
        << "the end of the wind-down; it then exits with the status of the outcome above instead\n"
        << "of dying of the signal. Run from a shell, it exits with the same status once the\n"
        << "wind-down has returned. A stop before the outcome is known ends it as usual, with\n"
        << "status 143.\n";
}
