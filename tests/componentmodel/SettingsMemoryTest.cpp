// The settings held in memory reach every QSettings also where /proc is
// not mounted (a chroot, a container set up without it): the stand-in that
// would lead through /proc to the file in memory leads nowhere there, and
// Qt, finding no file, would start from the defaults.

#include "componentmodel/SettingsMemory.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// What the child's work came to: it could not hide /proc (no right to),
// the settings read back, or they did not.
enum Outcome { ReadBack = 0, NotReadBack = 1, NoRightToHideProc = 77 };

int readBackWithoutProc(const QString& folder)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
        return NoRightToHideProc;
    QCoreApplication::setOrganizationName("Orvik");
    QCoreApplication::setApplicationName("Lumivista");
    if (ComponentModel::SettingsMemory::use(folder, {{"Orvik/Lumivista.conf", {{"Music/filePath", "/music/mine.wav"}}}}))
        return NotReadBack;
    return QSettings().value("Music/filePath").toString() == "/music/mine.wav" ? ReadBack : NotReadBack;
}

} // namespace

TEST(SettingsMemory, TheSettingsReachQtsSettingsWithoutProc)
{
    QTemporaryDir folder;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(readBackWithoutProc(folder.path()));
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the child did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == NoRightToHideProc)
        GTEST_SKIP() << "this user may not mount a file system over /proc in a namespace of its own";
    EXPECT_EQ(ReadBack, WEXITSTATUS(status)) << "the run started from the defaults without /proc";
}
