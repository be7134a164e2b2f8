/*
 * Reads a settings file whole through a QSettings in INI format, turns two key maps into the keys
 * added or changed, and applies a set of changes to a QSettings. The write functions pass that
 * application as a callback to rewriteSettingsFile or rewriteSettingsFileAsFound, which carry out
 * the rewrite. The remaining functions copy a settings file's bytes, test whether a file looks
 * whole, or point the user-scope paths of Qt's settings at a folder.
 */
#include "componentmodel/SettingsFiles.h"

#include "componentmodel/FileDraft.h"
#include "componentmodel/FileStore.h"
#include "componentmodel/WritePlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace ComponentModel {

SettingsValues settingsValues(const QString& file, QSettings::Status* status)
{
    const QSettings settings(file, QSettings::IniFormat);
    SettingsValues values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    if (status)
        *status = settings.status();
    return values;
}

SettingsChanges settingsChanges(const SettingsValues& before, const SettingsValues& now)
{
    SettingsChanges changes;
    for (auto value = now.cbegin(); value != now.cend(); ++value) {
        const auto was = before.constFind(value.key());
        // A key goes into `set` only when `now` adds it or changes its value, and nothing ever
        // goes into `removed`: before {a:1, b:2} and now {a:3} give set {a:3} and no removals.
        if (was == before.cend() || was.value() != value.value())
            changes.set.insert(value.key(), value.value());
    }
    return changes;
}

void applySettingsChanges(QSettings& settings, const SettingsChanges& changes)
{
    // Sets come before removals, so a key that is both set and named in `removed` ends up removed.
    for (auto value = changes.set.cbegin(); value != changes.set.cend(); ++value)
        settings.setValue(value.key(), value.value());
    for (const QString& key : changes.removed)
        settings.remove(key);
}

SettingsWrite writeSettingsChanges(const QString& file, const SettingsChanges& changes)
{
    return rewriteSettingsFile(file, [&changes](QSettings& settings) { applySettingsChanges(settings, changes); });
}

SettingsWrite writeSettingsChanges(const QString& file, const ChangesFor& changesFor, const SettingsPlacing& placing)
{
    return rewriteSettingsFileAsFound(
        file,
        [&changesFor](QSettings& settings, const QByteArray& state) {
            // `held` is the file as read at write time and goes to `changesFor` with the state, so
            // the changes are worked out against what the file holds then, not against an earlier
            // read.
            SettingsValues held;
            for (const QString& key : settings.allKeys())
                held.insert(key, settings.value(key));
            applySettingsChanges(settings, changesFor(held, state));
        },
        placing);
}

SettingsWrite writeSettingsValues(const QString& file, const SettingsValues& values)
{
    const QByteArray nothing;
    return rewriteSettingsFile(
        file, [&values](QSettings& settings) { applySettingsChanges(settings, {values, {}}); }, &nothing);
}

SettingsWrite writeSettingsValues(const StorePlace& place, const SettingsValues& values)
{
    return rewriteSettingsFile(
        place, [&values](QSettings& settings) { applySettingsChanges(settings, {values, {}}); }, QByteArray());
}

bool copySettingsFile(const QString& from, const StorePlace& to)
{
    QByteArray held;
    const int error = readWholeFile(from, held);
    // ENOENT with no link at `from` means nothing exists to copy, so this succeeds without writing
    // anything to `to`.
    if (error == ENOENT && !QFileInfo(from).isSymLink())
        return true;
    if (error == ENOENT)
        // A link to a file not made yet: nothing to copy, as nothing there.
        return writePlace(from).error == 0;
    // Any other read failure fails the copy; otherwise the bytes go to `to` in one store, and
    // success means they were placed.
    return error == 0 && storeFile(to, {held}).placed;
}

bool endsWhole(const QString& file)
{
    QFile settings(file);
    // An empty file, or one that cannot be opened or seeked, counts as not whole: "a=1\n" gives
    // true, while "a=1" gives false.
    if (!settings.open(QIODevice::ReadOnly) || settings.size() == 0 || !settings.seek(settings.size() - 1))
        return false;
    char last = 0;
    return settings.getChar(&last) && last == '\n';
}

bool readsWhole(const QString& file)
{
    QSettings::Status status;
    const SettingsValues values = settingsValues(file, &status);
    // A file that reads with no keys passes without the line-end check, so a faultless empty file
    // counts as whole even though endsWhole is false for it.
    return status == QSettings::NoError && (values.isEmpty() || endsWhole(file));
}

void useSettingsFolder(const QString& folder)
{
    // Both the native and the INI user-scope paths are set, so QSettings of either format looks in
    // `folder`.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

void useNoSettingsFolder() { useSettingsFolder(QStringLiteral("/dev/null/settings")); }

} // namespace ComponentModel
