/*
 * Takes and gives back the single updater run lock: a non-blocking exclusive flock on a file
 * opened close-on-exec. The open descriptor is kept in process-wide state guarded by one mutex.
 * Because acquire answers Held while that descriptor is open, repeated calls within one process
 * take the lock only once. release closes the descriptor and clears the state.
 */
#include "RunLock.h"

#include "UpdaterLog.h"

#include <cerrno>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace RunLock {

namespace {

std::mutex gMutex;
// -1 means this process holds no lock.
int gDescriptor = -1;
std::string gPath = kDefaultPath;

std::string lastSystemError()
{
    return std::generic_category().message(errno);
}

} // namespace

Attempt acquire()
{
    const std::lock_guard<std::mutex> lock(gMutex);
    if (gDescriptor >= 0)
        return Attempt::Held;
    // Close-on-exec: apt, dpkg and ssh must not carry the lock on after
    // this run has ended.
    const int descriptor = open(gPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        UPDATER_LOG("Cannot open run lock ", gPath, " (", lastSystemError(), ")");
        return Attempt::Unavailable;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        gDescriptor = descriptor;
        return Attempt::Held;
    }
    // errno is read at once, before close or logging can change it; any error other than
    // EWOULDBLOCK leaves the run unguarded.
    const bool heldElsewhere = errno == EWOULDBLOCK;
    if (!heldElsewhere)
        UPDATER_LOG("Cannot take run lock ", gPath, " (", lastSystemError(), ")");
    close(descriptor);
    return heldElsewhere ? Attempt::HeldElsewhere : Attempt::Unavailable;
}

void release()
{
    const std::lock_guard<std::mutex> lock(gMutex);
    if (gDescriptor < 0)
        return;
    close(gDescriptor);
    gDescriptor = -1;
}

const std::string &path()
{
    return gPath;
}

void setPath(const std::string &path)
{
    const std::lock_guard<std::mutex> lock(gMutex);
    gPath = path.empty() ? kDefaultPath : path;
}

} // namespace RunLock
