#pragma once
// The lock a settings file is written under: "<file>.lock", the one Qt's
// settings of every program take while they write the file (QLockFile), so
// that no two writers read, merge and replace it at once. A lock no live
// process holds never stops a write: one whose owner has gone (the lock
// names it), and one left empty or unreadable (its owner ended between
// making it and naming itself, as a process ended while a share held the
// make) that no process holds open. A lock a live process keeps past the
// patience given is a failure the caller tells: the write is not made. A
// lock taken for left while its making waited on the disk, removed before
// it was held, is never taken for held: it is made again.
//
// What stands at the lock's place is looked at before each try, without
// opening it: anything but a regular file (a folder, a named pipe, a
// device, a socket, a link to one or to nothing) is no lock and never
// goes, and opening a named pipe would wait for a writer for good. The
// take then fails at once (ENOLCK). Left to QLockFile is only what was a
// regular file a moment before.
//
// Once the program's end has begun, no lock is waited for past the end's
// bound (endWaitsBy): a wait for another program is no progress of the
// end's, and what the file could not take is kept for the next start.
//
// Any thread; waits for the disk of the file. Throws nothing.

#include <QDeadlineTimer>
#include <QLockFile>
#include <QString>

#include <chrono>
#include <memory>

namespace ComponentModel {

class SettingsFileLock {
public:
    // Takes the lock of the settings file at `file`, waiting at most
    // `patience` for a live holder to let it go.
    explicit SettingsFileLock(const QString& file,
                              std::chrono::milliseconds patience = std::chrono::milliseconds(3000));
    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

    bool taken() const { return error_ == 0; }
    // Why it was not taken: EAGAIN while a live process holds it, ENOLCK
    // where something that is no lock stands at its place (lockObstacle
    // tells what), else the failure of its making (0 when unknown); 0 once
    // taken.
    int error() const { return error_; }

    // From now on no take waits past `deadline` for a holder, whatever its
    // patience; one made after it tries once. Forever lifts the bound.
    static void endWaitsBy(const QDeadlineTimer& deadline);
    // Whether a take is waiting for another holder now (from its first
    // wait to its end).
    static bool waiting();

private:
    std::unique_ptr<QLockFile> lock_;
    int error_ = 0;
};

// What stands at the lock file's place `lockFile` that is no lock, looked
// at without opening it: its kind (stat's st_mode, of what a link leads
// to), whether a link leads there, and 0 for a link to nothing. Nothing
// (`stands` false) where nothing or a regular file stands.
struct LockObstacle {
    bool stands = false;
    bool link = false;
    unsigned mode = 0;
};
LockObstacle lockObstacle(const QString& lockFile);

// Removes the lock file at `lockFile` (a settings file's, or Qt's of a
// draft of one) when no live process holds it; whether it is gone.
// Something that is no lock (lockObstacle) is never opened nor removed.
bool removeAbandonedLock(const QString& lockFile);

} // namespace ComponentModel
