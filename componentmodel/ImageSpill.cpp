/*
 * Keeps pictures in one scratch file that is opened on the first put. Each image's raw pixel bytes
 * are written at an offset and read back into a new image of the same size, format and row length.
 * put reuses a dropped room of exactly the picture's byte count where there is one, and otherwise
 * appends at end_. One mutex guards the descriptor, the end offset and the free rooms, and open is
 * only called while it is held.
 */
#include "componentmodel/ImageSpill.h"

#include <QFile>
#include <QtDebug>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ComponentModel {

namespace {

// Whole, or false: a short write or read (pwrite, pread) goes on from
// where it stopped.
template <class Bytes, class Transfer>
bool wholeAt(Transfer transfer, int fd, Bytes* data, qint64 length, qint64 offset)
{
    // Zero bytes moved counts as failure as well: a pread at the file's end returns 0 and would
    // otherwise loop forever.
    while (length > 0) {
        const ssize_t done = transfer(fd, data, size_t(length), off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        length -= done;
        offset += done;
    }
    return true;
}

} // namespace

ImageSpill::ImageSpill(const QString& folder) : folder_(folder) {}

ImageSpill::~ImageSpill()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool ImageSpill::open()
{
    // An earlier attempt decides the answer: an open file, or a failure that is never tried again,
    // so the warning is logged once.
    if (fd_ >= 0 || failed_)
        return fd_ >= 0;
    const QByteArray folder = QFile::encodeName(folder_);
    fd_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without nameless files: a name that lasts a moment.
        QByteArray name = folder + "/lumivista-pictures-XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0)
            ::unlink(name.constData());
    }
    if (fd_ < 0) {
        failed_ = true;
        qWarning().noquote() << "[ImageSpill] no scratch file in" << folder_ << ":" << std::strerror(errno)
                             << "; pictures stay in memory";
    }
    return fd_ >= 0;
}

std::optional<ImageSpill::Place> ImageSpill::put(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    Place place{0, image.size(), image.format(), image.bytesPerLine()};
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open())
        return std::nullopt;
    // Only a room of exactly this size is taken: a freed 4096-byte room never holds a 1000-byte
    // picture, and the file never shrinks.
    const auto room = free_.find(place.bytes());
    const bool reused = room != free_.end();
    place.offset = reused ? room.value() : end_;
    if (!wholeAt(::pwrite, fd_, image.constBits(), place.bytes(), place.offset)) {
        // A full disk refuses every picture alike: said once.
        if (!writeRefused_)
            qWarning().noquote() << "[ImageSpill] a picture could not be written to the scratch file in" << folder_
                                 << ":" << std::strerror(errno) << "; pictures stay in memory";
        writeRefused_ = true;
        return std::nullopt;
    }
    // The room is taken or end_ advanced only after the whole write succeeded, so a failed write
    // leaves a reused room free and end_ where it was.
    if (reused)
        free_.erase(room);
    else
        end_ += place.bytes();
    return place;
}

QImage ImageSpill::get(const Place& place) const
{
    QImage image(place.size, place.format);
    // The bytes were written with the stored row length; a new image whose row length differs
    // would read them misaligned, so none is returned.
    if (image.isNull() || image.bytesPerLine() != place.bytesPerLine)
        return QImage();
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0 || !wholeAt(::pread, fd_, image.bits(), place.bytes(), place.offset))
        return QImage();
    return image;
}

void ImageSpill::drop(const Place& place)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the size and offset are noted; the old bytes stay in the file until a later put of that
    // size writes over them.
    free_.insert(place.bytes(), place.offset);
}

} // namespace ComponentModel
