/*
 * Checks ImageProvider, a store of pictures kept under string ids and served to QML, and
 * ProxyImageProvider, which hands requests on to a store it does not own. Each picture is filled
 * with one colour, so the pixel that comes back shows which stored picture a request was answered
 * with. A request's size asks for scaling, while the size pointer reports the stored size, or 0x0
 * for an unknown id. A store made with no arguments serves pixmaps; one made with a byte budget
 * and a folder serves images and keeps those past the budget in a scratch file in that folder.
 */
#include "componentmodel/ImageProvider.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QUrl>

using namespace ComponentModel;

namespace {

// A picture of a single colour, so any one pixel tells which stored picture was returned.
QPixmap filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return QPixmap::fromImage(image);
}

// The middle pixel: (2,2) for the 4x4 pictures and (4,3) for the 8x6 one.
QRgb centre(const QPixmap& pixmap)
{
    return pixmap.toImage().pixel(pixmap.width() / 2, pixmap.height() / 2);
}

} // namespace

TEST(ImageProvider, UnknownIdGivesNullPixmapOfSizeZero)
{
    ImageProvider store;
    // Starting at 9x9 shows that an unknown id writes 0x0 into size rather than leaving it
    // unchanged.
    QSize size(9, 9);
    EXPECT_TRUE(store.requestPixmap(QStringLiteral("none"), &size, QSize(10, 10)).isNull());
    EXPECT_EQ(size, QSize(0, 0));
    EXPECT_EQ(store.imageType(), QQmlImageProviderBase::Pixmap);
}

TEST(ImageProvider, ScalesToExactlyTheRequestedSizeAndReportsTheStoredSize)
{
    ImageProvider store;
    store.setPixmap(QStringLiteral("p"), filled(400, 300, Qt::red));
    QSize size;
    // A 400x300 picture asked for at 100x100 comes back exactly 100x100, with its aspect not kept,
    // while size reports the stored 400x300.
    const QPixmap scaled = store.requestPixmap(QStringLiteral("p"), &size, QSize(100, 100));
    EXPECT_EQ(scaled.size(), QSize(100, 100));
    EXPECT_EQ(size, QSize(400, 300));
    // A requested size with a zero or negative side, or an invalid one, asks for no scaling, so
    // the stored 400x300 comes back.
    for (const QSize requested : {QSize(0, 100), QSize(100, -1), QSize()})
        EXPECT_EQ(store.requestPixmap(QStringLiteral("p"), nullptr, requested).size(), QSize(400, 300));
    // The stored picture is not changed by a scaled request.
    EXPECT_EQ(store.requestPixmap(QStringLiteral("p"), nullptr, QSize()).size(), QSize(400, 300));
}

TEST(ImageProvider, SecondPixmapUnderAnIdReplacesTheFirst)
{
    ImageProvider store;
    store.setPixmap(QStringLiteral("p"), filled(4, 4, Qt::red));
    store.setPixmap(QStringLiteral("p"), filled(4, 4, Qt::blue));
    EXPECT_EQ(centre(store.requestPixmap(QStringLiteral("p"), nullptr, QSize())), QColor(Qt::blue).rgb());
}

TEST(ProxyImageProvider, EngineOwnsProxiesWhileTheStoreOutlivesEveryView)
{
    ImageProvider store;
    store.setPixmap(QStringLiteral("banner"), filled(8, 6, Qt::green));
    // Each pass makes and destroys an engine, which takes ownership of the proxy it is given; the
    // store must still serve after both engines are gone.
    for (int view = 0; view < 2; ++view) {
        QQmlEngine engine;
        auto* proxy = new ProxyImageProvider(&store);
        EXPECT_EQ(proxy->imageType(), QQmlImageProviderBase::Pixmap);
        engine.addImageProvider(QStringLiteral("banners"), proxy);
        QSize size;
        EXPECT_EQ(centre(proxy->requestPixmap(QStringLiteral("banner"), &size, QSize())),
                  QColor(Qt::green).rgb());
        EXPECT_EQ(size, QSize(8, 6));
    }
    EXPECT_EQ(store.requestPixmap(QStringLiteral("banner"), nullptr, QSize()).size(), QSize(8, 6));
}

TEST(ProxyImageProvider, ServesNothingOnceTheStoreIsGone)
{
    // The store is on the heap so it can be deleted while the proxy still holds its address; both
    // kinds of request must then give null.
    auto* store = new ImageProvider;
    store->setPixmap(QStringLiteral("p"), filled(2, 2, Qt::red));
    ProxyImageProvider proxy(store);
    delete store;
    QSize size;
    EXPECT_TRUE(proxy.requestPixmap(QStringLiteral("p"), &size, QSize()).isNull());
    EXPECT_TRUE(proxy.requestImage(QStringLiteral("p"), &size, QSize()).isNull());
}

TEST(ProxyImageProvider, FindsIdsThatTheUrlPercentEncoded)
{
    ImageProvider store;
    // An id with braces, which turns up percent-encoded once it is made part of a URL.
    const QString id = QStringLiteral("{0b5e6f3c-2a4d-4c1e-9f7a-1d2e3f4a5b6c}");
    store.setPixmap(id, filled(3, 2, Qt::red));
    ProxyImageProvider proxy(&store);
    // What QML passes for "image://photos/" + id.
    const QString asInUrl = QUrl(QStringLiteral("image://photos/") + id)
                                .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                                .mid(1);
    // asInUrl is the URL's path in its encoded form, with the leading '/' cut off by mid(1); the
    // proxy must find the 3x2 picture under both that form and the plain id.
    EXPECT_EQ(proxy.requestPixmap(asInUrl, nullptr, QSize()).size(), QSize(3, 2));
    EXPECT_EQ(proxy.requestPixmap(id, nullptr, QSize()).size(), QSize(3, 2));
}

namespace {

QImage picture(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

} // namespace

// A store of thousands of thumbnails holds a budget of them in memory and
// the rest on disk: each comes back exactly as stored, however many there
// are, a new picture under an id replaces the old, a null one removes it,
// and the scratch file leaves no name behind.
TEST(ImageProvider, ImagesBeyondTheBudgetComeBackFromDiskAsStored)
{
    kestrel::test::TempDir folder;
    const QString spillFolder = QString::fromStdString(folder.path());
    // The budget of 3*180*135*4 = 291,600 bytes holds three 180x135 RGB32 pictures of 97,200 bytes
    // each, so most of the forty must go to the spill folder.
    ImageProvider store(3 * 180 * 135 * 4, spillFolder);
    EXPECT_EQ(store.imageType(), QQmlImageProviderBase::Image);
    QList<QImage> stored;
    for (int i = 0; i < 40; ++i) {
        // Landscape and portrait, two formats, each its own colour.
        const QColor colour = QColor::fromHsv(i * 9, 200, 100 + i);
        // Every fifth picture (i = 4, 9, ..., 39) is a 135x180 RGB888 portrait, so a picture read
        // back from disk must keep its shape and its format.
        stored << (i % 5 == 4 ? picture(135, 180, colour, QImage::Format_RGB888) : picture(180, 135, colour));
        store.setImage(QString::number(i), stored.last());
    }
    EXPECT_LE(store.bytesInMemory(), 3 * 180 * 135 * 4);
    // Id 7 is replaced after it may already have been spilled; stored[7] is updated in the same
    // statement so that the loop below expects yellow.
    store.setImage(QStringLiteral("7"), stored[7] = picture(180, 135, Qt::yellow));
    // A null image removes id 8, which is then served as a null image with size 0x0.
    store.setImage(QStringLiteral("8"), QImage());
    for (int i = 0; i < 40; ++i) {
        QSize size;
        const QImage back = store.requestImage(QString::number(i), &size, QSize());
        if (i == 8) {
            EXPECT_TRUE(back.isNull());
            EXPECT_EQ(size, QSize(0, 0));
            continue;
        }
        EXPECT_EQ(back, stored[i]) << i;
        EXPECT_EQ(size, stored[i].size()) << i;
    }
    // A pixmap request on a store that serves images still scales, here to 18x13.
    EXPECT_EQ(store.requestPixmap(QStringLiteral("3"), nullptr, QSize(18, 13)).size(), QSize(18, 13));
    // Once all of this is done, the spill folder holds no entry at all, not even a hidden one.
    EXPECT_TRUE(QDir(spillFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Where no scratch file can be made, the pictures stay in memory and are
// all served.
TEST(ImageProvider, WithoutAScratchFileEveryImageStaysInMemory)
{
    kestrel::test::TempDir folder;
    // With a budget of 1 byte every picture is past it, and because the folder "missing" does not
    // exist no scratch file can be made.
    ImageProvider store(1, QString::fromStdString(folder.file("missing")));
    for (int i = 0; i < 5; ++i)
        store.setImage(QString::number(i), picture(4, 3, QColor::fromHsv(i * 50, 255, 255)));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(store.requestImage(QString::number(i), nullptr, QSize()).pixel(1, 1),
                  QColor::fromHsv(i * 50, 255, 255).rgb())
            << i;
}
