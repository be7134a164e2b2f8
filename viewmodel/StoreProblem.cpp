#include "viewmodel/StoreProblem.h"

#include "componentmodel/SettingsFileLock.h"
#include "componentmodel/WritePlace.h"

#include "files/DTRegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ViewModel {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ViewModel::StoreProblem", text); }

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The closest folder on the way to `path` that exists (or whatever stands
// there instead of a folder).
QString nearestExisting(QString path)
{
    while (!QFileInfo::exists(path)) {
        const QString up = QFileInfo(path).absolutePath();
        if (up == path)
            break;
        path = up;
    }
    return path;
}

QString errnoProblem(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return tr("the disk is full");
    case EROFS:
        return tr("the disk is read-only");
    case EISDIR:
        return tr("a folder is in the way");
    case EACCES:
    case EPERM:
        return tr("no permission to write it");
    case EAGAIN:
        return tr("another program keeps it locked");
    case ESTALE:
        return tr("another folder was put in place of the one made for it");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// What stands where the lock of the file at `path` belongs and is no lock
// (componentmodel/SettingsFileLock.h), in words; empty for nothing.
QString lockObstacleProblem(const QString& path)
{
    for (const QString& lock : {path + QStringLiteral(".lock"), path + QStringLiteral(".lock.rmlock")}) {
        const ComponentModel::LockObstacle obstacle = ComponentModel::lockObstacle(lock);
        if (!obstacle.stands)
            continue;
        const QString kind = obstacle.link && obstacle.mode == 0
                                 ? tr("a link to nothing")
                                 : QString::fromLatin1(kestrel::file_kind_words(mode_t(obstacle.mode)));
        const QString what = obstacle.link && obstacle.mode != 0 ? tr("a link to %1").arg(kind) : kind;
        return tr("%1 stands where its lock belongs: \"%2\"").arg(what, shown(lock));
    }
    return QString();
}

// What stands at the end of the links at `place` that no file is written
// over, in words, as for one at the file's own place; empty where a file
// may be written there, and where no link leads to a folder, or to nothing
// in a folder missing, that the checks after it name.
QString placeProblem(const ComponentModel::WritePlace& place)
{
    if (place.error == 0)
        return QString();
    if (place.foreignLink)
        return tr("a link of another user's to \"%1\", which is not theirs: a run as root does not follow it")
            .arg(shown(place.file));
    if (place.error == ELOOP && place.link)
        return tr("a loop of links");
    if (place.mode != 0 && !S_ISDIR(place.mode) && !place.link)
        return QString::fromStdString(kestrel::irregular_file_reason(mode_t(place.mode)));
    if (!place.link)
        return QString();
    if (place.mode != 0)
        return tr("not a regular file: a link to %1 (\"%2\")")
            .arg(QString::fromLatin1(kestrel::file_kind_words(mode_t(place.mode))), shown(place.file));
    if (place.error == ENOENT || place.error == ENOTDIR)
        return tr("a link to \"%1\", whose folder does not exist").arg(shown(place.file));
    return tr("a link to \"%1\": %2").arg(shown(place.file), errnoProblem(place.error));
}

} // namespace

QString folderProblem(const QString& folder)
{
    // Climbed until something stands: what the step below it met tells
    // why the folder cannot be reached.
    QString path = folder;
    int below = 0;
    struct stat status;
    while (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        below = errno;
        const QString up = QFileInfo(path).absolutePath();
        if (up == path)
            return QString();
        path = up;
    }
    if (S_ISREG(status.st_mode))
        return tr("\"%1\" is a file where a folder should be").arg(shown(path));
    if (!S_ISDIR(status.st_mode))
        return tr("\"%1\" is %2 where a folder should be")
            .arg(shown(path), QString::fromLatin1(kestrel::file_kind_words(mode_t(status.st_mode))));
    if (path == folder)
        return QString();
    if (below == EACCES)
        return tr("no permission to enter the folder \"%1\"").arg(shown(path));
    // Missing: made where it can be, so why it cannot be made tells more.
    const int making = ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0 ? 0 : errno;
    if (making == EROFS || making == EACCES)
        return tr("the folder \"%1\" cannot be made: %2")
            .arg(shown(folder), making == EROFS ? tr("the disk is read-only")
                                                : tr("no permission to write in \"%1\"").arg(shown(path)));
    return tr("the folder \"%1\" does not exist").arg(shown(folder));
}

QString storeProblem(const QString& path, int error, const QString& fallback)
{
    const ComponentModel::WritePlace place = ComponentModel::writePlace(path);
    // Refused before anything else was tried.
    if (error == ENOLCK)
        for (const QString& locked : {path, place.file})
            if (const QString obstacle = lockObstacleProblem(locked); !obstacle.isEmpty())
                return obstacle;
    if (const QString refused = placeProblem(place); !refused.isEmpty())
        return refused;
    // The rest is looked at where the file is written.
    const QFileInfo file(place.link && place.error == 0 ? place.file : path);
    if (file.isDir())
        return tr("a folder is in the way");
    const QString folder = file.absolutePath();
    if (const QString missing = folderProblem(folder); !missing.isEmpty())
        return missing;
    const QByteArray folderName = QFile::encodeName(folder);
    if (::access(folderName.constData(), W_OK) != 0)
        return errno == EROFS ? tr("the disk is read-only") : tr("the folder is read-only");
    if (file.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return errno == EROFS ? tr("the disk is read-only") : tr("the file is read-only");
    struct statvfs disk;
    if (::statvfs(folderName.constData(), &disk) == 0 && disk.f_bavail == 0)
        return tr("the disk is full");
    if (error != 0)
        return errnoProblem(error);
    return fallback;
}

QString diskOf(const QString& path)
{
    QString disk = nearestExisting(QFileInfo(path).absoluteFilePath());
    struct stat status;
    if (::stat(QFile::encodeName(disk).constData(), &status) != 0)
        return path;
    for (;;) {
        const QString up = QFileInfo(disk).absolutePath();
        struct stat above;
        if (up == disk || ::stat(QFile::encodeName(up).constData(), &above) != 0 || above.st_dev != status.st_dev)
            return disk;
        disk = up;
    }
}

} // namespace ViewModel
