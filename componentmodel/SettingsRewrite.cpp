#include "componentmodel/SettingsRewrite.h"

#include "componentmodel/FileDraft.h"
#include "componentmodel/FileStore.h"
#include "componentmodel/FileOwner.h"
#include "componentmodel/SettingsFileLock.h"
#include "componentmodel/WritePlace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtDebug>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>

namespace ComponentModel {

namespace {

SettingsWrite failed(int error, QSettings::Status status = QSettings::AccessError) { return {status, error}; }

// The one write behind all: `start`, where given, stands for what the
// file holds.
SettingsWrite rewrite(const StorePlace& at, const std::function<void(QSettings&, const QByteArray& state)>& change,
                      const QByteArray* start, const SettingsPlacing& placing = {});

QStringList sorted(QStringList keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Whether `onDisk`, read back from the draft at `draft`, is whole: what was
// written to it unchanged, or what Qt's settings made of it, ending as they
// end a file they wrote whole, with every key of `keys`.
bool readsWhole(const QByteArray& onDisk, const QString& draft, const QByteArray& written, const QStringList& keys)
{
    // Ours unchanged: whole only where Qt had nothing to write. On a full
    // disk Qt's save can fail without a word and leave the draft as it
    // was, empty for a record: that lacks keys Qt's settings hold.
    const bool unchanged = onDisk == written;
    if (!unchanged && (keys.isEmpty() ? !onDisk.isEmpty() : !onDisk.endsWith('\n')))
        return false;
    const QSettings back(draft, QSettings::IniFormat);
    // What Qt reads of a damaged file it did not rewrite is what it held.
    return (unchanged || back.status() == QSettings::NoError) && sorted(back.allKeys()) == keys;
}

// A settings file holding what Qt's settings would not give back as it is
// (a line without "=", a value that is not UTF-8, two groups of one name,
// bytes that are no text) loses it at the first store over it: Qt's
// settings write only what they could read. So before a run's first store
// over a user's settings file, the bytes found there are read by Qt's
// settings and written again by them in a draft beside the file
// (FileDraft.h); where that gives other bytes, or Qt finds the file
// damaged (FormatError), the file is first kept as it was in a copy
// beside it (FileStore.h), and the log names both. A file Qt's settings
// wrote gives its own bytes back and is never copied. Once per file and
// run: the run's later stores write what the first one left.

// The files a store of this run has looked at.
struct Looked {
    std::mutex mutex;
    QSet<QString> files;
};

Looked& looked()
{
    static Looked state;
    return state;
}

bool wasLooked(const QString& file)
{
    Looked& state = looked();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.files.contains(file);
}

void markLooked(const QString& file)
{
    Looked& state = looked();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.files.insert(file);
}

// Whether Qt's settings give `content` back as it is, written in a draft
// beside `file`: 0 and the answer in `whole`, or the errno of the draft
// (ENOSPC where the disk took only part of Qt's write, which Qt does not
// see).
int givesBack(const QString& file, const QByteArray& content, bool& whole)
{
    FileDraft draft(file);
    if (const int error = draft.make(content))
        return error;
    QStringList keys;
    {
        QSettings settings(draft.path(), QSettings::IniFormat);
        keys = sorted(settings.allKeys());
        // Qt's settings write a file only where a key was set: one set to
        // what it holds makes them write all they read, as a store would.
        if (!keys.isEmpty() && settings.status() == QSettings::NoError) {
            settings.setValue(keys.first(), settings.value(keys.first()));
            errno = 0;
            settings.sync();
        }
        if (settings.status() == QSettings::AccessError)
            return errno ? errno : EIO;
        if (settings.status() == QSettings::FormatError || keys.isEmpty()) {
            whole = settings.status() == QSettings::NoError && content.isEmpty();
            return 0;
        }
    }
    // Read back under a name Qt's settings have not seen: they would answer
    // from what they made.
    if (const int error = draft.rename())
        return error;
    QByteArray back;
    if (const int error = draft.read(back))
        return error;
    whole = back == content;
    if (whole)
        return 0;
    const QSettings written(draft.path(), QSettings::IniFormat);
    return back.endsWith('\n') && written.status() == QSettings::NoError && sorted(written.allKeys()) == keys
               ? 0
               : ENOSPC;
}

// Before a store over the settings file `file` (the end of its links,
// under its lock), holding `held` as read there: 0, or the errno of the
// copy that the file needed and could not be given (the store must then
// not be made, and the next one tries again); a copy's path into `kept`.
int keepSettingsQtCannotGiveBack(const QString& file, const QByteArray& held, QString* kept)
{
    if (wasLooked(file))
        return 0;
    bool whole = held.isEmpty();
    if (const int error = whole ? 0 : givesBack(file, held, whole))
        return error;
    if (!whole) {
        errno = 0;
        const QString copy = keepDamagedCopy(file, held);
        if (copy.isEmpty())
            return errno ? errno : EIO;
        if (kept)
            *kept = copy;
        qInfo().noquote() << "[Settings]" << file
                          << "holds what the settings cannot write back as it is; it is kept as it was in" << copy;
    }
    markLooked(file);
    return 0;
}

} // namespace

QByteArray settingsFileState(const QString& path, const QByteArray& content)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + ":none";
    return settingsFileState(status, content);
}

QByteArray settingsFileState(const struct stat& status, const QByteArray& content)
{
    QByteArray state = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
    // Not the change time: a rename changes it on some disks (ext4).
    for (const long long field :
         {static_cast<long long>(status.st_dev), static_cast<long long>(status.st_ino),
          static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
          static_cast<long long>(status.st_mtim.tv_nsec)})
        state += ':' + QByteArray::number(field);
    return state;
}

SettingsWrite rewriteSettingsFile(const QString& file, const std::function<void(QSettings&)>& change,
                                  const QByteArray* start)
{
    return rewrite(StorePlace::usersFile(file), [&change](QSettings& settings, const QByteArray&) { change(settings); },
                   start);
}

SettingsWrite rewriteSettingsFile(const StorePlace& place, const std::function<void(QSettings&)>& change,
                                  const QByteArray& start)
{
    return rewrite(place, [&change](QSettings& settings, const QByteArray&) { change(settings); }, &start);
}

SettingsWrite rewriteSettingsFileAsFound(const QString& file,
                                         const std::function<void(QSettings&, const QByteArray& state)>& change,
                                         const SettingsPlacing& placing)
{
    return rewrite(StorePlace::usersFile(file), change, nullptr, placing);
}

namespace {

SettingsWrite rewrite(const StorePlace& at, const std::function<void(QSettings&, const QByteArray& state)>& change,
                      const QByteArray* start, const SettingsPlacing& placing)
{
    const QString& file = at.path();
    std::optional<SettingsFileLock> lock, written;
    QByteArray held;
    if (start)
        held = *start;
    std::function<int(QString&)> keepOriginal;
    QByteArray found;
    StorePlace in = at;
    if (!at.isRunsFile()) {
        errno = 0;
        FolderIdentity folder;
        if (!makeFolders(QFileInfo(file).path(), &folder))
            return failed(errno);
        // The lock goes in it first: the store puts nothing in another.
        in = StorePlace::usersFile(file, folder);
        // Refused before any lock or draft is made.
        const WritePlace place = writePlace(file);
        if (place.error)
            return failed(place.error);
        // Qt's settings of other programs lock the name they were given, a
        // link's own; the lock of the file written stands beside it.
        if (!lock.emplace(file).taken())
            return failed(lock->error());
        if (place.file != file && !written.emplace(place.file).taken())
            return failed(written->error());
        if (!start)
            if (const int error = readWholeFile(place.file, held); error != 0 && error != ENOENT)
                return failed(error);
        found = settingsFileState(place.file, held);
        // Kept as it was before the first store loses what Qt cannot write
        // back.
        if (!start)
            keepOriginal = [&held, file = place.file](QString& copy) {
                return keepSettingsQtCannotGiveBack(file, held, &copy);
            };
    }
    QStringList keys;
    // Qt says only that it failed; the system's word is kept, 0 for none.
    std::optional<int> qtFailed;
    const StoreContent content{held,
                               [&](const QString& draft) {
                                   QSettings settings(draft, QSettings::IniFormat);
                                   change(settings, found);
                                   keys = sorted(settings.allKeys());
                                   errno = 0;
                                   settings.sync();
                                   if (settings.status() != QSettings::AccessError)
                                       return 0;
                                   qtFailed = errno;
                                   return errno ? errno : EIO;
                               },
                               [&](const QByteArray& onDisk, const QString& draft) {
                                   return readsWhole(onDisk, draft, held, keys);
                               },
                               keepOriginal};
    QByteArray state;
    const StoreResult stored = storeFile(in, content, [&](const QByteArray& onDisk, const struct stat& about) {
        state = settingsFileState(about, onDisk);
        if (placing)
            placing(state);
    });
    if (!stored.placed)
        return failed(qtFailed ? *qtFailed : stored.error);
    // Placed, a damaged file's included: what Qt could read of it is kept,
    // and its bytes were copied aside first. The callers note the new state.
    return {QSettings::NoError, 0, state, stored.damagedCopy};
}

} // namespace

} // namespace ComponentModel
