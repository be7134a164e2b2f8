// A stored storyboard whose photos are on a disk that is not plugged in:
// restores it through the storyboard view model offscreen, at an eighth, a
// quarter, half and all of `slides`, and prints for each
//   start  the constructor's own time (the window waits for it)
//   ready  the time from the start until every slide is in place
//   stall  the longest time the GUI thread's event loop did not run
//
//   lumivista_storyboard_restore_bench [slides]
//
// Each slide stores the properties text the engine writes for a photo
// (about 1.4 kB), so 10000 slides make a file of about 20 MB.
//
// Default 10000 slides, the most a storyboard holds. Time should double
// with the count; targets on 2 cores: start within 1 s and ready within
// 10 s at 10000, no stall over 50 ms.

#include "viewmodel/StoryboardFile.h"
#include "viewmodel/StoryboardViewModel.h"

#include "NumberArguments.h"
#include "QuietStdout.h"

#include "componentmodel/ImageProvider.h"
#include "image/DTPhotoDescText.h"
#include "slideshow2/DTGilSlideshow.h"
#include "slideshow2/DTSlideProperties.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

struct Restored {
    double start_s = 0;
    double ready_s = -1;
    double stall_ms = 0;
};

// What the engine stores for a photo with a motion chosen.
QString properties_text(const std::string& path) {
    kestrel::slideshow2::slide_properties_t properties;
    properties.ken_burns = kestrel::slideshow2::ken_burns_desc_to_xml({"ls_center_out", "pt_bt_out_1"});
    properties.photo_properties = kestrel::image::photo_desc_to_xml({path, {}});
    return QString::fromStdString(kestrel::slideshow2::slide_properties_to_xml(properties));
}

bool store_gone_photos(const QString& work, int slides) {
    QList<ViewModel::StoryboardEntry> entries;
    entries.reserve(slides);
    for (int i = 0; i < slides; ++i) {
        const QString path = QStringLiteral("%1/unplugged/DCIM/photo-%2.jpg").arg(work).arg(i, 5, 10, QLatin1Char('0'));
        entries.append({path, properties_text(path.toStdString())});
    }
    const QString path = QStringLiteral("%1/storyboard-%2.xml").arg(work).arg(slides);
    QFile file(path);
    const QByteArray xml = ViewModel::StoryboardFile::toXml(entries);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return false;
    QSettings().setValue(QStringLiteral("Storyboard/slides"), path);
    return true;
}

Restored restore() {
    Restored figures;
    // The loop's pulse: a timer due every millisecond; the longest gap
    // between two of its runs is the longest the loop was held up.
    QElapsedTimer pulse;
    qint64 last = 0, stall = 0;
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    meter.setInterval(1);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        const qint64 now = pulse.nsecsElapsed();
        stall = std::max(stall, now - last);
        last = now;
    });

    QElapsedTimer clock;
    clock.start();
    auto storyboard = std::make_unique<ViewModel::StoryboardViewModel>(kestrel::slideshow2::create_gil_slideshow(),
                                                                       QSharedPointer<ComponentModel::ImageProvider>::create());
    figures.start_s = clock.nsecsElapsed() / 1e9;
    QEventLoop loop;
    const auto ready = [&] {
        if (figures.ready_s < 0 && !storyboard->loading() && !storyboard->looking()) {
            figures.ready_s = clock.nsecsElapsed() / 1e9;
            loop.quit();
        }
    };
    QObject::connect(storyboard.get(), &ViewModel::StoryboardViewModel::loadingChanged, ready);
    QTimer::singleShot(0, ready);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    pulse.start();
    meter.start();
    loop.exec();
    meter.stop();
    figures.stall_ms = stall / 1e6;
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const command_line::arguments line(
        argc, argv,
        {"lumivista_storyboard_restore_bench", "[slides]",
         "Restores a stored storyboard whose photos are on a disk that is not plugged in, through the\n"
         "storyboard view model offscreen, at an eighth, a quarter, half and all of `slides`, and prints\n"
         "for each the constructor's time, the time until every slide is in place and the longest stall\n"
         "of the GUI thread's event loop.\n"
         "  slides    stored slides, 8 to 10000 (default 10000)\n",
         0, 1});
    if (line.ended())
        return line.exit_status();
    const std::optional<int> slides_given = bench::whole_number(line, 0, "slides", 10000, 8, 10000);
    if (!slides_given)
        return command_line::exit_usage;

    QTemporaryDir work;
    if (!work.isValid())
        return 2;
    // The storyboard saves where the user's would be: keep it in here.
    qputenv("XDG_CONFIG_HOME", (work.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (work.path() + QStringLiteral("/data")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("lumivista-bench"));
    QApplication::setApplicationName(QStringLiteral("lumivista-bench"));
    // The log line of each photo away would time the terminal.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    bool all_ready = true;
    std::printf("%8s %10s %10s %10s\n", "slides", "start s", "ready s", "stall ms");
    for (const int slides : {*slides_given / 8, *slides_given / 4, *slides_given / 2, *slides_given}) {
        if (!store_gone_photos(work.path(), slides)) {
            std::fprintf(stderr, "could not write the stored storyboard\n");
            return 2;
        }
        Restored figures;
        {
            const bench::quiet_stdout quiet;
            figures = restore();
        }
        all_ready = all_ready && figures.ready_s >= 0;
        std::printf("%8d %10.3f %10.3f %10.1f\n", slides, figures.start_s, figures.ready_s, figures.stall_ms);
        std::fflush(stdout);
    }
    std::printf("targets at 10000 on 2 cores: start 1 s, ready 10 s, stall 50 ms\n");
    return all_ready ? 0 : 1;
}
