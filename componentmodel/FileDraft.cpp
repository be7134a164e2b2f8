#include "componentmodel/FileDraft.h"

#include "componentmodel/Descriptors.h"
#include "componentmodel/FileHelpers.h"
#include "componentmodel/FileOwner.h"
#include "componentmodel/WritePlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ComponentModel {

namespace {

// A new empty file in the folder open at `folder`, named as the drafts of
// the file named `fileName` are: its descriptor and name (in `made`), or
// -1 with errno set.
int makeName(int folder, const QString& fileName, QByteArray& made)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QByteArray stem = QFile::encodeName(draftStem(fileName));
    for (int tries = 0; tries < 100; ++tries) {
        QByteArray name = stem;
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const int fd = ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            made = name;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// The whole content of the regular file open at `fd`, which is closed, and
// its state into `looked` where given: 0, EINVAL (EISDIR) for another
// kind, or why it could not be read.
int readAllOf(int fd, QByteArray& content, struct stat* looked = nullptr)
{
    struct stat status;
    int error = 0;
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    if (error) {
        ::close(fd);
        return error;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return EIO;
    }
    content = file.readAll();
    if (looked)
        *looked = status;
    return file.error() == QFile::NoError ? 0 : EIO;
}

// The draft open at `fd` takes `like`'s owner and group, and then, only
// where it now has them, its permissions: never a set-user-ID or
// set-group-ID bit, which a file of root's with the user's bytes would
// turn against root. A draft of more than one name (a link another put to
// it meanwhile) is never placed: EMLINK.
int takeOwnerOf(int fd, const FileDraft::Replaced& like)
{
    struct stat draft;
    if (::fstat(fd, &draft) != 0)
        return errno;
    if (draft.st_nlink != 1)
        return EMLINK;
    takeOwner(fd, like.owner, like.group);
    if (!like.mode)
        return 0;
    if (::fstat(fd, &draft) != 0)
        return errno;
    if (draft.st_uid != like.owner || draft.st_gid != like.group)
        return 0; // keeps the owner's alone
    return ::fchmod(fd, *like.mode & 0777) == 0 ? 0 : errno;
}

} // namespace

QString draftStem(const QString& fileName)
{
    return QLatin1Char('.') + fileName + QStringLiteral(".lumivista-draft-");
}

bool isDraftName(const QString& entry, const QString& fileName)
{
    return FileHelpers::isTemporaryName(entry, draftStem(fileName));
}

int readWholeFile(const QString& path, QByteArray& content)
{
    // The end of the links, opened without following a link put there
    // since: root reads no file of its own through a user's link.
    const WritePlace place = writePlace(path);
    if (place.foreignLink)
        return EPERM;
    const QByteArray name = QFile::encodeName(place.file);
    // Looked at first, so that a device is never opened; opened without
    // waiting, so that a named pipe put there meanwhile holds nothing up.
    struct stat status;
    if (::stat(name.constData(), &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Another program's lease on it, which is let go in a while.
    if (fd < 0 && errno == EWOULDBLOCK)
        fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // What was opened, should another file have been put there meanwhile.
    return readAllOf(fd, content);
}

FileDraft::FileDraft(const QString& file)
{
    const WritePlace place = writePlace(file);
    file_ = place.file;
    fileName_ = QFile::encodeName(QFileInfo(file_).fileName());
    refused_ = place.error;
}

FileDraft::~FileDraft()
{
    if (!draftName_.isEmpty())
        ::unlinkat(folder_, draftName_.constData(), 0);
    if (folder_ >= 0)
        ::close(folder_);
}

int FileDraft::make(const QByteArray& content)
{
    if (refused_)
        return refused_;
    // Every later step works in this folder, whatever its name leads to
    // by then.
    folder_ = ::open(QFile::encodeName(QFileInfo(file_).path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return errno;
    if (const int error = lookAtReplaced())
        return error;
    errno = 0;
    const int fd = makeName(folder_, QFileInfo(file_).fileName(), draftName_);
    if (fd < 0) {
        draftName_.clear();
        return errno ? errno : EIO;
    }
    path_ = QFileInfo(file_).dir().filePath(QFile::decodeName(draftName_));
    int error = 0;
    if (!writeAll(fd, content.constData(), std::size_t(content.size())))
        error = errno ? errno : EIO;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

int FileDraft::rename()
{
    QByteArray renamed;
    errno = 0;
    const int fd = makeName(folder_, QFileInfo(file_).fileName(), renamed);
    if (fd < 0)
        return errno ? errno : EIO;
    ::close(fd);
    if (::renameat(folder_, draftName_.constData(), folder_, renamed.constData()) != 0) {
        const int error = errno;
        ::unlinkat(folder_, renamed.constData(), 0);
        return error;
    }
    draftName_ = renamed;
    path_ = QFileInfo(file_).dir().filePath(QFile::decodeName(draftName_));
    return 0;
}

int FileDraft::read(QByteArray& content, struct stat* status) const
{
    int fd = ::openat(folder_, draftName_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    return readAllOf(fd, content, status);
}

int FileDraft::holds(const QByteArray& content) const
{
    QByteArray onDisk;
    if (const int error = read(onDisk))
        return error;
    return onDisk == content ? 0 : ENOSPC;
}

int FileDraft::lookAtReplaced()
{
    // Once, from a descriptor: the file replaced, else the folder it is
    // made in.
    struct stat status;
    const int fd = ::openat(folder_, fileName_.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        const int error = ::fstat(fd, &status) == 0 ? 0 : errno;
        ::close(fd);
        if (error)
            return error;
        if (!S_ISREG(status.st_mode))
            return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        replaced_ = Replaced{status.st_uid, status.st_gid, status.st_mode};
        return 0;
    }
    if (errno != ENOENT)
        return errno;
    if (::fstat(folder_, &status) != 0)
        return errno;
    replaced_ = Replaced{status.st_uid, status.st_gid, std::nullopt};
    return 0;
}

int FileDraft::place(struct stat* placed)
{
    // Opened by its last name (Qt's settings replace a file they write),
    // without following a link put there. One its maker may not read (it
    // replaces a file of mode 0200) keeps what make() gave it: only root
    // gives owners, and root opens any file.
    const int fd = ::openat(folder_, draftName_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != EACCES)
        return errno;
    if (fd >= 0) {
        int error = takeOwnerOf(fd, replaced_);
        if (error == 0 && placed && ::fstat(fd, placed) != 0)
            error = errno;
        ::close(fd);
        if (error)
            return error;
    } else if (placed && ::fstatat(folder_, draftName_.constData(), placed, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (::renameat(folder_, draftName_.constData(), folder_, fileName_.constData()) != 0)
        return errno;
    draftName_.clear();
    return 0;
}

} // namespace ComponentModel
