#include "componentmodel/SettingsRewrite.h"

#include "componentmodel/FileDraft.h"
#include "componentmodel/SettingsFileLock.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace ComponentModel {

namespace {

SettingsWrite failed(int error, QSettings::Status status = QSettings::AccessError) { return {status, error}; }

QStringList sorted(QStringList keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Whether the draft at `path` is whole: what was written to it unchanged,
// or what Qt's settings made of it, ending as they end a file they wrote
// whole, with every key of `keys`.
bool readsWhole(const QString& path, const QByteArray& written, const QStringList& keys)
{
    QByteArray onDisk;
    if (readWholeFile(path, onDisk) != 0)
        return false;
    // Ours, written whole and unchanged: Qt had nothing to write.
    if (onDisk == written)
        return true;
    if (keys.isEmpty() ? !onDisk.isEmpty() : !onDisk.endsWith('\n'))
        return false;
    const QSettings back(path, QSettings::IniFormat);
    return back.status() == QSettings::NoError && sorted(back.allKeys()) == keys;
}

} // namespace

SettingsWrite rewriteSettingsFile(const QString& file, const std::function<void(QSettings&)>& change,
                                  const QByteArray* start)
{
    errno = 0;
    if (!QDir().mkpath(QFileInfo(file).path()))
        return failed(errno);
    const SettingsFileLock lock(file);
    if (!lock.taken())
        return failed(lock.error());
    QByteArray held;
    if (start)
        held = *start;
    else if (const int error = readWholeFile(file, held); error != 0 && error != ENOENT)
        return failed(error);
    FileDraft draft(file);
    if (const int error = draft.make(held))
        return failed(error);
    QStringList keys;
    QSettings::Status read;
    {
        QSettings settings(draft.path(), QSettings::IniFormat);
        read = settings.status();
        change(settings);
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
    if (!readsWhole(draft.path(), held, keys))
        return failed(ENOSPC);
    if (const int error = draft.place())
        return failed(error);
    // Written with what Qt could read of it, and said damaged, as Qt's own
    // write of a damaged file is.
    return {read, 0};
}

} // namespace ComponentModel
