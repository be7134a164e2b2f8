#include "componentmodel/FileStore.h"

#include "componentmodel/Descriptors.h"
#include "componentmodel/FileDraft.h"
#include "componentmodel/FileOwner.h"
#include "componentmodel/WritePlace.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ComponentModel {

StorePlace StorePlace::usersFile(const QString& path, bool makeFolder)
{
    StorePlace place;
    place.path_ = path;
    place.makeFolder_ = makeFolder;
    return place;
}

StorePlace StorePlace::usersFile(const QString& path, const FolderIdentity& folder)
{
    StorePlace place = usersFile(path, false);
    place.madeFolder_ = folder;
    return place;
}

StorePlace StorePlace::runsFile(int folder, const QString& name, const QString& shown)
{
    StorePlace place;
    place.path_ = shown;
    place.name_ = name;
    place.folder_ = std::shared_ptr<const int>(new int(folder), [](const int* fd) {
        if (*fd >= 0)
            ::close(*fd);
        delete fd;
    });
    if (folder < 0)
        place.error_ = errno ? errno : EIO;
    return place;
}

StorePlace StorePlace::refused(const QString& shown, int error)
{
    StorePlace place;
    place.path_ = shown;
    place.error_ = error;
    return place;
}

namespace {

StoreResult failed(int error)
{
    StoreResult result;
    result.error = error ? error : EIO;
    return result;
}

} // namespace

// The pieces written into the draft open at `to`, in writes of a
// buffer's size: 0 or the errno.
int writePieces(int to, const Pieces& pieces)
{
    const std::size_t bufferBytes = 1 << 16;
    std::string buffer;
    buffer.reserve(bufferBytes);
    int error = 0;
    const auto flush = [&] {
        if (!writeAll(to, buffer.data(), buffer.size()))
            error = errno ? errno : EIO;
        buffer.clear();
        return error == 0;
    };
    pieces([&](QByteArrayView piece) {
        buffer.append(piece.data(), std::size_t(piece.size()));
        return buffer.size() < bufferBytes || flush();
    });
    if (error == 0)
        flush();
    return error;
}

// Whether the draft holds exactly the pieces, read back a buffer at a
// time: 0, ENOSPC where it holds other bytes, or why it could not be read.
int holdsPieces(const FileDraft& draft, const Pieces& pieces)
{
    int fd = -1;
    if (const int error = draft.open(fd))
        return error;
    std::vector<char> read(1 << 16);
    std::size_t at = 0, held = 0;
    int error = 0;
    // The next bytes of the draft, once those held are compared: false at
    // its end, or where it could not be read (with the errno).
    const auto readMore = [&] {
        ssize_t got;
        do
            got = ::read(fd, read.data(), read.size());
        while (got < 0 && errno == EINTR);
        at = 0;
        held = got > 0 ? std::size_t(got) : 0;
        if (got < 0)
            error = errno;
        return got > 0;
    };
    pieces([&](QByteArrayView piece) {
        while (!piece.isEmpty()) {
            if (at == held && !readMore()) {
                // The draft ended early.
                error = error ? error : ENOSPC;
                return false;
            }
            const std::size_t same = std::min(std::size_t(piece.size()), held - at);
            if (std::memcmp(piece.data(), read.data() + at, same) != 0) {
                error = ENOSPC;
                return false;
            }
            at += same;
            piece = piece.sliced(qsizetype(same));
        }
        return true;
    });
    // Nothing beyond the last piece: the draft's end comes next.
    if (error == 0 && (at < held || readMore()))
        error = ENOSPC;
    ::close(fd);
    return error;
}

StoreResult storeFile(const StorePlace& place, const StoreContent& content, const AboutToPlace& aboutToPlace)
{
    if (place.error())
        return failed(place.error());
    // 1. The folder, checked as the draft opens it to be the one made or
    // found here.
    std::optional<FileDraft> draft;
    if (place.isRunsFile()) {
        draft.emplace(place.folder(), place.name(), QFileInfo(place.path()).path());
    } else {
        std::optional<FolderIdentity> folder = place.madeFolder();
        errno = 0;
        const QString folderPath = QFileInfo(place.path()).path();
        struct stat found;
        if (place.makesFolder() && !makeFolders(folderPath, &folder.emplace()))
            return failed(errno);
        if (!folder && !place.makesFolder() && ::stat(QFile::encodeName(folderPath).constData(), &found) == 0)
            folder = FolderIdentity{found.st_dev, found.st_ino};
        // Behind a link the file lies in another folder, found as it is.
        if (QFileInfo(writePlace(place.path()).file).path() != folderPath)
            folder.reset();
        draft.emplace(place.path(), folder);
    }
    StoreResult result;
    if (content.keepOriginal)
        if (const int error = content.keepOriginal(result.damagedCopy))
            return failed(error);
    // 2. Written, changed, read back.
    if (content.pieces) {
        if (const int error = draft->make([&](int to) { return writePieces(to, content.pieces); }))
            return failed(error);
        if (const int error = holdsPieces(*draft, content.pieces))
            return failed(error);
    } else if (const int error = draft->make(content.bytes)) {
        return failed(error);
    }
    if (content.change) {
        if (const int error = content.change(draft->path()))
            return failed(error);
        // Read back under a name Qt's settings have not seen: they would
        // answer from what they made.
        if (const int error = draft->rename())
            return failed(error);
    }
    if (!content.pieces) {
        if (const int error = draft->read(result.content))
            return failed(error);
        if (content.whole ? !content.whole(result.content, draft->path()) : result.content != content.bytes)
            return failed(ENOSPC);
    }
    // 3. Noted before it is placed; the rename keeps this state.
    struct stat about;
    if (const int error = draft->state(about))
        return failed(error);
    if (aboutToPlace)
        aboutToPlace(result.content, about);
    // 4. and 5.
    if (const int error = draft->place(&result.state))
        return failed(error);
    result.placed = true;
    return result;
}

namespace {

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
// `original` where given, else of the file at the path.
QString keepCopy(const QString& path, const struct stat* original, const std::function<int(int to)>& fill)
{
    // Drafted beside the file the links end at, which is what was damaged
    // (root copies no file of its own through a user's link), and named
    // only once whole: a kill on the way leaves no copy that looks kept.
    FileDraft draft(path);
    if (original)
        draft.takeAfter(*original);
    QString copy;
    int error = draft.make(fill);
    if (error == 0)
        error = draft.placeBeside(QStringLiteral(".damaged"), copy);
    if (error == 0)
        return copy;
    errno = error;
    return QString();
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
    // The owner and permissions are those of the file as it stands.
    return keepCopy(path, nullptr, [&read](int to) {
        return writeAll(to, read.constData(), std::size_t(read.size())) ? 0 : errno ? errno : EIO;
    });
}

} // namespace ComponentModel
