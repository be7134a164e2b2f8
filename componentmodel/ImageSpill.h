#pragma once
// Pictures kept out of memory: a nameless scratch file of the process's own
// in the temporary folder (opened with O_TMPFILE, or made and unlinked at
// once where the file system has no such files), which nobody else can
// open and which goes with the process however it ends. A picture put
// there is read back whole; the room of one dropped is taken again by the
// next of its size.
//
// Any thread. Throws nothing: a file that cannot be made or written (a
// full or read-only disk) puts nothing, and the caller keeps the picture;
// the log says so once.

#include <QImage>
#include <QMultiMap>
#include <QSize>
#include <QString>

#include <mutex>
#include <optional>

namespace ComponentModel {

class ImageSpill {
public:
    // Where a picture lies in the file.
    struct Place {
        qint64 offset = 0;
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        qsizetype bytesPerLine = 0;
        qint64 bytes() const { return qint64(bytesPerLine) * size.height(); }
    };

    // The file is made with the first put, in `folder`.
    explicit ImageSpill(const QString& folder);
    ~ImageSpill();
    ImageSpill(const ImageSpill&) = delete;
    ImageSpill& operator=(const ImageSpill&) = delete;

    // Where the picture went; none when it could not be written.
    std::optional<Place> put(const QImage& image);
    // The picture at `place`; null when it cannot be read back.
    QImage get(const Place& place) const;
    // The room at `place` may be taken by a later picture.
    void drop(const Place& place);

private:
    bool open();

    const QString folder_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    bool failed_ = false;
    bool writeRefused_ = false;
    qint64 end_ = 0;
    // Free room by its size in bytes.
    QMultiMap<qint64, qint64> free_;
};

} // namespace ComponentModel
