#include "componentmodel/SettingsFileLock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace ComponentModel {

namespace {

// A writer fills its lock in the moment after making it; one still empty
// after this long was left so.
const qint64 emptyGraceMs = 1000;

const unsigned long retryMs = 20;

// Past it (QDeadlineTimer's nanoseconds), no take waits: the program's end.
std::atomic<qint64> waitsEndAt{QDeadlineTimer(QDeadlineTimer::Forever).deadlineNSecs()};
std::atomic<int> waitsUnderWay{0};

// The owner the lock file at `path` names (its first line, as QLockFile
// writes it: the pid, the program, the host), read only from a regular
// file, opened so that nothing put there meanwhile makes the open wait;
// 0 for none.
qint64 namedOwner(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat status;
    char text[512];
    ssize_t got = -1;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        got = ::read(fd, text, sizeof text);
    ::close(fd);
    if (got <= 0)
        return 0;
    const QList<QByteArray> lines = QByteArray(text, int(got)).split('\n');
    bool number = false;
    const qint64 pid = lines.size() >= 3 ? lines[0].toLongLong(&number) : 0;
    return number && pid > 0 ? pid : 0;
}

// Whether the lock at `path` (held by someone, as a failed take said) names
// no owner and has not for the grace: it was left so.
bool leftNameless(const QString& path)
{
    if (namedOwner(path) != 0)
        return false;
    const QFileInfo file(path);
    return file.exists() &&
           std::abs(file.lastModified().msecsTo(QDateTime::currentDateTime())) > emptyGraceMs;
}

// Whether the lock file at its path is the one this take holds: it names
// this process, which takes one settings file's lock on one thread at a
// time.
bool namesThisProcess(const QString& path) { return namedOwner(path) == QCoreApplication::applicationPid(); }

// Whether something that is no lock stands at the lock's place or at the
// place of the lock QLockFile takes to remove a stale one: either would be
// opened on the way.
bool obstructed(const QString& path)
{
    return lockObstacle(path).stands || lockObstacle(path + QStringLiteral(".rmlock")).stands;
}

} // namespace

void SettingsFileLock::endWaitsBy(const QDeadlineTimer& deadline) { waitsEndAt.store(deadline.deadlineNSecs()); }

bool SettingsFileLock::waiting() { return waitsUnderWay.load() > 0; }

LockObstacle lockObstacle(const QString& lockFile)
{
    const QByteArray name = QFile::encodeName(lockFile);
    struct stat status;
    if (::lstat(name.constData(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    if (!S_ISLNK(status.st_mode))
        return {true, false, unsigned(status.st_mode)};
    struct stat target;
    return {true, true, ::stat(name.constData(), &target) == 0 ? unsigned(target.st_mode) : 0u};
}

SettingsFileLock::SettingsFileLock(const QString& file, std::chrono::milliseconds patience)
    : lock_(std::make_unique<QLockFile>(file + QStringLiteral(".lock")))
{
    const QString path = file + QStringLiteral(".lock");
    const QDeadlineTimer ownDeadline(patience);
    const auto expired = [&ownDeadline] {
        return ownDeadline.hasExpired() || QDeadlineTimer::current().deadlineNSecs() >= waitsEndAt.load();
    };
    // Counted from the first wait to the take's end, tries between included.
    struct Waiting {
        bool counted = false;
        ~Waiting()
        {
            if (counted)
                waitsUnderWay.fetch_sub(1);
        }
    } waitMark;
    const auto waitAMoment = [&waitMark] {
        if (!waitMark.counted)
            waitsUnderWay.fetch_add(1);
        waitMark.counted = true;
        QThread::msleep(retryMs);
    };
    for (;;) {
        if (obstructed(path)) {
            error_ = ENOLCK;
            return;
        }
        errno = 0;
        // A lock whose owner has gone, Qt removes as it tries.
        if (lock_->tryLock(0)) {
            if (namesThisProcess(path))
                return;
            // Another writer took it for left while its making waited on the
            // disk and removed it before it was held; letting this one go
            // would remove the lock that writer may hold now. Kept, locking
            // a file no longer named, for the rest of the process.
            static_cast<void>(lock_.release());
            lock_ = std::make_unique<QLockFile>(path);
            if (expired()) {
                error_ = EAGAIN;
                return;
            }
            waitAMoment();
            continue;
        }
        const int failure = errno;
        if (lock_->error() != QLockFile::LockFailedError) {
            // Its making failed: a read-only folder, a full disk.
            error_ = lock_->error() == QLockFile::PermissionError ? (failure ? failure : EACCES) : failure;
            if (error_ == 0)
                error_ = EIO;
            return;
        }
        // Removed only where no process holds it open and locked, so a
        // writer between making and naming it keeps it.
        if (leftNameless(path) && !obstructed(path) && lock_->removeStaleLockFile())
            continue;
        if (expired()) {
            error_ = EAGAIN;
            return;
        }
        waitAMoment();
    }
}

bool removeAbandonedLock(const QString& lockFile)
{
    if (obstructed(lockFile))
        return false;
    if (!QFileInfo::exists(lockFile))
        return true;
    QLockFile lock(lockFile);
    if (lock.tryLock(0)) {
        // Taken, the dead owner's removed: ours goes with the unlock.
        lock.unlock();
        return true;
    }
    return lock.error() == QLockFile::LockFailedError && leftNameless(lockFile) && !obstructed(lockFile) &&
           lock.removeStaleLockFile();
}

} // namespace ComponentModel
