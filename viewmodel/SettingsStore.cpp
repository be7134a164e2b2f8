/*
 * Carries out the settings store: each store syncs its QSettings while marked in flight, then
 * hands the write to the copies unless they keep the settings out or hold them; otherwise Qt's own
 * status decides. Reports of writes, from the mirror's thread or from a store, are posted through
 * `results_` and handled on this object's thread. There they are sorted by place into `told_` or
 * `toldOfCopies_` before becoming messages. checkRead runs the start's checks in a fixed order:
 * files too large, a refused copy, a kept-out file, then Qt's read status.
 */
#include "viewmodel/SettingsStore.h"

#include "viewmodel/StoresInFlight.h"

#include "files/DTFailureReason.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QtDebug>

#include <cerrno>

namespace ViewModel {

namespace {

// Paths in messages use the platform's separators, such as backslashes on Windows.
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// A format error wins over the file system. Otherwise a directory at the path gives EISDIR and an
// existing file that cannot be read gives EACCES, both put into words by file_access_reason;
// anything else, such as a missing file, gives the plain words.
QString readProblem(const QSettings& settings, const QString& file)
{
    const QFileInfo info(file);
    if (settings.status() == QSettings::FormatError)
        return SettingsStore::tr("it is damaged");
    const int error = info.isDir() ? EISDIR : info.isFile() && !info.isReadable() ? EACCES : 0;
    return error ? QString::fromStdString(kestrel::errors::file_access_reason(error))
                 : SettingsStore::tr("it cannot be opened");
}

} // namespace

SettingsStore::SettingsStore() : results_(this)
{
    // Made by whichever thread stores first (the storyboard saves on a
    // thread of its own); what it tells runs on the window's.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

SettingsStore::~SettingsStore() = default;

// Calls posted through `results_` are taken here first; any other event goes on to QObject.
bool SettingsStore::event(QEvent* event) { return results_.handled(event) || QObject::event(event); }

SettingsStore& SettingsStore::instance()
{
    // A function-local static: made once on the first call, from whichever thread calls first, and
    // destroyed at the program's exit.
    static SettingsStore store;
    return store;
}

void SettingsStore::workOnCopies()
{
    // With this object as the context, the copies learn that the program's end has begun on this
    // object's thread.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { copies_.endBegins(); });
    // The mirror reports on its writing thread; posting the report lets reported() run on this
    // object's thread, in the order the reports came.
    copies_.start([this](SettingsMirror::Place place, const QString& file, const QString& cause) {
        results_.postCall([this, place, file, cause] { reported(place, file, cause); });
    });
}

void SettingsStore::finish() { copies_.finish(); }

bool SettingsStore::store(QSettings& settings)
{
    {
        // The in-flight mark lasts only for the sync, not for the write-back that follows it.
        const StoreInFlight inFlight;
        settings.sync();
    }
    // Kept out: the user knows from the start that nothing is stored. Held
    // in memory: the mirror takes what changed there and tells.
    if (keepsOut() || copies_.writeBack(true))
        return true;
    // Not held and not kept out: Qt wrote its own file during the sync, so its status is the
    // answer. A store that worked is posted too, so that a later failure is told again.
    const bool written = settings.status() == QSettings::NoError;
    const QString file = settings.fileName();
    const QString cause = written ? QString() : settingsStoreProblem({settings.status(), 0}, file);
    results_.postCall([this, file, cause] { reported(SettingsMirror::Place::UserFile, file, cause); });
    return written;
}

bool SettingsStore::note(QSettings& settings)
{
    {
        const StoreInFlight inFlight;
        settings.sync();
    }
    // The records are kept on the caller's thread before store() hands the write on.
    copies_.noteNow();
    return store(settings);
}

void SettingsStore::remove(const QString& key)
{
    copies_.remove(key);
    // A default QSettings is stored so that the write-back, retrying what failed, follows the
    // removal.
    QSettings settings;
    store(settings);
}

void SettingsStore::reported(SettingsMirror::Place place, const QString& file, const QString& cause)
{
    // Each place keeps its own memory, so a working write of the user's file does not reset what
    // was told of the folder.
    ProblemMemory& told = place == SettingsMirror::Place::UserFile ? told_ : toldOfCopies_;
    // Only folder reports change `recordsKept_`, which storeFailed reads: a folder failure
    // followed by a user's file failure says that no disk keeps the latest changes.
    if (place == SettingsMirror::Place::Copies)
        recordsKept_ = cause.isEmpty();
    if (cause.isEmpty())
        told.storeWorked();
    else if (place == SettingsMirror::Place::UserFile)
        storeFailed(file, cause);
    else
        copiesFailed(file, cause);
}

void SettingsStore::storeFailed(const QString& file, const QString& cause)
{
    qWarning().noquote() << "[SettingsStore] the settings could not be stored:" << file << cause;
    // Already queued: told at once, in its place among what was queued.
    const QString message = tr("The settings could not be stored in \"%1\" (on the disk at \"%2\"): %3.")
                                 .arg(shown(file), shown(diskOf(file)), cause) +
                            QLatin1Char('\n') +
                            (recordsKept_ ? tr("Until they can be stored, the latest changes are kept for the program's "
                                               "next start.")
                                          : tr("No disk keeps the latest changes for the program's next start either: "
                                               "they are lost unless they can be stored before the program ends."));
    // The wording depends on `recordsKept_`, so the same file and cause are told again once the
    // folder's state changes.
    if (told_.isNew(message))
        emit problem(message);
}

void SettingsStore::copiesFailed(const QString& folder, const QString& cause)
{
    qWarning().noquote() << "[SettingsStore] the settings' records for the next start could not be kept:" << folder
                         << cause;
    const QString message =
        tr("The settings could not be stored in the working folder \"%1\" (on the disk at \"%2\"): %3.")
            .arg(shown(folder), shown(diskOf(folder)), cause) +
        QLatin1Char('\n') +
        tr("The program keeps them and stores them in \"%1\" as they change; should the program be killed "
           "before it has stored a change there, that change is lost.")
            .arg(shown(copies_.userFile(QString())));
    if (toldOfCopies_.isNew(message))
        emit problem(message);
}

bool SettingsStore::checkRead(const QSettings& settings)
{
    for (const auto& [user, standIn] : copies_.tooLarge())
        tell(tr("The settings in \"%1\" could not be read: %2, more than the program reads.")
                 .arg(shown(user), SettingsCopies::tooLargeWords()) +
             QLatin1Char('\n') +
             tr("The program leaves it as it is and starts with the settings kept in \"%1\", where it stores "
                "their changes while that file stays so large.")
                 .arg(shown(standIn)));
    // A refused copy and a kept-out file both return false: the run starts with its own settings.
    if (!copies_.refused().isEmpty()) {
        const QString folder = copies_.refusedFolder();
        tell(tr("The settings could not be copied into the working folder \"%1\" (on the disk at \"%2\"): %3.")
                 .arg(shown(folder), shown(diskOf(folder)), copies_.refused()) +
             QLatin1Char('\n') +
             tr("The program starts with its own settings and leaves \"%1\" as it is; changes to the settings "
                "will be lost when the program ends.")
                 .arg(shown(copies_.keptOut())));
        return false;
    }
    if (keepsOut()) {
        tell(tr("The settings in \"%1\" could not be read: %2.").arg(shown(copies_.keptOut()), copies_.keptOutKind()) +
             QLatin1Char('\n') +
             tr("The program starts with its own settings and leaves what stands there as it is; changes to "
                "the settings will be lost when the program ends."));
        return false;
    }
    // Held in memory, read whole at the start: Qt's word on its own file
    // says nothing of them.
    if (copies_.held() || settings.status() == QSettings::NoError)
        return true;
    const QString file = copies_.userFile(settings.fileName());
    const QString cause = readProblem(settings, file);
    qWarning().noquote() << "[SettingsStore] the settings could not be read:" << file << cause;
    tell(tr("The settings in \"%1\" could not be read: %2.").arg(shown(file), cause) + QLatin1Char('\n') +
         tr("The program starts with its own settings."));
    return false;
}

void SettingsStore::tell(const QString& message)
{
    // `told_` is shared with storeFailed, so the same text is told only when it counts as new.
    if (!told_.isNew(message))
        return;
    QMetaObject::invokeMethod(
        this, [this, message] { emit problem(message); }, Qt::QueuedConnection);
}

} // namespace ViewModel
