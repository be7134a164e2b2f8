#include "componentmodel/DamagedCopy.h"

#include "componentmodel/Descriptors.h"
#include "componentmodel/FileDraft.h"
#include "componentmodel/FileHelpers.h"
#include "componentmodel/FileOwner.h"
#include "componentmodel/WritePlace.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ComponentModel {

namespace {

// A name taken between the look and the making is looked for again.
const int nameTries = 16;

// The original open for reading: only a regular file, looked at first so
// that a device or a named pipe is never opened. -1 with errno set.
int openOriginal(const QByteArray& name, struct stat& status)
{
    if (::stat(name.constData(), &status) != 0)
        return -1;
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = errno ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A new empty file beside `original` named as its drafts are
// (FileDraft.h), which a later start removes where a kill leaves it; -1
// with errno set.
int makeDraft(const QFileInfo& original, QByteArray& name)
{
    name = QFile::encodeName(original.dir().filePath(draftStem(original.fileName()))) + "XXXXXX";
    return ::mkostemp(name.data(), O_CLOEXEC);
}

// The whole draft `draft` given the first free copy's name, never over a
// file that stands there: 0 or the errno.
int nameCopy(const QFileInfo& original, const QByteArray& draft, QString& copy)
{
    for (int tries = 0; tries < nameTries; ++tries) {
        copy = FileHelpers::uniqueFilePath(original.absolutePath(), original.fileName(), QStringLiteral(".damaged"));
        if (copy.isEmpty())
            return EEXIST;
        const int error = renameWithoutReplacing(draft.constData(), QFile::encodeName(copy).constData());
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// Every byte of `from` into `to`: 0 or the errno.
int copyBytes(int from, int to)
{
    std::vector<char> piece(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, piece.data(), piece.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (!writeAll(to, piece.data(), std::size_t(got)))
            return errno ? errno : EIO;
    }
}

} // namespace

QString keepDamagedCopy(const QString& path)
{
    // Copied beside the file the links end at, which is what was damaged;
    // root copies no file of its own through a user's link.
    const WritePlace place = writePlace(path);
    if (place.foreignLink) {
        errno = EPERM;
        return QString();
    }
    const QFileInfo original(place.file);
    struct stat status;
    errno = 0;
    const int from = openOriginal(QFile::encodeName(original.absoluteFilePath()), status);
    if (from < 0)
        return QString();
    ::fcntl(from, F_SETFL, ::fcntl(from, F_GETFL) & ~O_NONBLOCK);
    // Made under a draft's name and named only once whole: a kill on the
    // way leaves no copy that looks kept.
    QByteArray draft;
    const int to = makeDraft(original, draft);
    if (to < 0) {
        const int error = errno;
        ::close(from);
        errno = error;
        return QString();
    }
    // The original's permissions only where its owner and group were
    // given, and never a set-ID bit: else the owner's alone.
    takeOwner(to, status.st_uid, status.st_gid);
    struct stat made;
    int error = ::fstat(to, &made) == 0 ? 0 : errno;
    if (error == 0 && made.st_uid == status.st_uid && made.st_gid == status.st_gid &&
        ::fchmod(to, status.st_mode & 0777) != 0)
        error = errno;
    if (error == 0)
        error = copyBytes(from, to);
    if (::close(to) != 0 && error == 0)
        error = errno;
    ::close(from);
    QString copy;
    if (error == 0)
        error = nameCopy(original, draft, copy);
    if (error != 0) {
        ::unlink(draft.constData());
        errno = error;
        return QString();
    }
    return copy;
}

} // namespace ComponentModel
