#include "componentmodel/SettingsDamage.h"

#include "componentmodel/DamagedCopy.h"
#include "componentmodel/FileDraft.h"

#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QtDebug>

#include <cerrno>
#include <mutex>

namespace ComponentModel {

namespace {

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

QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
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

} // namespace

int keepSettingsQtCannotGiveBack(const QString& file, const QByteArray& held)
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
        qInfo().noquote() << "[Settings]" << file
                          << "holds what the settings cannot write back as it is; it is kept as it was in" << copy;
    }
    markLooked(file);
    return 0;
}

} // namespace ComponentModel
