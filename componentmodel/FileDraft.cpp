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

// Whether `fd` is open on a regular file, made to wait for its reads: 0,
// or EINVAL (EISDIR) for another kind, or why it could not be looked at.
int readableFile(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return 0;
}

// The whole content of the regular file open at `fd`, which is closed: 0,
// EINVAL (EISDIR) for another kind, or why it could not be read.
int readAllOf(int fd, QByteArray& content)
{
    if (const int error = readableFile(fd)) {
        ::close(fd);
        return error;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return EIO;
    }
    content = file.readAll();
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

FileDraft::FileDraft(const QString& file, std::optional<FolderIdentity> folder) : expectedFolder_(folder)
{
    const WritePlace place = writePlace(file);
    file_ = place.file;
    fileName_ = QFile::encodeName(QFileInfo(file_).fileName());
    refused_ = place.error;
}

FileDraft::FileDraft(int folder, const QString& name, const QString& folderPath) : ownName_(true)
{
    fileName_ = QFile::encodeName(name);
    folder_ = folder >= 0 ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0) : -1;
    refused_ = folder_ < 0 ? (folder < 0 ? EBADF : errno) : 0;
    file_ = folderPath + QLatin1Char('/') + name;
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
    return make([&content](int to) {
        return writeAll(to, content.constData(), std::size_t(content.size())) ? 0 : errno ? errno : EIO;
    });
}

void FileDraft::takeAfter(const struct stat& like) { after_ = Replaced{like.st_uid, like.st_gid, like.st_mode}; }

int FileDraft::make(const std::function<int(int to)>& fill)
{
    if (refused_)
        return refused_;
    // Every later step works in this folder, whatever its name leads to
    // by then.
    if (!ownName_) {
        folder_ = ::open(QFile::encodeName(QFileInfo(file_).path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0)
            return errno;
        // Another folder put at the name of the one the caller made or
        // found: nothing goes into it.
        if (expectedFolder_ && folderIdentity(folder_) != *expectedFolder_)
            return ESTALE;
    }
    // Qt's settings write the draft by its path: through the descriptor,
    // where the system names descriptors.
    const QString byDescriptor = QStringLiteral("/proc/self/fd/%1").arg(folder_);
    struct stat named;
    folderPath_ = ::stat(QFile::encodeName(byDescriptor).constData(), &named) == 0 &&
                          FolderIdentity{named.st_dev, named.st_ino} == folderIdentity(folder_)
                      ? byDescriptor
                      : QFileInfo(file_).path();
    if (const int error = lookAtReplaced())
        return error;
    errno = 0;
    const int fd = makeName(folder_, QFile::decodeName(fileName_), draftName_);
    if (fd < 0) {
        draftName_.clear();
        return errno ? errno : EIO;
    }
    namePath();
    int error = fill(fd);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

int FileDraft::rename()
{
    QByteArray renamed;
    errno = 0;
    const int fd = makeName(folder_, QFile::decodeName(fileName_), renamed);
    if (fd < 0)
        return errno ? errno : EIO;
    ::close(fd);
    if (::renameat(folder_, draftName_.constData(), folder_, renamed.constData()) != 0) {
        const int error = errno;
        ::unlinkat(folder_, renamed.constData(), 0);
        return error;
    }
    draftName_ = renamed;
    namePath();
    return 0;
}

void FileDraft::namePath() { path_ = folderPath_ + QLatin1Char('/') + QFile::decodeName(draftName_); }

int FileDraft::state(struct stat& status) const
{
    return ::fstatat(folder_, draftName_.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int FileDraft::read(QByteArray& content) const
{
    int fd = ::openat(folder_, draftName_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    return readAllOf(fd, content);
}

int FileDraft::open(int& fd) const
{
    fd = ::openat(folder_, draftName_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (const int error = readableFile(fd)) {
        ::close(fd);
        fd = -1;
        return error;
    }
    return 0;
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
        // A link at a run's own file's name is replaced as nothing would be.
        if (!(ownName_ && S_ISLNK(status.st_mode))) {
            if (!S_ISREG(status.st_mode))
                return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
            replaced_ = Replaced{status.st_uid, status.st_gid, status.st_mode};
            return 0;
        }
    } else if (errno != ENOENT) {
        return errno;
    }
    if (::fstat(folder_, &status) != 0)
        return errno;
    replaced_ = Replaced{status.st_uid, status.st_gid, std::nullopt};
    return 0;
}

int FileDraft::giveOwner(struct stat* placed)
{
    // Opened by its last name (Qt's settings replace a file they write),
    // without following a link put there. One its maker may not read (it
    // replaces a file of mode 0200) keeps what make() gave it: only root
    // gives owners, and root opens any file.
    const int fd = ::openat(folder_, draftName_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != EACCES)
        return errno;
    if (fd < 0)
        return placed && ::fstatat(folder_, draftName_.constData(), placed, AT_SYMLINK_NOFOLLOW) != 0 ? errno : 0;
    int error = takeOwnerOf(fd, after_ ? *after_ : replaced_);
    struct stat own;
    // The clean-up of the runtime folder passes a file of the run's with
    // its sticky bit by.
    if (error == 0 && ownName_ && (::fstat(fd, &own) != 0 || ::fchmod(fd, (own.st_mode & 0777) | S_ISVTX) != 0))
        error = errno;
    if (error == 0 && placed && ::fstat(fd, placed) != 0)
        error = errno;
    ::close(fd);
    return error;
}

int FileDraft::place(struct stat* placed)
{
    if (const int error = giveOwner(placed))
        return error;
    if (::renameat(folder_, draftName_.constData(), folder_, fileName_.constData()) != 0)
        return errno;
    draftName_.clear();
    return 0;
}

int FileDraft::placeBeside(const QString& suffix, QString& named)
{
    if (const int error = giveOwner(nullptr))
        return error;
    const QString fileName = QFile::decodeName(fileName_);
    for (int number = 1;; ++number) {
        const QString name = FileHelpers::numberedFileName(fileName, number, suffix);
        if (name.isEmpty())
            return EEXIST;
        const int error =
            renameWithoutReplacing(draftName_.constData(), QFile::encodeName(name).constData(), folder_);
        if (error == EEXIST)
            continue;
        if (error)
            return error;
        draftName_.clear();
        named = QFileInfo(file_).dir().filePath(name);
        return 0;
    }
}

} // namespace ComponentModel
