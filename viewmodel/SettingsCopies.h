#pragma once
// Where the run's settings live, settled at the start before the process's
// first QSettings (SettingsStore.h tells the user what befalls them):
// - held in memory: the user's settings files (the application's, and the
//   organisation's, which is read with it) are read whole once, with what
//   runs that ended without their end had changed and not yet written back
//   (taken only where the user's file still stands as that run last knew
//   it: SettingsMirror::mergeLeftBehind), and held for every QSettings of
//   the process (componentmodel/SettingsMemory.h); the run's changes reach
//   the user's files through the mirror (SettingsMirror.h), whose records
//   in a folder of the run's own (componentmodel/RunFolder.h) are what a
//   later start needs should this run end without its end. The folders
//   runs left are removed only once this run's records hold what they
//   left, whole.
// - kept out: what stands at a settings file is no regular file (a named
//   pipe would hold the start until someone writes to it, a device may
//   never end) or cannot be read, or no place takes a folder: the run
//   starts from the defaults, nothing of it reaches a later run, and the
//   file is left as it is, as are the folders runs left behind.
// A user's settings file larger than the program reads (10 MiB) is never
// read nor written: a file of the same name in the per-user data folder
// ("settings/" and the file's name below the configuration folder) stands in for it, held as above, so
// that the run's changes reach the next start while the user's file stays
// so large; kept out where that one cannot serve either.
// start() and finish(): the GUI thread, once each; the rest: any thread.

#include "viewmodel/SettingsMirror.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ComponentModel {
class RunFolder;
}

namespace ViewModel {

class SettingsCopies {
public:
    SettingsCopies();
    ~SettingsCopies();
    SettingsCopies(const SettingsCopies&) = delete;
    SettingsCopies& operator=(const SettingsCopies&) = delete;

    // With the application's names set; `report` as the mirror's.
    void start(SettingsMirror::Report report);
    // Writes back what changed, waits for it and removes the folder:
    // stores after it reach no file.
    void finish();

    // The settings file kept out, and what it is ("a named pipe"); empty
    // while none is.
    const QString& keptOut() const { return keptOut_; }
    const QString& keptOutKind() const { return keptOutKind_; }
    // The user's files too large to read, each with the file that stands
    // in for it; empty while none is.
    const QList<std::pair<QString, QString>>& tooLarge() const { return tooLarge_; }
    // What a settings file too large to read is, in plain words.
    static QString tooLargeWords();
    // Why no place took a whole copy, and the last folder tried; empty
    // while the settings are not kept out for that.
    const QString& refused() const { return refused_; }
    const QString& refusedFolder() const { return refusedFolder_; }
    // The user's file that `fileName` (a QSettings's) stands for; itself
    // when none, the program's own when empty.
    QString userFile(const QString& fileName) const;
    // Whether the run's settings are held in memory (not kept out).
    bool held() const { return !copies_.isEmpty(); }

    // The program's end has begun.
    void endBegins();
    // Asks the mirror to write what changed; false when the settings are
    // not on copies.
    bool writeBack(bool retry);
    // Removes `key` from the settings as the run's word that the user's
    // file loses it.
    void remove(const QString& key);
    // The run's records hold what the run holds now; false when the
    // settings are not on copies.
    bool noteNow();

private:
    void keepOut(const QString& path, const QString& kind);

    QString keptOut_, keptOutKind_, refused_, refusedFolder_;
    QList<std::pair<QString, QString>> tooLarge_;
    std::unique_ptr<ComponentModel::RunFolder> folder_;
    // Which files of the run's folder are the run's own.
    std::function<bool(const QString&)> ownFile_;
    // The user's files and their copies, set once at the start.
    QList<std::pair<QString, QString>> copies_;
    std::mutex mirrorMutex_;
    std::unique_ptr<SettingsMirror> mirror_;
};

} // namespace ViewModel
