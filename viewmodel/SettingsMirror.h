#pragma once
// What the run holds of the user's settings files (componentmodel/
// SettingsMemory.h) written back into them. Qt's settings write their file
// on the calling thread and hold one lock for that file meanwhile, so a
// window storing its settings in a home on a share that is slow or does not
// answer would wait for the share; the mirror writes from a thread of its
// own (StoreThread.h).
//
// What the run changed (values set or changed, and the keys it removes
// through remove()) is written into the user's file whole or not at all,
// so that what another program wrote there meanwhile stays (componentmodel/
// SettingsFiles.h). Written when asked, at the end, and on a look every
// second (a QSettings may change the settings without a store); nothing is
// written where nothing changed, and a write that failed is tried again
// when a store asks (`retry`), not on a look.
//
// The run's records, in the run's folder, are what a later start needs
// where this run ends without its end (leftBehind, mergeLeftBehind): what
// the run holds, what the user's file holds of the run's, the keys the run
// removed and has not yet written back, and the state of the user's file
// as the run last read or wrote it; before a write puts the user's file in
// place, also the state it will then stand in and what it will hold of the
// run's, so that a run ended at any moment of a write leaves records that
// fit the file. Each is written whole or not at all; a
// disk that takes none of them costs the run nothing while it lives, and
// the user is told what a kill would then lose. They are kept on a thread
// of their own, before each write of the user's file too: a change reaches
// them while a write waits for the user's file (another program's lock, a
// slow share).
//
// What came of each write is reported on the writing thread: of the
// user's file, and of the run's folder when a record could not be kept
// there (said again only when that changes). Any thread.

#include "viewmodel/StoreThread.h"

#include "componentmodel/SettingsFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace ComponentModel {
class RunFolder;
}

namespace ViewModel {

// Why a settings file could not be written at `file` (the place looked
// at), as `write` came out, in plain words.
QString settingsStoreProblem(const ComponentModel::SettingsWrite& write, const QString& file);

class SettingsMirror {
public:
    struct File {
        // The user's file.
        QString user;
        // Its copy's path inside the folder.
        QString name;
        // What the user's file holds of the run's at the start.
        ComponentModel::SettingsValues stored;
        // Keys a run that ended without its end removed (mergeLeftBehind),
        // gone from what the run holds: the user's file loses them at the
        // next write.
        QStringList removedBefore = {};
        // The state of the user's file as read at the start.
        QByteArray seen = {};
        // What the run took from runs that ended without their end
        // (mergeLeftBehind): taken only where the user's file still stands
        // in the state `seen` at the first write, and undone where it does
        // not (another program wrote it meanwhile).
        ComponentModel::SettingsValues takenBefore = {};
    };
    enum class Place { UserFile, Copies };
    // Where a write failed or worked (the user's file, or the run's
    // folder), and why it failed (empty when it worked).
    using Report = std::function<void(Place place, const QString& file, const QString& cause)>;

    // The records stand in `folder`, which outlives the mirror; they are
    // written whole before the constructor returns (recordsKept()).
    SettingsMirror(ComponentModel::RunFolder& folder, QList<File> files, Report report);
    // Unless finish() ran, writes what changed, then ends the writing thread.
    ~SettingsMirror();
    SettingsMirror(const SettingsMirror&) = delete;
    SettingsMirror& operator=(const SettingsMirror&) = delete;

    void writeBack(bool retry);
    // Whether every record was written whole as the mirror began: only then
    // does the run's folder hold all a later start needs of it.
    bool recordsKept() const { return recordsKept_; }
    // Whether the records hold what the run holds, as the last look found.
    bool recordsHold();
    // Not the run's after all (a start chose another place): its end
    // writes nothing.
    void discard() { finished_ = true; }
    // The run's end: writes back what changed, trying again what failed,
    // and ends the writing thread; whether the user's files then hold all
    // the run changed.
    bool finish();
    // The program's end has begun: no more looks every second (its own end
    // writes back what changed), whose work would keep the end's watch
    // from telling a program that stands still.
    void stopLooking()
    {
        recordsThread_.stopLooking();
        thread_.stopLooking();
    }
    // Removes `key` from what the run holds: the run's word that the
    // user's file loses it, at the next write.
    void remove(const QString& key);
    // The run's records made to hold what the run holds now, on the
    // caller's thread, before a file they name is put in place: a run
    // killed right after finds it named at the next start.
    void noteNow() { keepRecords(); }

    // What a run that ended without its end left of a copy.
    struct LeftBehind {
        // What the user's file held of the run's, as it last read or wrote.
        ComponentModel::SettingsValues stored;
        // What it held, and the keys it removed and had not written back.
        ComponentModel::SettingsValues held;
        QStringList removed;
        // The state of the user's file as it last read or wrote it.
        QByteArray seen;
        // Where a write was about to put the user's file in place as the
        // run ended: the state it then stands in, and what it holds of the
        // run's (empty where no write was).
        QByteArray seenOnceWritten = {};
        ComponentModel::SettingsValues storedOnceWritten = {};

        // What the user's file, standing in `state`, holds of the run's as
        // the records know it; null where the file stands in no state the
        // run knew of it (written since).
        const ComponentModel::SettingsValues* storedIn(const QByteArray& state) const;
    };
    // The run's records of the file `name`, as paths below its folder.
    static QStringList recordsOf(const QString& name);
    // What the run whose folder is `folder` left of the file `name`:
    // nothing when any of its records is missing or was cut short.
    static std::optional<LeftBehind> leftBehind(const QString& folder, const QString& name);
    // What the runs that left `runs` (the oldest first) changed and had
    // not written back, where the user's file, holding `user` in the state
    // `state`, still stands as the run last read or wrote it: a file
    // written since (by another run, or by this program after it took
    // that run's changes) takes nothing of it. A later run's change goes
    // over an earlier's. The runs something was taken from, by their
    // place in `runs`, in `takenFrom`.
    static ComponentModel::SettingsChanges mergeLeftBehind(const ComponentModel::SettingsValues& user,
                                                           const QByteArray& state, const QList<LeftBehind>& runs,
                                                           QList<int>* takenFrom = nullptr);

private:
    struct Copy {
        // What the run held at the last look.
        ComponentModel::SettingsValues held;
        // What the user's file holds of the run's, as far as is known.
        ComponentModel::SettingsValues stored;
        // The state of the user's file as the run last read or wrote it.
        QByteArray seen;
        // What the last write put in, and whether it worked.
        ComponentModel::SettingsValues tried;
        bool worked = true;
        // The records as last written whole; none known in a folder made
        // anew.
        std::optional<ComponentModel::SettingsValues> keptHeld;
        std::optional<QStringList> keptRemoved;
        // The removals taken from earlier runs, not yet written back.
        QStringList removedBefore;
        // What the run removed and has not written back, at the last look.
        QStringList removed;
        // What was taken from earlier runs, until a write found the user's
        // file as the start read it, or undid it.
        std::optional<ComponentModel::SettingsValues> takenBefore;
        // The state the write under way is about to leave the user's file
        // in, and what it then holds of the run's; none between writes.
        QByteArray placingSeen;
        ComponentModel::SettingsValues placingStored;
    };
    // On the writing thread only.
    void look(bool retry);
    // On either thread: the records made to hold what the run holds now.
    void keepRecords();
    // The keys the run removed and has not written back, with what earlier
    // runs removed and the run, holding `now`, has not set again.
    QStringList removals(int index, const ComponentModel::SettingsValues& now);
    void writeUserFile(int index, bool retry);
    void keepHeld(int index, const ComponentModel::SettingsValues& now);
    void keepStored(int index);
    void keepRemoved(int index, const QStringList& removed);
    void keepPlacing(int index);
    void keepWritten(const ComponentModel::SettingsWrite& write, const QString& file);
    void reportCopies(const QString& cause);

    ComponentModel::RunFolder& folder_;
    const QList<File> files_;
    const Report report_;
    // Guards what the two threads share: the copies, the folder's
    // problems and the folders made.
    std::mutex recordsMutex_;
    QList<Copy> copies_;
    // Why the run's folder failed in the look under way, and as last
    // reported.
    QString lookProblem_, copiesProblem_;
    // The folders made behind the handle, as the last look saw.
    int made_;
    std::mutex removedMutex_; // guards removed_
    QStringList removed_;
    std::atomic<bool> retry_{false};
    // Whether the last look left nothing of the run's unwritten.
    bool allWritten_ = true;
    bool recordsKept_ = false;
    // Whether the run's end has written its last word: the mirror's own
    // end then writes nothing more, which a share that hangs would hold.
    bool finished_ = false;
    // Last: they go first, writing what was asked before the rest goes.
    StoreThread recordsThread_;
    StoreThread thread_;
};

} // namespace ViewModel
