#include "componentmodel/WritePlace.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace ComponentModel {

namespace {

// The system's own bound on the links one path name may pass through.
const int maxLinks = 40;

// The target of the link at `link`, as written in it; empty with errno set
// where it cannot be read.
QByteArray readLink(const QByteArray& link, off_t size)
{
    std::vector<char> text(std::size_t(size > 0 ? size : 255) + 1);
    for (;;) {
        const ssize_t got = ::readlink(link.constData(), text.data(), text.size());
        if (got < 0)
            return QByteArray();
        if (std::size_t(got) < text.size())
            return QByteArray(text.data(), int(got));
        // Made longer since it was looked at.
        text.resize(text.size() * 2);
    }
}

// Where nothing stands at `file`: whether a file may be made there, and
// whose the folder it would be made in is.
int makeable(const QString& file, uid_t& folderOwner)
{
    struct stat folder;
    const QByteArray name = QFile::encodeName(QFileInfo(file).path());
    if (::stat(name.constData(), &folder) != 0)
        return errno;
    folderOwner = folder.st_uid;
    return S_ISDIR(folder.st_mode) ? 0 : ENOTDIR;
}

// Whether the link owned by `linkOwner` may be followed to what `owner`
// owns: always by its own owner; by root only to its owner's own.
bool followable(std::optional<uid_t> linkOwner, uid_t owner)
{
    const uid_t follower = ::geteuid();
    return !linkOwner || follower != 0 || *linkOwner == follower || *linkOwner == owner;
}

int refusal(mode_t mode)
{
    if (S_ISREG(mode))
        return 0;
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

} // namespace

WritePlace writePlace(const QString& path)
{
    WritePlace place{path};
    QByteArray file = QFile::encodeName(path);
    // The owner of the last link followed.
    std::optional<uid_t> linkOwner;
    const auto refuseForeign = [&](uid_t owner) {
        if (followable(linkOwner, owner))
            return false;
        place.foreignLink = true;
        place.error = EPERM;
        return true;
    };
    for (int links = 0;; ++links) {
        place.file = QFile::decodeName(file);
        struct stat status;
        if (::lstat(file.constData(), &status) != 0) {
            uid_t folderOwner = 0;
            place.error = errno == ENOENT ? makeable(place.file, folderOwner) : errno;
            if (place.error == 0)
                refuseForeign(folderOwner);
            return place;
        }
        if (refuseForeign(status.st_uid))
            return place;
        if (!S_ISLNK(status.st_mode)) {
            place.mode = unsigned(status.st_mode);
            place.error = refusal(status.st_mode);
            return place;
        }
        linkOwner = status.st_uid;
        if (links == 0)
            place.link = true;
        if (links == maxLinks) {
            place.error = ELOOP;
            return place;
        }
        errno = 0;
        const QByteArray target = readLink(file, status.st_size);
        if (target.isEmpty()) {
            place.error = errno ? errno : ENOENT;
            return place;
        }
        // A relative target is taken from the link's folder, as the system
        // takes it: the folder's name is kept as written, its own links and
        // ".." resolved by the system.
        if (target.startsWith('/')) {
            file = target;
        } else {
            const int slash = file.lastIndexOf('/');
            file = slash < 0 ? target : file.left(slash + 1) + target;
        }
    }
}

} // namespace ComponentModel
