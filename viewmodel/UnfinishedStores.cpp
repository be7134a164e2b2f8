#include "viewmodel/UnfinishedStores.h"

#include "componentmodel/RunFolder.h"
#include "componentmodel/SettingsFileLock.h"
#include "componentmodel/StoreLeftovers.h"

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
    // The lock stands beside the name the store was given; a file kept
    // behind a link is drafted beside the file the link leads to.
    removeBeside(path);
    const QFileInfo file(path);
    if (file.isSymLink() && !file.canonicalFilePath().isEmpty())
        removeBeside(file.canonicalFilePath());
}

} // namespace ViewModel
