#include "componentmodel/ImageProvider.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <thread>
#include <vector>

using ComponentModel::ImageProvider;

namespace {

// Id i's picture is in colour i: a request answered with another id's
// pixels (a spilled picture's room taken meanwhile) shows.
QImage pictureOf(int id)
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(id * 40, 255, 255));
    return picture;
}

void askWhileStoring(ImageProvider& store)
{
    const bool images = store.imageType() == QQuickImageProvider::Image;
    store.setImage(QStringLiteral("0"), pictureOf(0));
    std::atomic<bool> stop{false};
    std::atomic<int> served{0}, wrong{0};
    std::vector<std::thread> loaders;
    for (int t = 0; t < 3; ++t) {
        loaders.emplace_back([&] {
            while (!stop.load()) {
                QSize size;
                const int id = served.load() % 8;
                const QString name = QString::number(id);
                const QImage got = images ? store.requestImage(name, &size, QSize())
                                          : store.requestPixmap(name, &size, QSize()).toImage();
                if (got.isNull())
                    continue;
                if (size != QSize(16, 16) || got.pixel(8, 8) != pictureOf(id).pixel(8, 8))
                    wrong.fetch_add(1);
                served.fetch_add(1);
            }
        });
    }
    for (int round = 0; round < 2000 || (served.load() < 200 && round < 1000000); ++round)
        store.setImage(QString::number(round % 8), pictureOf(round % 8));
    stop = true;
    for (auto& loader : loaders)
        loader.join();
    EXPECT_GE(served.load(), 200);
    EXPECT_EQ(0, wrong.load());
}

} // namespace

// Qt Quick's loader threads ask for pictures while the GUI thread stores new
// ones under the same ids: pixmaps, and images of which most wait on disk.
TEST(ImageProviderThreads, RequestsFromLoaderThreadsMeetStoresSafely)
{
    kestrel::test::TempDir folder;
    ImageProvider pixmaps, images(16 * 16 * 4 * 2, QString::fromStdString(folder.path()));
    askWhileStoring(pixmaps);
    askWhileStoring(images);
}
