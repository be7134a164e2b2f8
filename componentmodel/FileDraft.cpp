#include "componentmodel/FileDraft.h"

#include "componentmodel/Descriptors.h"
#include "componentmodel/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ComponentModel {

namespace {

QString targetOf(const QString& file)
{
    const QFileInfo info(file);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : QString();
    return target.isEmpty() ? file : target;
}

// A new empty file beside `file` named as its drafts are, opened: its
// descriptor (and name in `made`), or -1 with errno set.
int makeName(const QString& file, QString& made)
{
    const QFileInfo info(file);
    QByteArray name = QFile::encodeName(info.dir().filePath(draftStem(info.fileName()))) + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        made = QFile::decodeName(name);
    return fd;
}

} // namespace

QString draftStem(const QString& fileName)
{
    return QLatin1Char('.') + fileName + QStringLiteral(".lumivista-draft-");
}

bool isDraftName(const QString& entry, const QString& fileName)
{
    return FileHelpers::isTemporaryName(entry, draftStem(fileName));
}

int readWholeFile(const QString& path, QByteArray& content)
{
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        return errno ? errno : EIO;
    content = file.readAll();
    return file.error() == QFile::NoError ? 0 : EIO;
}

FileDraft::FileDraft(const QString& file) : file_(targetOf(file)) {}

FileDraft::~FileDraft()
{
    if (!path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
}

int FileDraft::make(const QByteArray& content)
{
    errno = 0;
    const int fd = makeName(file_, path_);
    if (fd < 0)
        return errno ? errno : EIO;
    struct stat status;
    int error = 0;
    if (::stat(QFile::encodeName(file_).constData(), &status) == 0 && ::fchmod(fd, status.st_mode & 07777) != 0)
        error = errno;
    else if (!writeAll(fd, content.constData(), std::size_t(content.size())))
        error = errno ? errno : EIO;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

int FileDraft::rename()
{
    QString renamed;
    errno = 0;
    const int fd = makeName(file_, renamed);
    if (fd < 0)
        return errno ? errno : EIO;
    ::close(fd);
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(renamed).constData()) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(renamed).constData());
        return error;
    }
    path_ = renamed;
    return 0;
}

int FileDraft::holds(const QByteArray& content) const
{
    QByteArray onDisk;
    if (const int error = readWholeFile(path_, onDisk))
        return error;
    return onDisk == content ? 0 : ENOSPC;
}

int FileDraft::place()
{
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(file_).constData()) != 0)
        return errno;
    path_.clear();
    return 0;
}

} // namespace ComponentModel
