/*
 * Sorts the names beside a file into leftovers of a cut-short write, and builds a run folder's
 * test of which entries are its own: the file itself, a Qt settings draft of it, or such a
 * leftover.
 */
#include "componentmodel/StoreLeftovers.h"

#include "componentmodel/FileDraft.h"
#include "componentmodel/FileHelpers.h"

#include <QFileInfo>

namespace ComponentModel {

namespace {

bool isLockName(const QString& entry, const QString& file)
{
    return entry == file + QLatin1String(".lock") || entry == file + QLatin1String(".lock.rmlock");
}

// Qt's settings save a file through a draft of their own beside it.
bool isQtsDraftName(const QString& entry, const QString& file)
{
    return FileHelpers::isTemporaryName(entry, file + QLatin1Char('.'));
}

} // namespace

StoreLeftover storeLeftoverKind(const QString& entry, const QString& name)
{
    if (isLockName(entry, name))
        return StoreLeftover::Lock;
    // The entry is cut where a draft of `name` would end, six characters past its stem: the draft
    // alone is a File, the draft plus ".lock" a Lock, and the draft plus "." and six more a Qt
    // draft, so a File.
    const int draftLength = int(draftStem(name).size()) + 6;
    const QString draft = entry.left(draftLength), after = entry.mid(draftLength);
    if (!isDraftName(draft, name))
        return StoreLeftover::None;
    if (after.isEmpty() || isQtsDraftName(entry, draft))
        return StoreLeftover::File;
    return isLockName(entry, draft) ? StoreLeftover::Lock : StoreLeftover::None;
}

RunFolder::OwnFile ownFiles(const QStringList& files)
{
    return [files](const QString& relative) {
        const QFileInfo file(relative);
        for (const QString& own : files) {
            const QFileInfo ownFile(own);
            if (ownFile.path() == file.path() &&
                (file.fileName() == ownFile.fileName() || isQtsDraftName(file.fileName(), ownFile.fileName()) ||
                 storeLeftoverKind(file.fileName(), ownFile.fileName()) != StoreLeftover::None))
                return true;
        }
        return false;
    };
}

} // namespace ComponentModel
