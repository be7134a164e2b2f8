/*
 * These are pure string helpers, except isTaken, which looks at the disk. uniqueFilePath walks
 * numberedFileName's candidates in order and returns the first absolute path where nothing stands,
 * so both share the name cleaning and the 9999 limit.
 */
#include "componentmodel/FileHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace FileHelpers {

QString createUniqueId(const QString& suffix)
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix;
}

QString siblingFilePath(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    // completeBaseName drops only the last suffix: "/v/clip.take.mov" with ".mp4" gives
    // "/v/clip.take.mp4".
    return info.absoluteDir().absoluteFilePath(info.completeBaseName() + suffix);
}

QString sanitizeFileName(const QString& name)
{
    QString clean = name;
    for (const QChar c : {u':', u'*', u'/', u'\\'})
        clean.replace(c, u' ');
    // Each character is handled on its own, so the order does not matter: "a:b?c" becomes "a bc".
    clean.remove(u'?');
    for (const QChar c : {u'|', u'\'', u'"', u'<', u'>'})
        clean.replace(c, u' ');
    return clean;
}

QString filePathInDirectory(const QString& directory, const QString& name, const QString& extension)
{
    return QDir(directory).absoluteFilePath(sanitizeFileName(name) + extension);
}

namespace {

// Anything standing at the path takes its name, a link to nothing
// included: writing there would write wherever the link points.
bool isTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString numberedFileName(const QString& name, int number, const QString& extension)
{
    const QString base = sanitizeFileName(name);
    // Number 1, and any lower, gives the plain name; "clip" with 3 and ".mp4" gives "clip
    // (3).mp4".
    if (number <= 1)
        return base + extension;
    if (number > 9999)
        return QString();
    return base + QLatin1String(" (") + QString::number(number) + QLatin1Char(')') + extension;
}

QString uniqueFilePath(const QString& directory, const QString& name, const QString& extension)
{
    const QDir folder(directory);
    for (int n = 1;; ++n) {
        const QString candidate = numberedFileName(name, n, extension);
        // Ends the loop once n reaches 10000, when every numbered name was taken.
        if (candidate.isEmpty())
            return QString();
        if (!isTaken(folder.absoluteFilePath(candidate)))
            return folder.absoluteFilePath(candidate);
    }
}

bool isTemporaryName(const QString& candidate, const QString& stem)
{
    const int randomLength = 6;
    // Length is checked first, then the prefix: with stem "tmp", "tmpAb12Cd" passes and "tmpAb12C"
    // fails.
    if (candidate.size() != stem.size() + randomLength || !candidate.startsWith(stem))
        return false;
    for (int i = int(stem.size()); i < candidate.size(); ++i) {
        const char16_t c = candidate[i].unicode();
        // Only ASCII letters and digits pass: an accented letter or '-' fails.
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

QString temporaryFolder()
{
    const QString folder = QDir::tempPath();
    return folder.isEmpty() ? QStringLiteral("/tmp") : folder;
}

} // namespace FileHelpers
