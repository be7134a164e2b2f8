#include "componentmodel/RunFolder.h"

#include "componentmodel/Descriptors.h"
#include "componentmodel/FileHelpers.h"
#include "componentmodel/FileOwner.h"

#include <QDir>
#include <QFile>
#include <QtDebug>

#include <sys/file.h>
#include <sys/types.h>
#include <dirent.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace ComponentModel {

namespace {

using Identity = std::pair<dev_t, ino_t>;

// What a run writes into its folder as it makes it, and nothing else does.
const char* const markName = ".lumivista-run";
// What the mark holds once the run's end has begun; empty before.
const char endingWord[] = "ending\n";
// The folders of a run's folder lie this deep at most; anything deeper is
// no run's.
const int deepestFolder = 8;

// Whether the folder open at `fd` carries a run's mark of this user's.
bool marked(int fd)
{
    struct stat folder, mark;
    return ::fstat(fd, &folder) == 0 && (folder.st_mode & S_ISVTX) &&
           ::fstatat(fd, markName, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode) &&
           mark.st_uid == ::geteuid();
}

int mark(int fd)
{
    const int made = ::openat(fd, markName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0)
        return errno ? errno : EIO;
    return ::close(made) == 0 ? 0 : errno;
}

// The run's end began: its mark says so.
void sayEnding(int fd)
{
    const int mark = ::openat(fd, markName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (mark < 0)
        return;
    if (::pwrite(mark, endingWord, sizeof endingWord - 1, 0) < 0)
        qWarning("[RunFolder] the run's folder cannot say that its end began: %s", std::strerror(errno));
    ::close(mark);
}

bool saysEnding(int fd)
{
    const int mark = ::openat(fd, markName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    char word[sizeof endingWord] = {};
    const ssize_t read = mark >= 0 ? ::pread(mark, word, sizeof word, 0) : -1;
    closeIfOpen(mark);
    return read == ssize_t(sizeof endingWord - 1) && std::memcmp(word, endingWord, size_t(read)) == 0;
}

// The names in the folder open at `fd` but "." and "..".
std::vector<QByteArray> entriesOf(int fd)
{
    std::vector<QByteArray> names;
    const int own = ::dup(fd);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        closeIfOpen(own);
        return names;
    }
    // The copy shares its place in the folder with `fd`: from the start.
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// Goes through the folder open at `fd`, at `prefix` below the run's
// folder: how many entries `own` does not name (the mark aside, and
// folders that hold only what it names); with `removing`, removes what it
// names and each folder that then stands empty.
int walk(int fd, const QString& prefix, int depth, const RunFolder::OwnFile& own, bool removing)
{
    int foreign = 0;
    for (const QByteArray& name : entriesOf(fd)) {
        if (prefix.isEmpty() && name == markName)
            continue;
        const QString relative = prefix + QFile::decodeName(name);
        struct stat status;
        if (::fstatat(fd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            ++foreign;
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            const int sub = depth < deepestFolder
                                ? ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                : -1;
            const int within = sub >= 0 ? walk(sub, relative + QLatin1Char('/'), depth + 1, own, removing) : 1;
            closeIfOpen(sub);
            if (within > 0 || (removing && ::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0))
                ++foreign;
            continue;
        }
        const bool ours = (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) && own(relative);
        if (!ours || (removing && ::unlinkat(fd, name.constData(), 0) != 0))
            ++foreign;
    }
    return foreign;
}

// The run's folder at `folder`, opened where it carries the mark; -1
// otherwise.
int openMarked(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && marked(fd))
        return fd;
    closeIfOpen(fd);
    return -1;
}

Identity identityOf(int fd)
{
    struct stat status;
    return ::fstat(fd, &status) == 0 ? Identity(status.st_dev, status.st_ino) : Identity();
}

// The folders this process holds, with their descriptors: a look for
// other runs' passes them by (a lock of this process's on another
// descriptor of them would say "held"), and each says so once the
// process's end begins. Never destroyed: a folder held by a static object
// goes after. Guarded by ownMutex, as is endBegun.
std::mutex ownMutex;
bool endBegun = false;
std::vector<std::pair<Identity, int>>& ownFolders()
{
    static auto* folders = new std::vector<std::pair<Identity, int>>;
    return *folders;
}

// The folder open at `fd` is this process's from now on, or no longer.
void own(int fd, bool owned)
{
    const Identity folder = identityOf(fd);
    const std::lock_guard<std::mutex> lock(ownMutex);
    auto& folders = ownFolders();
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                                 [&folder](const std::pair<Identity, int>& held) { return held.first == folder; }),
                  folders.end());
    if (!owned)
        return;
    folders.emplace_back(folder, fd);
    // One made as the process ends (its first went) ends with it.
    if (endBegun)
        sayEnding(fd);
}

bool isOwn(const Identity& folder)
{
    const std::lock_guard<std::mutex> lock(ownMutex);
    const auto& folders = ownFolders();
    return std::any_of(folders.begin(), folders.end(),
                       [&folder](const std::pair<Identity, int>& held) { return held.first == folder; });
}

// Whether $XDG_RUNTIME_DIR was missing as the process started.
std::atomic<bool> runtimeFolderMissing{false};

// $XDG_RUNTIME_DIR where it is a folder of the user's that no one else
// may open; empty where it is not.
QString runtimeFolder()
{
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    struct stat status;
    if (runtimeFolderMissing || folder.isEmpty() || folder[0] != '/' || ::lstat(folder.constData(), &status) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 0777) != 0700 ||
        ::access(folder.constData(), W_OK | X_OK) != 0)
        return QString();
    return QFile::decodeName(folder);
}

} // namespace

QStringList RunFolder::places()
{
    QStringList places;
    const QString runtime = runtimeFolder();
    if (!runtime.isEmpty())
        places << runtime;
    const QString temporary = FileHelpers::temporaryFolder();
    if (!places.contains(temporary))
        places << temporary;
    return places;
}

namespace {

// The folder at `names` in the folder open at `fd`, opened without
// following a link: its descriptor, or -1 with errno set. `making`, a link
// on the way is removed and a missing folder made, and taken only where
// it is still the one made.
int openWithin(int fd, const QStringList& names, bool making)
{
    int folder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    for (const QString& name : names) {
        const QByteArray entry = QFile::encodeName(name);
        struct stat status;
        if (folder >= 0 && making && ::fstatat(folder, entry.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode))
            ::unlinkat(folder, entry.constData(), 0);
        const bool made = folder >= 0 && making && ::mkdirat(folder, entry.constData(), 0700) == 0;
        int next =
            folder >= 0 ? ::openat(folder, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (made && (next >= 0 ? !isFolderAsMade(next) : errno == ELOOP || errno == ENOTDIR)) {
            closeIfOpen(next);
            next = -1;
            errno = ESTALE;
        }
        // Kept by the runtime folder's clean-up, as the run's folder is.
        if (next >= 0 && made)
            ::fchmod(next, S_ISVTX | S_IRWXU);
        const int error = errno;
        closeIfOpen(folder);
        folder = next;
        errno = error;
    }
    return folder;
}

// The names of the path `relative` below a run's folder.
QStringList namesOf(const QString& relative) { return relative.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// A folder is made under this stem and six letters or digits, and given
// its run's name only once locked and marked: a kill in between leaves one
// that removeHalfMade takes away, never an unmarked folder of a run's name.
QString makingStem(const QString& name) { return name + QStringLiteral(".making-"); }
// A half-made folder this old is no start's that is making it.
const int halfMadeSeconds = 10;

// The made folder at `made` given a free name of `name`'s run folders:
// 0 or the errno.
int nameFolder(const QByteArray& made, const QString& place, const QString& name, QByteArray& named)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int tries = 0; tries < 16; ++tries) {
        QString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += QLatin1Char(letters[random() % (sizeof letters - 1)]);
        named = QFile::encodeName(place + QLatin1Char('/') + name + QLatin1Char('-') + suffix);
        const int error = renameWithoutReplacing(made.constData(), named.constData());
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// A new folder of `name` in the first of `places` that takes one, locked:
// its descriptor, or -1 with the system's word on the last place in
// `error`; its path in `path`.
int makeFolder(const QString& name, const QStringList& places, QString& path, int& error)
{
    for (const QString& place : places) {
        QByteArray made = QFile::encodeName(place + QLatin1Char('/') + makingStem(name) + QStringLiteral("XXXXXX"));
        errno = 0;
        if (!::mkdtemp(made.data())) {
            error = errno ? errno : EIO;
            continue;
        }
        const int fd = ::open(made.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Another's folder put at its name in the moment after it was made
        // is no run's: never marked, named nor removed.
        if (fd >= 0 && !isFolderAsMade(fd)) {
            ::close(fd);
            error = ESTALE;
            continue;
        }
        QByteArray named;
        if (fd >= 0 && ::fchmod(fd, S_ISVTX | S_IRWXU) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && mark(fd) == 0) {
            const int naming = nameFolder(made, place, name, named);
            if (naming == 0) {
                path = QFile::decodeName(named);
                return fd;
            }
            ::unlinkat(fd, markName, 0);
            errno = naming;
        }
        error = errno ? errno : EIO;
        closeIfOpen(fd);
        ::rmdir(made.constData());
    }
    return -1;
}

// The folders named as run folders of `name` that a run of this user
// made: folders (no links) of the user's that no one else may open,
// carrying a run's mark, none of this process's. Each with its descriptor, open and unlocked.
std::vector<std::pair<QString, int>> runFolders(const QString& name)
{
    std::vector<std::pair<QString, int>> found;
    const QString stem = name + QLatin1Char('-');
    for (const QString& place : RunFolder::places()) {
        const QDir folder(place);
        for (const QString& entry :
             folder.entryList({stem + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
            if (!FileHelpers::isTemporaryName(entry, stem))
                continue;
            const QString path = folder.filePath(entry);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat status;
            if (fd >= 0 && ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0 &&
                marked(fd) && !isOwn({status.st_dev, status.st_ino})) {
                found.emplace_back(path, fd);
                continue;
            }
            closeIfOpen(fd);
        }
    }
    return found;
}

} // namespace

RunFolder::RunFolder(const QString& name, const QString& place) : name_(name)
{
    fd_ = makeFolder(name_, place.isEmpty() ? places() : QStringList{place}, path_, error_);
    if (fd_ < 0)
        return;
    own(fd_, true);
    // Without the system's names of descriptors, the folder's own path.
    const QString byDescriptor = QStringLiteral("/proc/self/fd/%1").arg(fd_);
    struct stat status;
    handle_ = ::stat(QFile::encodeName(byDescriptor).constData(), &status) == 0 &&
                      Identity(status.st_dev, status.st_ino) == identityOf(fd_)
                  ? byDescriptor
                  : path_;
}

RunFolder::~RunFolder()
{
    if (fd_ < 0)
        return;
    own(fd_, false);
    ::close(fd_);
}

QString RunFolder::path() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

bool RunFolder::intact() const
{
    struct stat made, there;
    return fd_ >= 0 && ::fstat(fd_, &made) == 0 && made.st_nlink > 0 &&
           ::lstat(QFile::encodeName(path()).constData(), &there) == 0 && there.st_dev == made.st_dev &&
           there.st_ino == made.st_ino;
}

bool RunFolder::mend()
{
    const std::lock_guard<std::mutex> lock(mendMutex_);
    if (fd_ < 0 || intact())
        return false;
    QString path;
    int error = 0;
    const int fd = makeFolder(name_, places(), path, error);
    if (fd < 0)
        return false;
    own(fd_, false);
    // The handle's number now names the new folder; the old one's
    // descriptor, and with it its lock, goes.
    const bool moved = ::dup3(fd, fd_, O_CLOEXEC) == fd_;
    ::close(fd);
    own(fd_, true);
    if (!moved)
        return false;
    const std::lock_guard<std::mutex> named(mutex_);
    path_ = path;
    ++made_;
    return true;
}

int RunFolder::made() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return made_;
}

bool RunFolder::remove(const OwnFile& own) { return intact() && removeFolder(path(), own); }

QStringList RunFolder::leftBehind(const QString& name)
{
    std::vector<std::pair<qint64, QString>> left;
    for (const auto& [path, fd] : runFolders(name)) {
        struct stat status;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &status) == 0)
            left.emplace_back(qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec, path);
        ::close(fd);
    }
    std::sort(left.begin(), left.end());
    QStringList oldestFirst;
    for (const auto& folder : left)
        oldestFirst << folder.second;
    return oldestFirst;
}

void RunFolder::removeHalfMade(const QString& name)
{
    const QString stem = makingStem(name);
    for (const QString& place : places()) {
        const QDir folder(place);
        for (const QString& entry :
             folder.entryList({stem + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
            if (!FileHelpers::isTemporaryName(entry, stem))
                continue;
            const QByteArray path = QFile::encodeName(folder.filePath(entry));
            const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat status;
            // The user's, unlocked, long made, and holding no more than a
            // mark: what a start killed while it made it left.
            if (fd >= 0 && ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() &&
                ::time(nullptr) - status.st_mtim.tv_sec > halfMadeSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                const std::vector<QByteArray> entries = entriesOf(fd);
                if (entries.empty() || (entries.size() == 1 && entries.front() == markName &&
                                        ::unlinkat(fd, markName, 0) == 0))
                    ::rmdir(path.constData());
            }
            closeIfOpen(fd);
        }
    }
}

bool RunFolder::othersLive(const QString& name)
{
    bool live = false;
    for (const auto& [path, fd] : runFolders(name)) {
        live = live || (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK);
        ::close(fd);
    }
    return live;
}

bool RunFolder::othersEnding(const QString& name)
{
    bool ending = false;
    for (const auto& [path, fd] : runFolders(name)) {
        ending = ending || (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK && saysEnding(fd));
        ::close(fd);
    }
    return ending;
}

void RunFolder::endBegins()
{
    const std::lock_guard<std::mutex> lock(ownMutex);
    if (endBegun)
        return;
    endBegun = true;
    for (const auto& held : ownFolders())
        sayEnding(held.second);
}

bool RunFolder::holdsOnly(const QString& folder, const OwnFile& own)
{
    const int fd = openMarked(folder);
    const bool only = fd >= 0 && walk(fd, QString(), 0, own, false) == 0;
    closeIfOpen(fd);
    return only;
}

bool RunFolder::removeFolder(const QString& folder, const OwnFile& own)
{
    const int fd = openMarked(folder);
    if (fd < 0)
        return false;
    // The mark goes only with the last of the run's files: a folder that
    // keeps something else keeps it too, and stays the run's.
    const bool emptied = walk(fd, QString(), 0, own, true) == 0 && entriesOf(fd).size() == 1 &&
                         ::unlinkat(fd, markName, 0) == 0;
    ::close(fd);
    return emptied && ::rmdir(QFile::encodeName(folder).constData()) == 0;
}

StorePlace RunFolder::placeOf(const QString& relative) const
{
    QStringList names = namesOf(relative);
    const QString shown = path() + QLatin1Char('/') + names.join(QLatin1Char('/'));
    if (fd_ < 0 || names.isEmpty())
        return StorePlace::refused(shown, fd_ < 0 ? ENOENT : EINVAL);
    const QString last = names.takeLast();
    errno = 0;
    return StorePlace::runsFile(openWithin(fd_, names, true), last, shown);
}

void RunFolder::removeFile(const QString& relative) const
{
    QStringList names = namesOf(relative);
    if (fd_ < 0 || names.isEmpty())
        return;
    const QByteArray last = QFile::encodeName(names.takeLast());
    const int folder = openWithin(fd_, names, false);
    if (folder >= 0)
        ::unlinkat(folder, last.constData(), 0);
    closeIfOpen(folder);
}

void RunFolder::lookAtRuntimeFolder()
{
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    struct stat status;
    runtimeFolderMissing =
        !folder.isEmpty() && ::lstat(folder.constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace ComponentModel
