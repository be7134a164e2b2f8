#include "componentmodel/SettingsMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace ComponentModel {

namespace {

// Qt reads a file (readHeld) holding its own lock of it, and a look into
// Qt's memory takes that lock: `mutex` is never held across a call into
// Qt's settings. `qtsMutex` makes a capture and a removal one step each
// against the other (a key removed between a capture's list of keys and
// its read of them would come back as no value); taken before `mutex`.
struct Held {
    std::mutex mutex; // guards the rest but qts
    QString folder;
    QList<SettingsMemory::File> files;
    // The file in memory the links lead to; -1 where the system has none.
    int memory = -1;
    std::mutex qtsMutex;
    // Keeps Qt's memory of the first file, which every QSettings of it
    // shares, for the whole run. Only read.
    QSettings* qts = nullptr;
};

// A copy that shares nothing with `values`: Qt's maps share their data
// until one is changed, and a copy read on one thread while the one held
// here loses a key on another would be freed under the reader.
SettingsValues ownCopy(SettingsValues values)
{
    values.detach();
    return values;
}

Held& held()
{
    static Held state;
    return state;
}

bool readHeld(QIODevice& device, QSettings::SettingsMap& map)
{
    const auto* file = qobject_cast<QFile*>(&device);
    Held& state = held();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // Only the files of the user's scope: a system-wide one is none of the
    // run's.
    for (const SettingsMemory::File& held : state.files)
        if (file && file->fileName() == state.folder + QLatin1Char('/') + held.name)
            map = ownCopy(held.values);
    return true;
}

// Qt's save writes nothing: what it would write is held here.
bool writeNothing(QIODevice&, const QSettings::SettingsMap&) { return false; }

QSettings::Format heldFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), &readHeld, &writeNothing, Qt::CaseSensitive);
    return format;
}

// Where the file in memory is reached from a link.
QString memoryName(int memory) { return QStringLiteral("/proc/self/fd/%1").arg(memory); }

int makeMemory()
{
    const int memory = ::memfd_create("settings", MFD_CLOEXEC);
    if (memory >= 0 && ::write(memory, "\n", 1) != 1) {
        ::close(memory);
        return -1;
    }
    return memory;
}

// Whether the link at `path` leads to the file in memory: where /proc is
// not mounted it leads nowhere, and Qt, finding no file, would start from
// the defaults.
bool leadsTo(const QString& path, int memory)
{
    struct stat there, held;
    return ::stat(QFile::encodeName(path).constData(), &there) == 0 && ::fstat(memory, &held) == 0 &&
           there.st_dev == held.st_dev && there.st_ino == held.st_ino;
}

// The file Qt's settings open for `name`: 0, or why it could not be made.
int makeStandIn(const Held& state, const QString& name)
{
    const QString path = state.folder + QLatin1Char('/') + name;
    if (QFileInfo(path).size() > 0)
        return 0;
    errno = 0;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return errno ? errno : EIO;
    ::unlink(QFile::encodeName(path).constData());
    // A link takes no room on the disk of the folder, so it stands on a full
    // one too.
    if (state.memory >= 0 && ::symlink(QFile::encodeName(memoryName(state.memory)).constData(),
                                       QFile::encodeName(path).constData()) == 0) {
        if (leadsTo(path, state.memory))
            return 0;
        ::unlink(QFile::encodeName(path).constData());
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("\n", 1) != 1 || !file.flush())
        return errno ? errno : EIO;
    return 0;
}

int makeStandIns(const Held& state)
{
    for (const SettingsMemory::File& file : state.files)
        if (const int error = makeStandIn(state, file.name))
            return error;
    return 0;
}

} // namespace

int SettingsMemory::use(const QString& folder, const QList<File>& files)
{
    const QSettings::Format format = heldFormat();
    Held& state = held();
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.folder = folder;
        state.files.clear();
        for (const SettingsMemory::File& file : files)
            state.files << SettingsMemory::File{file.name, ownCopy(file.values)};
        if (state.memory < 0)
            state.memory = makeMemory();
    }
    QSettings::setDefaultFormat(format);
    QSettings::setPath(format, QSettings::UserScope, folder);
    int error;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        error = makeStandIns(state);
    }
    // Made anew for each folder: a QSettings keeps the files it was made
    // for.
    auto* qts = new QSettings;
    qts->setFallbacksEnabled(false);
    const std::lock_guard<std::mutex> lock(state.qtsMutex);
    delete state.qts;
    state.qts = qts;
    return error;
}

void SettingsMemory::useNone()
{
    const QSettings::Format format = heldFormat();
    QSettings::setDefaultFormat(format);
    // Below a device: nothing is ever found or made there.
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/settings"));
}

bool SettingsMemory::mend()
{
    Held& state = held();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.files.isEmpty() || makeStandIns(state) == 0;
}

SettingsValues SettingsMemory::values(const QString& name)
{
    Held& state = held();
    const std::lock_guard<std::mutex> lock(state.mutex);
    for (const File& file : state.files)
        if (file.name == name)
            return ownCopy(file.values);
    return SettingsValues();
}

bool SettingsMemory::capture()
{
    Held& state = held();
    const std::lock_guard<std::mutex> whole(state.qtsMutex);
    if (!state.qts)
        return false;
    SettingsValues set;
    for (const QString& key : state.qts->allKeys())
        set.insert(key, state.qts->value(key));
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.files.isEmpty())
        return false;
    SettingsValues& values = state.files.first().values;
    bool changed = false;
    // Qt's memory of the file may have lost what it read (its file went):
    // it adds and changes, never removes.
    for (auto value = set.cbegin(); value != set.cend(); ++value) {
        const auto was = values.constFind(value.key());
        if (was == values.cend() || was.value() != value.value()) {
            values.insert(value.key(), value.value());
            changed = true;
        }
    }
    return changed;
}

void SettingsMemory::remove(const QString& key)
{
    Held& state = held();
    const std::lock_guard<std::mutex> whole(state.qtsMutex);
    // Through a QSettings of its own: the one held is only ever read, so
    // that no change of it is ever written from the thread it belongs to
    // while a look reads it.
    QSettings().remove(key);
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.files.isEmpty())
        return;
    SettingsValues& values = state.files.first().values;
    for (auto value = values.begin(); value != values.end();)
        value = value.key() == key || value.key().startsWith(key + QLatin1Char('/')) ? values.erase(value)
                                                                                       : std::next(value);
}

void SettingsMemory::takeBack(const SettingsValues& found, const SettingsValues& taken, const QStringList& takenAway)
{
    Held& state = held();
    const std::lock_guard<std::mutex> whole(state.qtsMutex);
    QSettings settings;
    SettingsValues back;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (state.files.isEmpty())
            return;
        SettingsValues& values = state.files.first().values;
        QStringList keys;
        // Only where nothing changed it since: else it is the run's own.
        for (auto value = taken.cbegin(); value != taken.cend(); ++value)
            if (values.value(value.key()) == value.value())
                keys << value.key();
        for (const QString& key : takenAway)
            if (!values.contains(key))
                keys << key;
        for (const QString& key : keys) {
            if (found.contains(key))
                values.insert(key, found.value(key));
            else
                values.remove(key);
            back.insert(key, found.value(key));
        }
    }
    for (auto value = back.cbegin(); value != back.cend(); ++value) {
        if (value.value().isValid())
            settings.setValue(value.key(), value.value());
        else
            settings.remove(value.key());
    }
}

} // namespace ComponentModel
