#include "componentmodel/FileDraft.h"

#include "componentmodel/Descriptors.h"
#include "componentmodel/FileHelpers.h"
#include "componentmodel/FileOwner.h"
#include "componentmodel/WritePlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ComponentModel {

namespace {

// A new empty file beside `file` named as its drafts are, opened: its
// descriptor (and name in `made`), or -1 with errno set.
int makeName(const QString& file, QString& made)
{
    const QFileInfo info(file);
    QByteArray name = QFile::encodeName(info.dir().filePath(draftStem(info.fileName()))) + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        made = QFile::decodeName(name);
    return fd;
}

// The draft at `path` (its last name: Qt's settings replace a file they
// write) takes the owner, group and permissions of what it replaces, or
// where nothing stands the owner and group of the folder: 0 or the errno.
int takeOwnerOf(const QString& file, const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // One its maker may not read (it replaces a file of mode 0200) keeps
    // the permissions make() gave it: only root gives owners, and root
    // opens any file.
    if (fd < 0)
        return 0;
    struct stat like;
    int error = 0;
    if (::stat(QFile::encodeName(file).constData(), &like) == 0) {
        takeOwner(fd, like.st_uid, like.st_gid);
        // After the owner: a new owner clears the set-user-ID bits.
        if (::fchmod(fd, like.st_mode & 07777) != 0)
            error = errno;
    } else if (::stat(QFile::encodeName(QFileInfo(file).path()).constData(), &like) == 0) {
        takeOwner(fd, like.st_uid, like.st_gid);
    }
    ::close(fd);
    return error;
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
    const QByteArray name = QFile::encodeName(path);
    // Looked at first, so that a device is never opened; opened without
    // waiting, so that a named pipe put there meanwhile holds nothing up.
    struct stat status;
    if (::stat(name.constData(), &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Another program's lease on it, which is let go in a while.
    if (fd < 0 && errno == EWOULDBLOCK)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // What was opened, should another file have been put there meanwhile.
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
    return file.error() == QFile::NoError ? 0 : EIO;
}

FileDraft::FileDraft(const QString& file)
{
    const WritePlace place = writePlace(file);
    file_ = place.file;
    refused_ = place.error;
}

FileDraft::~FileDraft()
{
    if (!path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
}

int FileDraft::make(const QByteArray& content)
{
    if (refused_)
        return refused_;
    errno = 0;
    const int fd = makeName(file_, path_);
    if (fd < 0)
        return errno ? errno : EIO;
    struct stat status;
    int error = 0;
    if (::stat(QFile::encodeName(file_).constData(), &status) == 0 && ::fchmod(fd, status.st_mode & 07777) != 0)
        error = errno;
    else if (!writeAll(fd, content.constData(), std::size_t(content.size())))
        error = errno ? errno : EIO;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

int FileDraft::rename()
{
    QString renamed;
    errno = 0;
    const int fd = makeName(file_, renamed);
    if (fd < 0)
        return errno ? errno : EIO;
    ::close(fd);
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(renamed).constData()) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(renamed).constData());
        return error;
    }
    path_ = renamed;
    return 0;
}

int FileDraft::holds(const QByteArray& content) const
{
    QByteArray onDisk;
    if (const int error = readWholeFile(path_, onDisk))
        return error;
    return onDisk == content ? 0 : ENOSPC;
}

int FileDraft::place()
{
    if (const int error = takeOwnerOf(file_, path_))
        return error;
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(file_).constData()) != 0)
        return errno;
    path_.clear();
    return 0;
}

} // namespace ComponentModel
