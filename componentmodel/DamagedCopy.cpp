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
#include <functional>
#include <vector>

namespace ComponentModel {

namespace {

// A name taken between the look and the making is looked for again.
const int nameTries = 16;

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

// Every byte of `from`, from its start whatever was read of it since,
// into `to`: 0 or the errno.
int copyBytes(int from, int to)
{
    std::vector<char> piece(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(from, piece.data(), piece.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (!writeAll(to, piece.data(), std::size_t(got)))
            return errno ? errno : EIO;
        at += got;
    }
}

// The copy of the file at `path`, its content written by `fill` into the
// draft (0 or the errno), its owner, group and permissions those of
// `original` where given.
QString keepCopy(const QString& path, const struct stat* original, const std::function<int(int to)>& fill)
{
    // Copied beside the file the links end at, which is what was damaged;
    // root copies no file of its own through a user's link.
    const WritePlace place = writePlace(path);
    if (place.foreignLink) {
        errno = EPERM;
        return QString();
    }
    const QFileInfo kept(place.file);
    // Made under a draft's name and named only once whole: a kill on the
    // way leaves no copy that looks kept.
    QByteArray draft;
    errno = 0;
    const int to = makeDraft(kept, draft);
    if (to < 0)
        return QString();
    // The original's permissions only where its owner and group were
    // given, and never a set-ID bit: else the owner's alone.
    int error = 0;
    if (original) {
        takeOwner(to, original->st_uid, original->st_gid);
        struct stat made;
        error = ::fstat(to, &made) == 0 ? 0 : errno;
        if (error == 0 && made.st_uid == original->st_uid && made.st_gid == original->st_gid &&
            ::fchmod(to, original->st_mode & 0777) != 0)
            error = errno;
    }
    if (error == 0)
        error = fill(to);
    if (::close(to) != 0 && error == 0)
        error = errno;
    QString copy;
    if (error == 0)
        error = nameCopy(kept, draft, copy);
    if (error != 0) {
        ::unlink(draft.constData());
        errno = error;
        return QString();
    }
    return copy;
}

} // namespace

QString keepDamagedCopy(const QString& path, int readFrom)
{
    struct stat status;
    if (::fstat(readFrom, &status) != 0)
        return QString();
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return QString();
    }
    return keepCopy(path, &status, [readFrom](int to) { return copyBytes(readFrom, to); });
}

QString keepDamagedCopy(const QString& path, const QByteArray& read)
{
    // Only the owner and permissions are taken from the file as it stands.
    struct stat status;
    const bool found = ::lstat(QFile::encodeName(writePlace(path).file).constData(), &status) == 0 &&
                       S_ISREG(status.st_mode);
    return keepCopy(path, found ? &status : nullptr, [&read](int to) {
        return writeAll(to, read.constData(), std::size_t(read.size())) ? 0 : errno ? errno : EIO;
    });
}

} // namespace ComponentModel
