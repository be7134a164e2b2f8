#include "viewmodel/UnfinishedStores.h"

#include "componentmodel/FileDraft.h"
#include "componentmodel/FileHelpers.h"
#include "componentmodel/RunFolder.h"
#include "componentmodel/SettingsFileLock.h"
#include "componentmodel/WritePlace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace ViewModel {

namespace {

enum class Leftover { None, File, Lock };

bool isLockName(const QString& entry, const QString& file)
{
    return entry == file + QLatin1String(".lock") || entry == file + QLatin1String(".lock.rmlock");
}

// What the entry of that name beside the file named `name` is: a lock of
// it, a draft of the program's writer, or what Qt's settings left as they
// wrote such a draft (their own draft of it, their lock of it).
Leftover leftoverKind(const QString& entry, const QString& name)
{
    if (isLockName(entry, name))
        return Leftover::Lock;
    const int draftLength = int(ComponentModel::draftStem(name).size()) + 6;
    const QString draft = entry.left(draftLength), after = entry.mid(draftLength);
    if (!ComponentModel::isDraftName(draft, name))
        return Leftover::None;
    const bool qtsDraft = after.startsWith(QLatin1Char('.')) && FileHelpers::isTemporaryName(after.mid(1), QString());
    if (after.isEmpty() || qtsDraft)
        return Leftover::File;
    return isLockName(entry, draft) ? Leftover::Lock : Leftover::None;
}

void removeBeside(const QString& path)
{
    const QFileInfo file(path);
    const QString name = file.fileName();
    if (name.isEmpty())
        return;
    const QDir folder = file.absoluteDir();
    // Not by a wildcard, which a name's own brackets would change.
    for (const QString& candidate : folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        const Leftover kind = leftoverKind(candidate, name);
        const QString leftover = folder.filePath(candidate);
        const QByteArray encoded = QFile::encodeName(leftover);
        struct stat status;
        if (kind == Leftover::None || ::lstat(encoded.constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (kind == Leftover::Lock)
            ComponentModel::removeAbandonedLock(leftover);
        else
            ::unlink(encoded.constData());
    }
}

} // namespace

void removeUnfinishedStores(const QString& path)
{
    if (ComponentModel::RunFolder::othersLive(QCoreApplication::applicationName()))
        return;
    // A file kept behind a link is drafted and locked beside the file the
    // links end at, made or not yet; a lock stands beside the link too.
    removeBeside(path);
    const QString written = ComponentModel::writePlace(path).file;
    if (written != path)
        removeBeside(written);
}

} // namespace ViewModel
