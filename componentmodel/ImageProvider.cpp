#include "componentmodel/ImageProvider.h"

#include <QMutexLocker>
#include <QUrl>

namespace ComponentModel {

namespace {

template <class Picture>
Picture fitted(const Picture& picture, QSize* size, const QSize& requestedSize)
{
    if (size)
        *size = picture.isNull() ? QSize(0, 0) : picture.size();
    if (picture.width() > 0 && picture.height() > 0 && requestedSize.width() > 0 && requestedSize.height() > 0)
        return picture.scaled(requestedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

} // namespace

ImageProvider::ImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

ImageProvider::ImageProvider(qint64 memoryBudget, const QString& spillFolder)
    : QQuickImageProvider(QQuickImageProvider::Image), memoryBudget_(memoryBudget)
{
    spill_.emplace(spillFolder);
}

void ImageProvider::setPixmap(const QString& id, const QPixmap& pixmap)
{
    if (imageType() == QQuickImageProvider::Image) {
        setImage(id, pixmap.toImage());
        return;
    }
    QMutexLocker lock(&mutex_);
    pixmaps_.insert(id, pixmap);
}

void ImageProvider::setImage(const QString& id, const QImage& image)
{
    if (imageType() == QQuickImageProvider::Pixmap) {
        setPixmap(id, QPixmap::fromImage(image));
        return;
    }
    QMutexLocker lock(&mutex_);
    forget(id);
    if (image.isNull())
        return;
    const quint64 use = ++uses_;
    images_.insert(id, {image, std::nullopt, use});
    inMemory_.emplace(use, id);
    memoryBytes_ += image.sizeInBytes();
    keepWithinBudget();
}

void ImageProvider::forget(const QString& id)
{
    const auto held = images_.constFind(id);
    if (held == images_.cend())
        return;
    if (held->spilled) {
        spill_->drop(*held->spilled);
    } else {
        inMemory_.erase(held->lastUse);
        memoryBytes_ -= held->image.sizeInBytes();
    }
    images_.erase(held);
}

void ImageProvider::keepWithinBudget()
{
    while (memoryBytes_ > memoryBudget_ && !inMemory_.empty()) {
        const auto oldest = inMemory_.begin();
        Held& held = images_[oldest->second];
        held.spilled = spill_->put(held.image);
        // A scratch file that takes nothing: the pictures stay in memory.
        if (!held.spilled)
            return;
        memoryBytes_ -= held.image.sizeInBytes();
        held.image = QImage();
        inMemory_.erase(oldest);
    }
}

QImage ImageProvider::storedImage(const QString& id)
{
    QMutexLocker lock(&mutex_);
    const auto held = images_.find(id);
    if (held == images_.end())
        return QImage();
    if (held->spilled) {
        // Read under the lock: a store meanwhile could give its room to
        // another picture.
        return spill_->get(*held->spilled);
    }
    // Asked for: the last to go.
    inMemory_.erase(held->lastUse);
    held->lastUse = ++uses_;
    inMemory_.emplace(held->lastUse, id);
    // A copy of its own for the asking thread: the held pixels are written
    // to disk and freed here later, under this lock, never while another
    // thread shares them.
    return held->image.copy();
}

qint64 ImageProvider::bytesInMemory()
{
    QMutexLocker lock(&mutex_);
    return memoryBytes_;
}

QImage ImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    if (imageType() == QQuickImageProvider::Pixmap)
        return fitted(requestPixmap(id, nullptr, QSize()).toImage(), size, requestedSize);
    return fitted(storedImage(id), size, requestedSize);
}

QPixmap ImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    if (imageType() == QQuickImageProvider::Image)
        return fitted(QPixmap::fromImage(storedImage(id)), size, requestedSize);
    QPixmap pixmap;
    {
        QMutexLocker lock(&mutex_);
        pixmap = pixmaps_.value(id);
    }
    return fitted(pixmap, size, requestedSize);
}

ProxyImageProvider::ProxyImageProvider(QQuickImageProvider* provider)
    : QQuickImageProvider(provider ? provider->imageType() : QQuickImageProvider::Pixmap), provider_(provider)
{
}

namespace {

// QML hands over the id as it stands in the URL, where characters such as
// the braces of a UUID are percent-encoded; the store keeps it as set.
QString storedId(const QString& urlId)
{
    return urlId.contains(QLatin1Char('%')) ? QUrl::fromPercentEncoding(urlId.toUtf8()) : urlId;
}

} // namespace

QImage ProxyImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    return provider_ ? provider_->requestImage(storedId(id), size, requestedSize) : QImage();
}

QPixmap ProxyImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    return provider_ ? provider_->requestPixmap(storedId(id), size, requestedSize) : QPixmap();
}

} // namespace ComponentModel
