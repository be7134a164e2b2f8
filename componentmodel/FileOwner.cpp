#include "componentmodel/FileOwner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ComponentModel {

namespace {

// Makes the folder `path` in a folder that stands, owned as that folder.
bool makeFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat parent;
    if (::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &parent) != 0)
        return false;
    if (::mkdir(name.constData(), 0777) != 0)
        return errno == EEXIST;
    // Opened without following a link: what stands there now is given
    // away only where it is the folder just made.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        takeOwner(fd, parent.st_uid, parent.st_gid);
        ::close(fd);
    }
    return true;
}

bool isFolder(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
        return true;
    errno = ENOTDIR;
    return false;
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

bool makeFolders(const QString& path)
{
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    errno = 0;
    if (isFolder(folder))
        return true;
    if (errno != ENOENT)
        return false;
    const QString above = QFileInfo(folder).path();
    if (above == folder || !makeFolders(above))
        return false;
    return makeFolder(folder) && isFolder(folder);
}

} // namespace ComponentModel
