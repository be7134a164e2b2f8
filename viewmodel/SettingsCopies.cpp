#include "viewmodel/SettingsCopies.h"

#include "viewmodel/StoreProblem.h"
#include "viewmodel/UnfinishedStores.h"

#include "componentmodel/FileDraft.h"
#include "componentmodel/RunFolder.h"
#include "componentmodel/SettingsMemory.h"
#include "componentmodel/StoreLeftovers.h"

#include "files/DTFailureReason.h"
#include "files/DTRegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

#include <sys/stat.h>

#include <cerrno>
#include <optional>

namespace ViewModel {

using ComponentModel::RunFolder;
using ComponentModel::SettingsChanges;

namespace {

QString userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/');
}

// The files a QSettings of the user's scope reads, as Qt names them on
// this platform below the configuration folder: the application's, then
// the organisation's.
QStringList userSettingsFiles()
{
    const QString organization = QCoreApplication::organizationName();
    return {organization + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(".conf"),
            organization + QStringLiteral(".conf")};
}

// What stands at the user's file `path`, when Qt may not open it (it
// would open whatever stands there); empty for a regular file or nothing.
QString irregular(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return QString::fromStdString(kestrel::irregular_file_reason(status.st_mode));
    return QString();
}

// The most of a settings file the program reads: far more than its own
// settings take. A larger one (a damaged file of a million keys) would hold
// the start for a minute, and its every write the end past its backstop.
const qint64 mostSettingsBytes = qint64(10) << 20;

bool isTooLarge(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size > mostSettingsBytes;
}

// The file that stands in for the user's settings file `name` while that
// one is too large: in the per-user data folder, where every such run
// finds what the last one stored.
QString standInFor(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/settings/") + name;
}

// Where Qt's settings find the run's files, below the run's folder.
const QString views = QStringLiteral("views");

// The files the run keeps in its folder: the records and stand-ins of
// each settings file of `names`, and the private copy of Qt's file dialog
// memory (mvvm/QtFileDialogMemory.h), which lies in a folder of the run's
// too.
QStringList runsFiles(const QStringList& names)
{
    QStringList files{QStringLiteral("QtProject.conf")};
    for (const QString& name : names)
        files << SettingsMirror::recordsOf(name) << views + QLatin1Char('/') + name;
    return files;
}

struct UserFile {
    ComponentModel::SettingsValues values;
    // The state it was read in.
    QByteArray state;
};

// What the user's file at `path` holds, and the state it was read in
// (nothing stands there: nothing, as an empty file's); why it could not be
// read in `unreadable`.
UserFile readUserFile(const QString& path, QString& unreadable)
{
    // Read as bytes around Qt's read of it, until both reads and the file's
    // state agree: the values are then those of the state taken.
    for (int tries = 0; tries < 5; ++tries) {
        QByteArray before, after;
        const int error = ComponentModel::readWholeFile(path, before);
        const QByteArray state = ComponentModel::settingsFileState(path, before);
        if (error == ENOENT)
            return {{}, state};
        if (error != 0) {
            // Something other than a folder on the way: named by what it is.
            const QString onTheWay = error == ENOTDIR ? folderProblem(QFileInfo(path).path()) : QString();
            unreadable = !onTheWay.isEmpty() ? onTheWay
                                              : QString::fromStdString(kestrel::errors::file_access_reason(error));
            return {};
        }
        const ComponentModel::SettingsValues values = ComponentModel::settingsValues(path);
        if (ComponentModel::readWholeFile(path, after) == 0 && after == before &&
            ComponentModel::settingsFileState(path, after) == state)
            return {values, state};
    }
    unreadable = QString::fromStdString(kestrel::errors::file_access_reason(EBUSY));
    return {};
}

} // namespace

SettingsCopies::SettingsCopies() = default;

SettingsCopies::~SettingsCopies() = default;

void SettingsCopies::start(SettingsMirror::Report report)
{
    const QString config = userConfigFolder();
    const QStringList names = userSettingsFiles();
    // The user's files, or where one is too large, the file in its place.
    QStringList paths;
    for (const QString& name : names) {
        QString path = config + name;
        if (isTooLarge(path)) {
            tooLarge_ << std::pair(path, standInFor(name));
            qWarning().noquote() << "[SettingsStore] the settings file is larger than the program reads and is left"
                                    " alone:"
                                 << path << "; the settings of the runs go to" << standInFor(name) << "meanwhile";
            path = standInFor(name);
        }
        if (const QString kind = irregular(path); !kind.isEmpty())
            return keepOut(path, kind);
        if (isTooLarge(path))
            return keepOut(path, tooLargeWords());
        paths << path;
    }
    QList<UserFile> users;
    for (const QString& path : paths) {
        QString unreadable;
        users << readUserFile(path, unreadable);
        if (!unreadable.isEmpty())
            return keepOut(path, unreadable);
    }
    // What runs that ended without their end left, the oldest first: only
    // a folder that holds nothing but what a run writes there is a run's.
    ownFile_ = ComponentModel::ownFiles(runsFiles(names));
    const RunFolder::OwnFile& own = ownFile_;
    QStringList leftBehind;
    RunFolder::removeHalfMade(QCoreApplication::applicationName());
    for (const QString& folder : RunFolder::leftBehind(QCoreApplication::applicationName())) {
        if (RunFolder::holdsOnly(folder, own))
            leftBehind << folder;
        else
            qWarning().noquote() << "[SettingsStore] a run's working folder holds files of no run's and is left alone:"
                                 << folder;
    }
    QList<ComponentModel::SettingsMemory::File> held;
    QList<SettingsMirror::File> files;
    QStringList mergedFrom;
    for (int i = 0; i < names.size(); ++i) {
        QList<SettingsMirror::LeftBehind> left;
        QStringList leftIn;
        for (const QString& folder : leftBehind) {
            const auto run = SettingsMirror::leftBehind(folder, names[i]);
            if (!run) {
                qInfo().noquote() << "[SettingsStore] a run's records of the settings are missing or cut short;"
                                     " nothing is taken of them:"
                                  << folder << names[i];
                continue;
            }
            if (!run->storedIn(users[i].state))
                qInfo().noquote() << "[SettingsStore] the settings file was written since the run that left" << folder
                                  << "last read or wrote it; nothing is taken of that run's:" << config + names[i];
            left << *run;
            leftIn << folder;
        }
        QList<int> takenFrom;
        const SettingsChanges merged =
            SettingsMirror::mergeLeftBehind(users[i].values, users[i].state, left, &takenFrom);
        for (const int run : takenFrom)
            if (!mergedFrom.contains(leftIn[run]))
                mergedFrom << leftIn[run];
        ComponentModel::SettingsValues values = users[i].values;
        values.insert(merged.set);
        for (const QString& key : merged.removed)
            values.remove(key);
        held << ComponentModel::SettingsMemory::File{names[i], values};
        files << SettingsMirror::File{paths[i], names[i], users[i].values, merged.removed, users[i].state, merged.set};
    }
    for (const QString& path : paths)
        removeUnfinishedStores(path);
    // And what a file chooser killed while it wrote back its dialog's
    // memory left beside the user's Qt settings (mvvm/QtFileDialogMemory.h).
    removeUnfinishedStores(config + QStringLiteral("QtProject.conf"));

    QString refusal;
    // A folder that took what Qt's settings open but not the records, used
    // where no later place takes both: the run then works from memory.
    std::unique_ptr<RunFolder> withoutRecords;
    std::unique_ptr<SettingsMirror> mirrorWithoutRecords;
    const auto settle = [&](std::unique_ptr<RunFolder> folder, std::unique_ptr<SettingsMirror> mirror) {
        folder_ = std::move(folder);
        mirror_ = std::move(mirror);
        if (withoutRecords && withoutRecords != folder_) {
            mirrorWithoutRecords->discard();
            mirrorWithoutRecords.reset();
            withoutRecords->remove(own);
        }
        ComponentModel::SettingsMemory::use(folder_->handle() + QLatin1Char('/') + views, held);
        for (int i = 0; i < names.size(); ++i)
            copies_.append({paths[i], folder_->handle() + QLatin1Char('/') + views + QLatin1Char('/') + names[i]});
        // Only once this run's folder holds what they left, whole.
        for (const QString& folder : mirror_->recordsKept() ? leftBehind : QStringList()) {
            if (mergedFrom.contains(folder))
                qInfo().noquote() << "[SettingsStore] merged the settings a run left in" << folder;
            if (!RunFolder::removeFolder(folder, own))
                qWarning().noquote() << "[SettingsStore] a run's working folder could not be removed:" << folder;
        }
        mirror_->writeBack(true);
    };
    for (const QString& place : RunFolder::places()) {
        auto folder = std::make_unique<RunFolder>(QCoreApplication::applicationName(), place);
        const int error = folder->isValid()
                              ? ComponentModel::SettingsMemory::use(folder->handle() + QLatin1Char('/') + views, held)
                              : folder->error();
        if (error) {
            // Another place may take them.
            refusedFolder_ = folder->isValid() ? folder->path() : place;
            refusal = settingsStoreProblem({QSettings::AccessError, error}, refusedFolder_);
            qWarning().noquote() << "[SettingsStore] no working folder for the settings in" << refusedFolder_ << ":"
                                 << refusal;
            folder->remove(own);
            continue;
        }
        auto mirror = std::make_unique<SettingsMirror>(*folder, files, report);
        if (mirror->recordsKept())
            return settle(std::move(folder), std::move(mirror));
        qWarning().noquote() << "[SettingsStore] no room for the settings' records in" << folder->path();
        if (!withoutRecords) {
            withoutRecords = std::move(folder);
            mirrorWithoutRecords = std::move(mirror);
        } else {
            mirror->discard();
            mirror.reset();
            folder->remove(own);
        }
    }
    if (withoutRecords)
        return settle(std::move(withoutRecords), std::move(mirrorWithoutRecords));
    // No place took a folder: Qt's settings would find none of the run's.
    refused_ = refusal;
    keepOut(config + names.constFirst(), refusal);
}

QString SettingsCopies::tooLargeWords()
{
    return QStringLiteral("larger than %1 MiB").arg(mostSettingsBytes >> 20);
}

void SettingsCopies::keepOut(const QString& path, const QString& kind)
{
    keptOut_ = path;
    keptOutKind_ = kind;
    // Every QSettings starts from the defaults and keeps what it sets for
    // the run alone.
    ComponentModel::SettingsMemory::useNone();
    qWarning().noquote() << "[SettingsStore] the settings file is left alone:" << path << kind
                         << "; the settings of this run are not stored";
}

void SettingsCopies::finish()
{
    std::unique_ptr<SettingsMirror> mirror;
    {
        const std::lock_guard<std::mutex> lock(mirrorMutex_);
        mirror = std::move(mirror_);
    }
    const bool written = !mirror || mirror->finish();
    const bool recorded = mirror && mirror->recordsHold();
    mirror.reset();
    if (!folder_)
        return;
    // What the user's file could not take stays for the next start, which
    // takes it where the file has not moved on since.
    if (written)
        folder_->remove(ownFile_);
    else if (recorded)
        qWarning().noquote() << "[SettingsStore] the settings' latest changes are kept for the next start in"
                             << folder_->path();
    else
        qWarning().noquote() << "[SettingsStore] the settings' latest changes are lost: neither the settings file nor"
                                " the working folder took them:"
                             << folder_->path();
}

QString SettingsCopies::userFile(const QString& fileName) const
{
    if (fileName.isEmpty() && !copies_.isEmpty())
        return copies_.constFirst().first;
    for (const auto& [user, copy] : copies_)
        if (copy == fileName)
            return user;
    return fileName;
}

void SettingsCopies::endBegins()
{
    const std::lock_guard<std::mutex> lock(mirrorMutex_);
    if (mirror_)
        mirror_->stopLooking();
}

bool SettingsCopies::writeBack(bool retry)
{
    const std::lock_guard<std::mutex> lock(mirrorMutex_);
    if (mirror_)
        mirror_->writeBack(retry);
    return mirror_ != nullptr;
}

bool SettingsCopies::noteNow()
{
    const std::lock_guard<std::mutex> lock(mirrorMutex_);
    if (mirror_)
        mirror_->noteNow();
    return mirror_ != nullptr;
}

void SettingsCopies::remove(const QString& key)
{
    const std::lock_guard<std::mutex> lock(mirrorMutex_);
    if (mirror_)
        mirror_->remove(key);
    else
        QSettings().remove(key);
}

} // namespace ViewModel
