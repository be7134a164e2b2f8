// The settings held in memory reach every QSettings also where /proc is
// not mounted (a chroot, a container set up without it): the stand-in that
// would lead through /proc to the file in memory leads nowhere there, and
// Qt, finding no file, would start from the defaults.

#include "componentmodel/SettingsMemory.h"

#include "support/RunInChild.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The child could not hide /proc: no right to make mounts of its own.
const int noRightToHideProc = 77;

} // namespace

TEST(SettingsMemory, TheSettingsReachQtsSettingsWithoutProc)
{
    QTemporaryDir folder;
    const kestrel::test::child_result result = kestrel::test::run_in_child([&](std::string& report) {
        if (!kestrel::test::mounts_of_its_own(report))
            return noRightToHideProc;
        if (::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
            report = std::string("cannot hide /proc: ") + std::strerror(errno);
            return noRightToHideProc;
        }
        QCoreApplication::setOrganizationName("Orvik");
        QCoreApplication::setApplicationName("Lumivista");
        if (const int error = ComponentModel::SettingsMemory::use(
                folder.path(), {{"Orvik/Lumivista.conf", {{"Music/filePath", "/music/mine.wav"}}}})) {
            report = std::string("no stand-in: ") + std::strerror(error);
            return 1;
        }
        report = QSettings().value("Music/filePath").toString().toStdString();
        return report == "/music/mine.wav" ? 0 : 1;
    });
    if (result.status == noRightToHideProc)
        GTEST_SKIP() << result.report;
    EXPECT_EQ(0, result.status) << "read back: \"" << result.report << "\" (the defaults hold none)";
}
