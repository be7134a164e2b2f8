#pragma once
// The application's settings store (the default QSettings, under the names
// start-up sets) with its failures said: every store is written at once and
// checked, and a store that did not reach its file, or a file that could
// not be read, is logged each time, naming the file and the cause. The user
// is told through problem() once per cause, and again after a store that
// worked. The signal comes queued, so that a view connecting once the view
// models are made still hears of what went wrong while they were being
// made.
//
// The run holds the user's settings in memory, or keeps them out of the run
// (SettingsCopies.h, settled by workOnCopies()). Held, a store reaches the
// memory at once and the user's file from a thread of its own: a write
// there that failed is told naming the user's file; records for the next
// start that the run's folder could not keep name that folder and its
// disk, and what a kill would then cost. Kept out, the user knows from the
// start that nothing is stored, and the stores say nothing more. A user's
// file too large to read is told at the start, with the file that stands
// in for it.
//
// One for the process, like the store itself. store() and remove(): any
// thread; the rest: GUI thread. Throws nothing.

#include "viewmodel/SettingsCopies.h"
#include "viewmodel/StoreProblem.h"

#include "componentmodel/GuardedReceiver.h"

#include <QObject>
#include <QString>

class QSettings;

namespace ViewModel {

class SettingsStore : public QObject {
    Q_OBJECT
public:
    static SettingsStore& instance();

    // Before the process's first QSettings, with the application's names
    // set.
    void workOnCopies();
    // The program's end: writes back what changed and waits for it.
    // Stores after it reach no file.
    void finish();

    // Whether this run's settings are kept out of the user's file: nothing
    // they hold reaches a later run.
    bool keepsOut() const { return !copies_.keptOut().isEmpty(); }

    // Takes what `settings` set, the user's file following; false when
    // that failed (kept out or held: never).
    bool store(QSettings& settings);
    // Takes what `settings` set and has it noted where a kill from now on
    // finds it at the next start (the run's records, or else the user's
    // file), before a file it names is put in place; then stores it.
    // Waits for the run's folder, or the user's file where the settings are
    // not held.
    bool note(QSettings& settings);
    // Removes `key` from the settings and stores that: the only way a key
    // leaves the user's file (a key a copy lacks is never taken as gone).
    void remove(const QString& key);
    // Whether `settings` read its file when it was made; false when not.
    bool checkRead(const QSettings& settings);

signals:
    // The message for the user.
    void problem(QString message);

protected:
    bool event(QEvent* event) override;

private:
    SettingsStore();
    ~SettingsStore() override;
    // On this object's thread, each after what was posted before it.
    void reported(SettingsMirror::Place place, const QString& file, const QString& cause);
    void storeFailed(const QString& file, const QString& cause);
    void copiesFailed(const QString& folder, const QString& cause);
    void tell(const QString& message);

    // What was told of the user's file, and of the copies' folder.
    ProblemMemory told_, toldOfCopies_;
    // Whether the run's folder keeps its records, as last reported: a
    // change the user's file did not take then waits there for the next
    // start.
    bool recordsKept_ = true;
    // What came of a store made on another thread; outlives the copies,
    // whose mirror reports through it.
    ComponentModel::GuardedReceiver results_;
    SettingsCopies copies_;
};

} // namespace ViewModel
