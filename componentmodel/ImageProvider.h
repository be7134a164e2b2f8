#pragma once
// Pictures served to QML by id through "image://<provider name>/<id>" (slide
// thumbnails, the frame being encoded, the advertisement banner). The view
// models fill the store on the GUI thread; Qt Quick may ask for pictures
// from its loader thread, so the store is locked.
//
// A store of pixmaps holds them all in memory; entries are added or
// replaced, never removed. A store of images (for thousands of thumbnails)
// holds at most its memory budget of them in memory: beyond it, those
// stored or asked for least recently wait in a scratch file (ImageSpill.h)
// and are read back when asked for, on Qt Quick's loader thread where the
// view asks asynchronously. A null image removes its id.
// The engine owns every provider added to it; a view is therefore given a
// ProxyImageProvider over the store, and the store outlives each view. The
// proxy watches the provider it wraps and serves nothing once it is gone;
// it takes ids as QML gives them, percent-encoded as in the URL
// ("%7B...%7D" for a UUID's braces), and asks the store for the decoded id.

#include "componentmodel/ImageSpill.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QPixmap>
#include <QPointer>
#include <QQuickImageProvider>
#include <QString>

#include <map>
#include <optional>

namespace ComponentModel {

class ImageProvider : public QQuickImageProvider {
    Q_OBJECT
public:
    // Pixmaps, all in memory.
    ImageProvider();
    // Images, at most `memoryBudget` bytes of them in memory, the rest in a
    // scratch file in `spillFolder`.
    ImageProvider(qint64 memoryBudget, const QString& spillFolder);

    void setPixmap(const QString& id, const QPixmap& pixmap);
    void setImage(const QString& id, const QImage& image);

    // The stored picture (null for an unknown id), scaled to exactly
    // requestedSize when both it and the picture have positive sides; *size
    // gets the stored size.
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    // The bytes of the images held in memory.
    qint64 bytesInMemory();

private:
    struct Held {
        QImage image;                           // null while spilled
        std::optional<ImageSpill::Place> spilled;
        quint64 lastUse = 0;
    };
    QImage storedImage(const QString& id);
    // Spills the least recently used images until the budget holds.
    void keepWithinBudget();
    void forget(const QString& id);

    QMutex mutex_;
    QMap<QString, QPixmap> pixmaps_;
    const qint64 memoryBudget_ = 0;
    std::optional<ImageSpill> spill_;
    QHash<QString, Held> images_;
    // The images in memory by their last use, oldest first.
    std::map<quint64, QString> inMemory_;
    qint64 memoryBytes_ = 0;
    quint64 uses_ = 0;
};

class ProxyImageProvider : public QQuickImageProvider {
    Q_OBJECT
public:
    // Does not own `provider`; takes its image type now.
    explicit ProxyImageProvider(QQuickImageProvider* provider);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    QPointer<QQuickImageProvider> provider_;
};

} // namespace ComponentModel
