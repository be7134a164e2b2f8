// What a run that ended without its end left of the user's settings, taken
// by the next start only where the user's file has not moved on since.

#include "viewmodel/SettingsMirror.h"

#include "componentmodel/SettingsFiles.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace ViewModel;
using ComponentModel::SettingsChanges;
using ComponentModel::SettingsValues;
using LeftBehind = SettingsMirror::LeftBehind;

namespace {

QString set(const SettingsChanges& changes, const QString& key) { return changes.set.value(key).toString(); }

} // namespace

// Run A read music m0 and chose m1, which never reached the user's file
// (its share hung). Where the file still stands as A last read or wrote
// it, A's change is taken, a later run's over an earlier's, and a key A
// removed goes. Where it was written since, by a later run or by a run
// that took A's change and then set m0 back, nothing of A's is taken,
// whatever the values say.
TEST(SettingsMirrorLeftBehind, ARunsChangeIsTakenOnlyWhereTheUsersFileStillStandsAsItSawIt)
{
    const QByteArray seen = "state 1", since = "state 2";
    const LeftBehind a{{{"Music/filePath", "m0"}, {"Storyboard/slides", "s0"}},
                       {{"Music/filePath", "m1"}, {"Storyboard/slides", "s0"}, {"Dialog/folder", "d1"}},
                       {},
                       seen};
    const SettingsValues user{{"Music/filePath", "m0"}, {"Storyboard/slides", "s0"}};
    EXPECT_TRUE(SettingsMirror::mergeLeftBehind(user, since, {a}).isEmpty()) << "a value set back came again";

    const SettingsChanges taken = SettingsMirror::mergeLeftBehind(user, seen, {a});
    EXPECT_EQ("m1", set(taken, "Music/filePath"));
    EXPECT_EQ("d1", set(taken, "Dialog/folder"));
    EXPECT_EQ(2, taken.set.size());

    const LeftBehind later{{{"Music/filePath", "m0"}}, {{"Music/filePath", "m3"}}, {}, seen};
    EXPECT_EQ("m3", set(SettingsMirror::mergeLeftBehind(user, seen, {a, later}), "Music/filePath"));

    const LeftBehind removing{{{"Storyboard/slides", "s0"}}, {}, {"Storyboard/slides"}, seen};
    EXPECT_EQ(QStringList{"Storyboard/slides"}, SettingsMirror::mergeLeftBehind(user, seen, {removing}).removed);
    EXPECT_TRUE(SettingsMirror::mergeLeftBehind(user, since, {removing}).isEmpty());

    // Ended while a write of m1 was put in place, holding m2 already: the
    // file as it was before (m0) or after (m1) takes m2; one written since
    // by another, nothing.
    const LeftBehind placing{{{"Music/filePath", "m0"}}, {{"Music/filePath", "m2"}}, {}, seen, since,
                             {{"Music/filePath", "m1"}}};
    const SettingsValues written{{"Music/filePath", "m1"}};
    EXPECT_EQ("m2", set(SettingsMirror::mergeLeftBehind(user, seen, {placing}), "Music/filePath"));
    EXPECT_EQ("m2", set(SettingsMirror::mergeLeftBehind(written, since, {placing}), "Music/filePath"));
    EXPECT_TRUE(SettingsMirror::mergeLeftBehind(written, "state 3", {placing}).isEmpty());
}

// A record cut short by a full disk, or missing, gives nothing: half of it
// would read as keys the file never held.
TEST(SettingsMirrorLeftBehind, ARecordCutShortOrMissingGivesNothing)
{
    kestrel::test::TempDir root;
    const QString folder = QString::fromStdString(root.path()), name = "orvik/settings.conf";
    ASSERT_TRUE(ComponentModel::writeSettingsValues(folder + "/" + name, {{"Music/filePath", "m1"}}).worked());
    ASSERT_TRUE(QDir().mkpath(folder + "/stored/orvik"));
    kestrel::test::write_file((folder + "/stored/" + name).toStdString(), "[Music]\nfilePath=m0\n");
    EXPECT_FALSE(SettingsMirror::leftBehind(folder, name).has_value()) << "no removals kept, no state";
    ASSERT_TRUE(ComponentModel::writeSettingsValues(folder + "/removed/" + name, {}).worked());
    kestrel::test::write_file((folder + "/stored/" + name).toStdString(),
                              "[General]\n%252Fseen=s1\n\n[Music]\nfilePath=/home/us");
    EXPECT_FALSE(SettingsMirror::leftBehind(folder, name).has_value());
    kestrel::test::write_file((folder + "/stored/" + name).toStdString(),
                              "[General]\n%252Fseen=s1\n\n[Music]\nfilePath=m0\n");
    const auto left = SettingsMirror::leftBehind(folder, name);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ("m1", set(SettingsMirror::mergeLeftBehind({{"Music/filePath", "m0"}}, "s1", {*left}), "Music/filePath"));
}
