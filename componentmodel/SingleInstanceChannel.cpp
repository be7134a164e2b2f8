#include "componentmodel/SingleInstanceChannel.h"

#include "componentmodel/FileHelpers.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>

#include <utility>

#include <unistd.h>

namespace ComponentModel {

SingleInstanceChannel::SingleInstanceChannel(const QString& key, QObject* parent)
    : QObject(parent), names_(singleInstanceNames(key, ::geteuid(), FileHelpers::temporaryFolder()))
{
    // A first instance that holds the lock may not have made its segment
    // yet, and one that ends lets both go: each look takes the lock if it
    // is free by then.
    const int looks = 20;
    bool heldWithoutHandOff = false;
    for (int look = 0; look < looks; ++look) {
        heldWithoutHandOff = false;
        auto lock = std::make_unique<InstanceLock>(names_.lockFile);
        bool foreign = false;
        switch (lock->state()) {
        case InstanceLock::State::Taken:
            lock_ = std::move(lock);
            createSegment();
            return;
        case InstanceLock::State::NotTheUsers:
            qWarning().noquote() << "[SingleInstance]" << names_.lockFile
                                 << "is another user's or open to others: this start runs as an instance of its own";
            return;
        case InstanceLock::State::Held:
        case InstanceLock::State::Unavailable:
            segment_ = HandOffSegment::open(names_.segment, SegmentSize, &foreign);
            if (segment_) {
                running_ = true;
                return;
            }
            if (foreign)
                qWarning().noquote() << "[SingleInstance] the hand-off" << names_.segment
                                     << "is another user's or open to others: this start runs as an instance of its own";
            // Without a lock file no holder is to be waited for.
            if (foreign || lock->state() == InstanceLock::State::Unavailable)
                look = looks;
            else
                heldWithoutHandOff = true;
            break;
        }
        if (look + 1 < looks)
            QThread::msleep(100);
    }
    // The holder lives but stalls (stopped, in a debugger, swapped out)
    // before it made its hand-off: this start is a later one all the same,
    // and messageTaken waits for the hand-off. Made here without the lock,
    // it would give the user a second window.
    if (heldWithoutHandOff) {
        running_ = true;
        return;
    }
    createSegment();
}

SingleInstanceChannel::~SingleInstanceChannel()
{
    release();
}

// The segment goes before the lock: a start that takes the lock from then
// on makes its own.
void SingleInstanceChannel::release()
{
    stopTaking();
    segment_.reset();
    lock_.reset();
}

void SingleInstanceChannel::stopTaking()
{
    stopAnswering();
    taking_ = false;
    pollTimer_.stop();
}

QString SingleInstanceChannel::lockFilePath() const
{
    return lock_ ? lock_->path() : QString();
}

void SingleInstanceChannel::createSegment()
{
    // Only the lock's holder replaces a segment left behind: another's
    // may be the running instance's.
    segment_ = HandOffSegment::make(names_.segment, SegmentSize, lock_ != nullptr);
    if (!segment_) {
        qDebug("Unable to create single instance.");
        return;
    }
    segment_->write(QByteArrayLiteral("0"));
    connect(&pollTimer_, &QTimer::timeout, this, &SingleInstanceChannel::checkForMessage);
    pollTimer_.start(PollInterval);
}

bool SingleInstanceChannel::sendMessage(const QString& message)
{
    if (!running_)
        return false;
    sent_ = QByteArrayLiteral("1") + message.toUtf8();
    sent_.append('\0');
    // Without the holder's hand-off yet, messageTaken writes it there.
    if (segment_)
        segment_->write(sent_);
    return true;
}

bool SingleInstanceChannel::messageTaken(int ms)
{
    if (!running_)
        return false;
    QDeadlineTimer deadline(ms);
    for (;;) {
        if (segment_ && segment_->read().at(0) == '0')
            return true;
        if (takeOverLetGoKey())
            return false;
        // The new holder's window is judged by its own answer, in its
        // own time.
        if (followNewHolder())
            deadline = QDeadlineTimer(ms);
        else if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

// The instance that held the key let it go, or was killed, and another
// start took it before this one; or the holder has made its hand-off only
// now: the message goes to the hand-off the holder made.
bool SingleInstanceChannel::followNewHolder()
{
    if (segment_ && segment_->named())
        return false;
    bool foreign = false;
    auto next = HandOffSegment::open(names_.segment, SegmentSize, &foreign);
    // Its maker marks it "0" once it is ready: a message written before
    // would be wiped.
    if (!next || next->read().at(0) == '\0')
        return false;
    next->write(sent_);
    segment_ = std::move(next);
    return true;
}

// The instance that held the key let it go (it ends) or died without
// taking the message: this start is the first instance now.
bool SingleInstanceChannel::takeOverLetGoKey()
{
    auto lock = std::make_unique<InstanceLock>(names_.lockFile);
    if (lock->state() != InstanceLock::State::Taken)
        return false;
    lock_ = std::move(lock);
    segment_.reset();
    running_ = false;
    createSegment();
    return true;
}

void SingleInstanceChannel::checkForMessage()
{
    if (!segment_ || !taking_)
        return;
    QStringList taken;
    {
        const std::lock_guard<std::mutex> lock(segmentMutex_);
        taken.swap(takenMeanwhile_);
        takeWaitingWord(taken);
    }
    for (const QString& message : std::as_const(taken))
        emit messageAvailable(message);
}

void SingleInstanceChannel::takeWaitingWord(QStringList& taken)
{
    const QByteArray bytes = segment_->read();
    if (bytes.isEmpty() || bytes.at(0) == '0')
        return;
    const QByteArray text = bytes.mid(1);
    const qsizetype end = text.indexOf('\0');
    taken << QString::fromUtf8(end < 0 ? text : text.left(end));
    segment_->write(QByteArrayLiteral("0"));
}

void SingleInstanceChannel::answerMeanwhile()
{
    if (running_ || !segment_ || !taking_ || answerer_.joinable())
        return;
    answererStops_ = false;
    answerer_ = std::thread([this] {
        // A later start waits three seconds for its answer.
        const std::chrono::milliseconds look(100);
        std::unique_lock<std::mutex> lock(segmentMutex_);
        while (!answererWake_.wait_for(lock, look, [this] { return answererStops_; }))
            takeWaitingWord(takenMeanwhile_);
    });
}

void SingleInstanceChannel::stopAnswering()
{
    if (!answerer_.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(segmentMutex_);
        answererStops_ = true;
    }
    answererWake_.notify_all();
    answerer_.join();
}

void SingleInstanceChannel::answerFromTheEventLoop()
{
    stopAnswering();
    checkForMessage();
}

} // namespace ComponentModel
