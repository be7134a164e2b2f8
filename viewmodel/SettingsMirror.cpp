#include "viewmodel/SettingsMirror.h"

#include "viewmodel/StoreProblem.h"
#include "viewmodel/StoresInFlight.h"

#include "componentmodel/RunFolder.h"
#include "componentmodel/SettingsMemory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QtDebug>

#include <algorithm>

namespace ViewModel {

using ComponentModel::SettingsChanges;
using ComponentModel::SettingsValues;

namespace {

// Changes written by a QSettings alone are looked for this often.
const std::chrono::milliseconds lookInterval(1000);

// The run's records of the file `name` inside its folder: what it holds,
// what the user's file holds of the run's, the keys the run removed and
// has not yet written back, the state of the user's file as the run last
// read or wrote it, and, while a write is about to put the user's file in
// place, what it will hold of the run's and the state it will stand in.
QString heldPath(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }
QString storedPath(const QString& folder, const QString& name)
{
    return folder + QStringLiteral("/stored/") + name;
}
QString removedPath(const QString& folder, const QString& name)
{
    return folder + QStringLiteral("/removed/") + name;
}
QString placingPath(const QString& folder, const QString& name)
{
    return folder + QStringLiteral("/placing/") + name;
}
// Kept in the record of what the user's file holds, under a key the
// program's settings never use.
const QString seenKey = QStringLiteral("%2Fseen");

// Whether `values` hold `key` as `other` does: both with the same value, or
// neither.
bool holdsAlike(const SettingsValues& values, const SettingsValues& other, const QString& key)
{
    const auto one = values.constFind(key), two = other.constFind(key);
    return (one == values.cend()) == (two == other.cend()) && (one == values.cend() || one.value() == two.value());
}

QString tr(const char* text) { return QCoreApplication::translate("ViewModel::SettingsStore", text); }

// What the user's file holds of the run's once a write of `changes` over
// `stored` is in place. Where the write found the file moved on since the
// start (`found`: what it held), what was taken from earlier runs
// (`taken`, `takenAway`) stays as the file held it, and leaves `changes`.
SettingsValues storedAfter(SettingsValues stored, SettingsChanges& changes, const std::optional<SettingsValues>& found,
                           const std::optional<SettingsValues>& taken, const QStringList& takenAway)
{
    if (found && taken) {
        for (auto value = taken->cbegin(); value != taken->cend(); ++value)
            changes.set.remove(value.key());
        for (const QString& key : QStringList(taken->keys()) + takenAway) {
            changes.removed.removeAll(key);
            if (found->contains(key))
                stored.insert(key, found->value(key));
            else
                stored.remove(key);
        }
    }
    stored.insert(changes.set);
    for (const QString& key : changes.removed)
        stored.remove(key);
    return stored;
}

} // namespace

QString settingsStoreProblem(const ComponentModel::SettingsWrite& write, const QString& file)
{
    const char* fallback = write.status == QSettings::FormatError
                               ? QT_TRANSLATE_NOOP("ViewModel::SettingsStore", "it is damaged")
                               : QT_TRANSLATE_NOOP("ViewModel::SettingsStore", "it cannot be written");
    return storeProblem(file, write.error, tr(fallback));
}

SettingsMirror::SettingsMirror(ComponentModel::RunFolder& folder, QList<File> files, Report report)
    : folder_(folder), files_(std::move(files)), report_(std::move(report)), made_(folder.made())
{
    {
        const std::lock_guard<std::mutex> lock(recordsMutex_);
        for (int i = 0; i < files_.size(); ++i) {
            Copy copy;
            copy.held = ComponentModel::SettingsMemory::values(files_[i].name);
            copy.stored = files_[i].stored;
            copy.seen = files_[i].seen;
            copy.removedBefore = files_[i].removedBefore;
            if (!files_[i].takenBefore.isEmpty() || !files_[i].removedBefore.isEmpty())
                copy.takenBefore = files_[i].takenBefore;
            copies_.append(copy);
            // All of them before a run that left its changes is removed: the
            // next start finds them here, whenever this run is killed.
            keepHeld(i, copy.held);
            keepRemoved(i, copy.removedBefore);
            keepStored(i);
        }
        // Told by the first look, which tries them again: a start may still
        // choose another place.
        recordsKept_ = lookProblem_.isEmpty();
    }
    recordsThread_.lookEvery(lookInterval, [this] { keepRecords(); });
    thread_.lookEvery(lookInterval, [this] { look(retry_.exchange(false)); });
}

SettingsMirror::~SettingsMirror()
{
    if (!finished_)
        finish();
}

// The run's last word: a write that failed before (a share that hung) is
// tried once more, whether or not the run changed anything since.
bool SettingsMirror::finish()
{
    finished_ = true;
    writeBack(true);
    recordsThread_.finish();
    thread_.finish();
    return allWritten_;
}

bool SettingsMirror::recordsHold()
{
    const std::lock_guard<std::mutex> lock(recordsMutex_);
    return lookProblem_.isEmpty();
}

void SettingsMirror::writeBack(bool retry)
{
    // A request that would retry is not lost to a later look for changes
    // that takes its place.
    if (retry)
        retry_.store(true);
    recordsThread_.put([this] { keepRecords(); });
    thread_.put([this] { look(retry_.exchange(false)); });
}

void SettingsMirror::remove(const QString& key)
{
    // Held first: a look in between finds the key neither held nor
    // removed, and writes nothing of it until the next.
    ComponentModel::SettingsMemory::remove(key);
    const std::lock_guard<std::mutex> lock(removedMutex_);
    removed_ << key;
}

QStringList SettingsMirror::recordsOf(const QString& name)
{
    return {heldPath(QString(), name).mid(1), storedPath(QString(), name).mid(1), removedPath(QString(), name).mid(1),
            placingPath(QString(), name).mid(1)};
}

std::optional<SettingsMirror::LeftBehind> SettingsMirror::leftBehind(const QString& folder, const QString& name)
{
    const QString held = heldPath(folder, name), stored = storedPath(folder, name),
                  removed = removedPath(folder, name);
    for (const QString& record : {held, stored, removed})
        if (!QFileInfo::exists(record) || !ComponentModel::readsWhole(record))
            return std::nullopt;
    ComponentModel::SettingsValues storedValues = ComponentModel::settingsValues(stored);
    const QByteArray seen = storedValues.take(seenKey).toByteArray();
    if (seen.isEmpty())
        return std::nullopt;
    LeftBehind left{storedValues, ComponentModel::settingsValues(held), ComponentModel::settingsValues(removed).keys(),
                    seen};
    // Only while a write was under way; one cut short counts as none.
    const QString placing = placingPath(folder, name);
    if (QFileInfo::exists(placing) && ComponentModel::readsWhole(placing)) {
        left.storedOnceWritten = ComponentModel::settingsValues(placing);
        left.seenOnceWritten = left.storedOnceWritten.take(seenKey).toByteArray();
    }
    return left;
}

const SettingsValues* SettingsMirror::LeftBehind::storedIn(const QByteArray& state) const
{
    if (state == seen)
        return &stored;
    if (!seenOnceWritten.isEmpty() && state == seenOnceWritten)
        return &storedOnceWritten;
    return nullptr;
}

SettingsChanges SettingsMirror::mergeLeftBehind(const SettingsValues& user, const QByteArray& state,
                                                const QList<LeftBehind>& runs, QList<int>* takenFrom)
{
    SettingsChanges merged;
    for (int i = 0; i < runs.size(); ++i) {
        const LeftBehind& run = runs[i];
        const SettingsValues* stored = run.storedIn(state);
        if (!stored)
            continue;
        bool taken = false;
        for (auto value = run.held.cbegin(); value != run.held.cend(); ++value) {
            if (holdsAlike(run.held, *stored, value.key()) || !holdsAlike(user, *stored, value.key()))
                continue;
            merged.set.insert(value.key(), value.value());
            merged.removed.removeAll(value.key());
            taken = true;
        }
        for (const QString& key : run.removed) {
            if (run.held.contains(key) || !stored->contains(key) || !holdsAlike(user, *stored, key))
                continue;
            merged.set.remove(key);
            if (!merged.removed.contains(key))
                merged.removed << key;
            taken = true;
        }
        if (taken && takenFrom)
            *takenFrom << i;
    }
    return merged;
}

void SettingsMirror::look(bool retry)
{
    keepRecords();
    for (int i = 0; i < files_.size(); ++i)
        writeUserFile(i, retry);
    const std::lock_guard<std::mutex> lock(recordsMutex_);
    allWritten_ = std::all_of(copies_.cbegin(), copies_.cend(), [](const Copy& copy) { return copy.worked; });
    reportCopies(lookProblem_);
}

void SettingsMirror::keepRecords()
{
    const std::lock_guard<std::mutex> lock(recordsMutex_);
    lookProblem_.clear();
    folder_.mend();
    if (!folder_.intact())
        lookProblem_ = tr("the folder is gone and no other could be made");
    ComponentModel::SettingsMemory::mend();
    // A new folder holds none of what the old one held.
    const int made = folder_.made();
    const bool remade = made != made_;
    made_ = made;
    ComponentModel::SettingsMemory::capture();
    for (int i = 0; i < files_.size(); ++i) {
        const SettingsValues now = ComponentModel::SettingsMemory::values(files_[i].name);
        copies_[i].removed = removals(i, now);
        if (remade) {
            copies_[i].keptHeld.reset();
            copies_[i].keptRemoved.reset();
            keepStored(i);
            keepPlacing(i);
        }
        // Before the write: a run ended in the middle of it leaves its
        // changes to the next start, which takes them only where the
        // user's file still stands as the run last knew it.
        keepHeld(i, now);
        keepRemoved(i, copies_[i].removed);
    }
    // Before the user's file is written: what a failed write of it costs
    // depends on whether these are kept.
    reportCopies(lookProblem_);
}

QStringList SettingsMirror::removals(int index, const SettingsValues& now)
{
    QStringList removed;
    if (index == 0) {
        const std::lock_guard<std::mutex> lock(removedMutex_);
        // A key set again since its removal is the run's anew.
        removed_.erase(std::remove_if(removed_.begin(), removed_.end(),
                                      [&now](const QString& key) { return now.contains(key); }),
                       removed_.end());
        removed = removed_;
    }
    QStringList& before = copies_[index].removedBefore;
    before.erase(std::remove_if(before.begin(), before.end(), [&now](const QString& key) { return now.contains(key); }),
                 before.end());
    for (const QString& key : before)
        if (!removed.contains(key))
            removed << key;
    return removed;
}

void SettingsMirror::writeUserFile(int index, bool retry)
{
    const QString& user = files_[index].user;
    SettingsChanges changes;
    std::optional<SettingsValues> taken;
    QStringList takenAway;
    SettingsValues now;
    {
        const std::lock_guard<std::mutex> lock(recordsMutex_);
        Copy& copy = copies_[index];
        now = copy.held;
        changes = ComponentModel::settingsChanges(copy.stored, now);
        changes.removed = copy.removed;
        if (changes.isEmpty()) {
            // Nothing of the run's is missing from the user's file.
            if (!copy.worked) {
                copy.worked = true;
                report_(Place::UserFile, user, QString());
            }
            return;
        }
        if (!copy.worked && !retry && now == copy.tried)
            return;
        taken = copy.takenBefore;
        takenAway = copy.removedBefore;
    }
    // What earlier runs left counts only where the user's file still
    // stands as the start read it: found otherwise under the lock, what the
    // file holds of it now stays, and the run takes that instead.
    std::optional<SettingsValues> found;
    const auto changesFor = [&](const SettingsValues& held, const QByteArray& state) {
        found.reset();
        if (!taken || state == files_[index].seen)
            return changes;
        found = held;
        SettingsChanges kept = changes;
        for (auto value = taken->cbegin(); value != taken->cend(); ++value)
            if (kept.set.value(value.key()) == value.value())
                kept.set.remove(value.key());
        for (const QString& key : takenAway)
            kept.removed.removeAll(key);
        return kept;
    };
    // Noted before the new file is put in place: a run ended after that
    // leaves records that fit the new file, one ended before, the old.
    const auto placing = [&](const QByteArray& state) {
        const std::lock_guard<std::mutex> lock(recordsMutex_);
        Copy& copy = copies_[index];
        SettingsChanges placed = changes;
        copy.placingStored = storedAfter(copy.stored, placed, found, taken, takenAway);
        copy.placingSeen = state;
        keepPlacing(index);
    };
    ComponentModel::SettingsWrite written;
    {
        const StoreInFlight writing;
        written = ComponentModel::writeSettingsChanges(user, changesFor, placing);
    }
    if (written.worked() && found) {
        ComponentModel::SettingsMemory::takeBack(*found, *taken, takenAway);
        qInfo().noquote() << "[SettingsStore] the settings file was written since the start read it; what a run left"
                             " is not taken:"
                          << user;
    }
    const std::lock_guard<std::mutex> lock(recordsMutex_);
    Copy& copy = copies_[index];
    copy.tried = now;
    copy.worked = written.worked();
    const bool noted = !copy.placingSeen.isEmpty();
    copy.placingSeen.clear();
    copy.placingStored.clear();
    // A file never put in place: its note would fit no file.
    if (!copy.worked && noted)
        keepPlacing(index);
    if (copy.worked) {
        // The run now holds what the file holds of the keys taken from
        // earlier runs.
        copy.stored = storedAfter(copy.stored, changes, found, taken, takenAway);
        copy.takenBefore.reset();
        copy.seen = written.state;
        {
            const std::lock_guard<std::mutex> removing(removedMutex_);
            for (const QString& key : changes.removed)
                removed_.removeAll(key);
        }
        for (const QString& key : changes.removed + (found ? takenAway : QStringList()))
            copy.removedBefore.removeAll(key);
        QStringList stillRemoved = copy.removed;
        for (const QString& key : changes.removed + (found ? takenAway : QStringList()))
            stillRemoved.removeAll(key);
        copy.removed = stillRemoved;
        // The removals first: a record of what the user's file holds that
        // is newer than them takes nothing of them, an older one takes what
        // the file still holds.
        keepRemoved(index, stillRemoved);
        keepStored(index);
    }
    report_(Place::UserFile, user, copy.worked ? QString() : settingsStoreProblem(written, user));
}

void SettingsMirror::keepHeld(int index, const SettingsValues& now)
{
    Copy& copy = copies_[index];
    copy.held = now;
    if (copy.keptHeld && *copy.keptHeld == now)
        return;
    const QString& name = files_[index].name;
    const ComponentModel::SettingsWrite written =
        ComponentModel::writeSettingsValues(folder_.placeOf(heldPath(QString(), name)), now);
    if (written.worked())
        copy.keptHeld = now;
    keepWritten(written, heldPath(folder_.path(), name));
}

void SettingsMirror::keepStored(int index)
{
    const QString& name = files_[index].name;
    SettingsValues record = copies_[index].stored;
    record.insert(seenKey, copies_[index].seen.isEmpty() ? QByteArray("none") : copies_[index].seen);
    keepWritten(ComponentModel::writeSettingsValues(folder_.placeOf(storedPath(QString(), name)), record),
                storedPath(folder_.path(), name));
}

void SettingsMirror::keepRemoved(int index, const QStringList& removed)
{
    Copy& copy = copies_[index];
    if (copy.keptRemoved && removed == *copy.keptRemoved)
        return;
    ComponentModel::SettingsValues keys;
    for (const QString& key : removed)
        keys.insert(key, true);
    const QString& name = files_[index].name;
    const ComponentModel::SettingsWrite written =
        ComponentModel::writeSettingsValues(folder_.placeOf(removedPath(QString(), name)), keys);
    if (written.worked())
        copy.keptRemoved = removed;
    keepWritten(written, removedPath(folder_.path(), name));
}

void SettingsMirror::keepPlacing(int index)
{
    const Copy& copy = copies_[index];
    const QString& name = files_[index].name;
    if (copy.placingSeen.isEmpty()) {
        folder_.removeFile(placingPath(QString(), name));
        return;
    }
    SettingsValues record = copy.placingStored;
    record.insert(seenKey, copy.placingSeen);
    keepWritten(ComponentModel::writeSettingsValues(folder_.placeOf(placingPath(QString(), name)), record),
                placingPath(folder_.path(), name));
}

void SettingsMirror::keepWritten(const ComponentModel::SettingsWrite& write, const QString& file)
{
    if (!write.worked() && lookProblem_.isEmpty())
        lookProblem_ = settingsStoreProblem(write, file);
}

void SettingsMirror::reportCopies(const QString& cause)
{
    if (cause == copiesProblem_)
        return;
    copiesProblem_ = cause;
    report_(Place::Copies, folder_.path(), cause);
}

} // namespace ViewModel
