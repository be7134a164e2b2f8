#pragma once
// A settings file (Qt's settings, INI format) written anew, whole or not
// at all, and taken as written only once what is on the disk was read back
// whole. Qt's own write renames its new content over the file even where
// the disk took only part of it (its commit does not see a flush that
// failed), and Qt's settings answer a later read of a file from what they
// hold in memory, not from the disk. So the file is written through the
// store (FileStore.h): what the file holds, read whole under its lock
// (SettingsFileLock.h), changed by Qt's settings in the store's draft,
// which the store reads back under a name Qt's settings have not seen; it
// replaces the file only where it holds every key it should and ends
// whole. A run's own records (RunFolder.h) take no lock: one thread of the
// run writes them at a time, and no other program does. The
// file is never read through Qt's settings at its own name, so what
// another program wrote there is never lost to a view of it held here.
// A file behind a link is written where the links end, and only where a
// regular file or nothing stands there (WritePlace.h); its draft and its
// lock stand beside it, and the lock of the link's own name is taken too,
// the one Qt's settings of other programs take. What a write cut short (a
// forced end) leaves beside the file, the next start removes
// (viewmodel/UnfinishedStores.h). Before a run's first store over a file
// read here (no `start`), what Qt's settings would not write back as it is
// is kept in a copy beside it (keepDamagedCopy, FileStore.h), once per
// file and run: where Qt's settings, reading its bytes and writing them
// again in a draft, give other bytes back or find the file damaged. A file
// Qt's settings wrote gives its own bytes back and is never copied.
//
// Any thread; waits for the disk of the file. Throws nothing.

#include "componentmodel/FileStore.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <functional>

namespace ComponentModel {

// What came of a write of a settings file: whether its file was put in
// place (NoError) or not, and the errno of the step that failed where one
// is known (0 otherwise; ENOSPC for a file the disk took only part of).
struct SettingsWrite {
    QSettings::Status status = QSettings::NoError;
    int error = 0;
    // The state the file was left in where the write worked
    // (settingsFileState of what the disk gave back, taken from the new
    // content itself: the file's name may lead elsewhere a moment later).
    QByteArray state = {};
    // Where a copy of the damaged file it replaced went; empty for none.
    QString damagedCopy = {};
    bool worked() const { return status == QSettings::NoError; }
};

// The state of the settings file at `path`, holding `content`: what it
// holds and which file stands there since when (its file number, size and
// time of writing), so that two states are alike only where the file was
// not written in between, even to what it held before. A rename keeps all
// of it, so a draft's state is that of the file it is put in place as.
QByteArray settingsFileState(const QString& path, const QByteArray& content);
// The state of a file that stands in `status`, holding `content`.
QByteArray settingsFileState(const struct stat& status, const QByteArray& content);

// Told the state a write is about to leave the file in, just before its
// new content is put in place: a caller that notes it first knows either
// state the file may then stand in, whenever the process ends.
using SettingsPlacing = std::function<void(const QByteArray& state)>;

// Writes the settings file at `file` anew (its own folder made first, not
// that of a file a link leads to; what WritePlace.h refuses fails with its
// error, nothing made): `change`
// makes the new content in a QSettings that holds what the file holds now,
// or the settings file `start` when given. A file whose content Qt finds
// damaged is written anew with what Qt could read of it: a write that put
// its file in place worked, whatever the file it replaced held.
SettingsWrite rewriteSettingsFile(const QString& file, const std::function<void(QSettings&)>& change,
                                  const QByteArray* start = nullptr);
// As above, at `place`; a run's own file is written from `start` alone.
SettingsWrite rewriteSettingsFile(const StorePlace& place, const std::function<void(QSettings&)>& change,
                                  const QByteArray& start);
// As rewriteSettingsFile, `change` told also the state the file stood in
// as it was read under its lock (settingsFileState), and `placing` the
// state it is about to stand in.
SettingsWrite rewriteSettingsFileAsFound(const QString& file,
                                         const std::function<void(QSettings&, const QByteArray& state)>& change,
                                         const SettingsPlacing& placing = {});

} // namespace ComponentModel
