#include "componentmodel/FileOwner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ComponentModel {

namespace {

// Makes the folder `path` in a folder that stands, owned as that folder;
// which folder it made goes to `made` (none where another made it first).
bool makeFolder(const QString& path, FolderIdentity& made)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat parent;
    if (::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &parent) != 0)
        return false;
    if (::mkdir(name.constData(), 0777) != 0)
        return errno == EEXIST;
    // Opened without following a link: what stands there now is given
    // away, and taken as made, only where it is the folder just made.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link, or no folder, where it was made a moment ago.
        if (errno == ELOOP || errno == ENOTDIR)
            errno = ESTALE;
        return false;
    }
    const bool asMade = isFolderAsMade(fd);
    if (asMade) {
        takeOwner(fd, parent.st_uid, parent.st_gid);
        made = folderIdentity(fd);
    }
    ::close(fd);
    if (!asMade)
        errno = ESTALE;
    return asMade;
}

bool isFolder(const QString& path, FolderIdentity* identity)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (identity)
        *identity = {status.st_dev, status.st_ino};
    return true;
}

} // namespace

void takeOwner(int fd, uid_t owner, gid_t group)
{
    struct stat status;
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() ||
        (!S_ISDIR(status.st_mode) && status.st_nlink != 1) || (status.st_uid == owner && status.st_gid == group))
        return;
    // A run as the user may give its file a group it is in, never another
    // owner.
    if (::fchown(fd, owner, group) != 0 && ::fchown(fd, uid_t(-1), group) != 0)
        return; // kept as the system gave it
}

FolderIdentity folderIdentity(int fd)
{
    struct stat status;
    return ::fstat(fd, &status) == 0 ? FolderIdentity{status.st_dev, status.st_ino} : FolderIdentity{};
}

bool isFolderAsMade(int fd)
{
    struct stat status;
    // Not by its owner: a share may give a new folder another.
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    const int own = ::dup(fd);
    DIR* folder = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!folder) {
        if (own >= 0)
            ::close(own);
        return false;
    }
    ::rewinddir(folder);
    bool empty = true;
    while (const dirent* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            empty = false;
    ::closedir(folder);
    return empty;
}

bool makeFolders(const QString& path, FolderIdentity* standing)
{
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    errno = 0;
    if (isFolder(folder, standing))
        return true;
    if (errno != ENOENT)
        return false;
    const QString above = QFileInfo(folder).path();
    if (above == folder || !makeFolders(above))
        return false;
    FolderIdentity made, now;
    if (!makeFolder(folder, made) || !isFolder(folder, &now))
        return false;
    // Replaced since it was looked at as made.
    if (made != FolderIdentity{} && now != made) {
        errno = ESTALE;
        return false;
    }
    if (standing)
        *standing = now;
    return true;
}

} // namespace ComponentModel
