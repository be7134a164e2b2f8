#include "viewmodel/UnfinishedStores.h"

#include "componentmodel/RunFolder.h"
#include "componentmodel/SettingsFileLock.h"
#include "componentmodel/StoreLeftovers.h"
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

void removeBeside(const QString& path)
{
    const QFileInfo file(path);
    const QString name = file.fileName();
    if (name.isEmpty())
        return;
    const QDir folder = file.absoluteDir();
    // Not by a wildcard, which a name's own brackets would change.
    for (const QString& candidate : folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        const ComponentModel::StoreLeftover kind = ComponentModel::storeLeftoverKind(candidate, name);
        const QString leftover = folder.filePath(candidate);
        const QByteArray encoded = QFile::encodeName(leftover);
        struct stat status;
        if (kind == ComponentModel::StoreLeftover::None || ::lstat(encoded.constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (kind == ComponentModel::StoreLeftover::Lock)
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
