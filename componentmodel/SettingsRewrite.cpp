#include "componentmodel/SettingsRewrite.h"

#include "componentmodel/FileDraft.h"
#include "componentmodel/FileOwner.h"
#include "componentmodel/SettingsDamage.h"
#include "componentmodel/SettingsFileLock.h"
#include "componentmodel/WritePlace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace ComponentModel {

namespace {

SettingsWrite failed(int error, QSettings::Status status = QSettings::AccessError) { return {status, error}; }

// The one write behind both: `start`, where given, stands for what the
// file holds.
SettingsWrite rewrite(const QString& file, const std::function<void(QSettings&, const QByteArray& state)>& change,
                      const QByteArray* start, const SettingsPlacing& placing = {});

QStringList sorted(QStringList keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Whether `draft` is whole: what was written to it unchanged, or what
// Qt's settings made of it, ending as they end a file they wrote whole,
// with every key of `keys`. What the disk gave back, and the draft's state
// as it gave it, go to `onDisk` and `status`.
bool readsWhole(const FileDraft& draft, const QByteArray& written, const QStringList& keys, QByteArray& onDisk,
                struct stat& status)
{
    if (draft.read(onDisk, &status) != 0)
        return false;
    // Ours unchanged: whole only where Qt had nothing to write. On a full
    // disk Qt's save can fail without a word and leave the draft as it
    // was, empty for a record: that lacks keys Qt's settings hold.
    const bool unchanged = onDisk == written;
    if (!unchanged && (keys.isEmpty() ? !onDisk.isEmpty() : !onDisk.endsWith('\n')))
        return false;
    const QSettings back(draft.path(), QSettings::IniFormat);
    // What Qt reads of a damaged file it did not rewrite is what it held.
    return (unchanged || back.status() == QSettings::NoError) && sorted(back.allKeys()) == keys;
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
    return rewrite(file, [&change](QSettings& settings, const QByteArray&) { change(settings); }, start);
}

SettingsWrite rewriteSettingsFileAsFound(const QString& file,
                                         const std::function<void(QSettings&, const QByteArray& state)>& change,
                                         const SettingsPlacing& placing)
{
    return rewrite(file, change, nullptr, placing);
}

namespace {

SettingsWrite rewrite(const QString& file, const std::function<void(QSettings&, const QByteArray& state)>& change,
                      const QByteArray* start, const SettingsPlacing& placing)
{
    errno = 0;
    if (!makeFolders(QFileInfo(file).path()))
        return failed(errno);
    // Refused before any lock or draft is made.
    const WritePlace place = writePlace(file);
    if (place.error)
        return failed(place.error);
    // Qt's settings of other programs lock the name they were given, a
    // link's own; the lock of the file written stands beside it.
    const SettingsFileLock lock(file);
    if (!lock.taken())
        return failed(lock.error());
    std::optional<SettingsFileLock> written;
    if (place.file != file && !written.emplace(place.file).taken())
        return failed(written->error());
    QByteArray held;
    if (start)
        held = *start;
    else if (const int error = readWholeFile(place.file, held); error != 0 && error != ENOENT)
        return failed(error);
    // Kept as it was before the first store loses what Qt cannot write back.
    if (const int error = start ? 0 : keepSettingsQtCannotGiveBack(place.file, held))
        return failed(error);
    const QByteArray found = settingsFileState(place.file, held);
    FileDraft draft(place.file);
    if (const int error = draft.make(held))
        return failed(error);
    QStringList keys;
    {
        QSettings settings(draft.path(), QSettings::IniFormat);
        change(settings, found);
        keys = sorted(settings.allKeys());
        errno = 0;
        settings.sync();
        // Qt says only that it failed; the system's word is left in errno.
        if (settings.status() == QSettings::AccessError)
            return failed(errno);
    }
    // Read back under a name Qt's settings have not seen: they would answer
    // from what they made.
    if (const int error = draft.rename())
        return failed(error);
    QByteArray placed;
    struct stat draftStatus;
    if (!readsWhole(draft, held, keys, placed, draftStatus))
        return failed(ENOSPC);
    // Of the draft as it was read back, which the rename keeps: by then its
    // name may lead nowhere or to another file (its folder moved), and a
    // state noted of that fits no file the next start finds.
    const QByteArray state = settingsFileState(draftStatus, placed);
    if (placing)
        placing(state);
    if (const int error = draft.place())
        return failed(error);
    // Placed, a damaged file's included: what Qt could read of it is kept,
    // and its bytes were copied aside first. The callers note the new state.
    return {QSettings::NoError, 0, state};
}

} // namespace

} // namespace ComponentModel
