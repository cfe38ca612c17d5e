#pragma once

#include <string>

// One updater run at a time: two runs would both install, and the first
// one's wind-down would unmount the drive under the second. The lock is an
// exclusive lock on a file in /run, so the kernel drops it the moment its
// holder dies, however it dies, and a power cut leaves nothing behind.
namespace RunLock {

inline const std::string kDefaultPath = "/run/druv-updater.lock";

enum class Attempt {
    Held,          // this process holds the lock (now or already)
    HeldElsewhere, // another run holds it
    Unavailable,   // the lock file cannot be used; the run goes on unguarded
};

Attempt acquire();

// Lets the next run in. Does nothing when this process holds no lock.
void release();

const std::string &path();

// Tests put the lock in a directory of their own; an empty path restores
// the instrument's.
void setPath(const std::string &path);

} // namespace RunLock
