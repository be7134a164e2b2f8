/*
 * Wraps a QApplication around a SingleInstanceChannel made in the constructor under `key`, so
 * whether another instance runs is known as soon as the application exists. Every other method
 * passes straight through to that channel.
 */
#include "componentmodel/SingleApplication.h"

namespace ComponentModel {

SingleApplication::SingleApplication(int& argc, char** argv, const QString& key)
    : QApplication(argc, argv), channel_(new SingleInstanceChannel(key, this))
{
    // Signal to signal: each message the channel takes is re-emitted as the application's own
    // messageAvailable, on the channel's thread.
    connect(channel_, &SingleInstanceChannel::messageAvailable, this, &SingleApplication::messageAvailable);
}

// The channel detaches from the segment before the application goes.
SingleApplication::~SingleApplication()
{
    // Deleting a child removes it from this object's children, so QObject's own cleanup does not
    // delete the channel a second time.
    delete channel_;
}

bool SingleApplication::isRunning() const
{
    return channel_->isRunning();
}

bool SingleApplication::sendMessage(const QString& message)
{
    return channel_->sendMessage(message);
}

bool SingleApplication::messageTaken(int ms)
{
    return channel_->messageTaken(ms);
}

void SingleApplication::stopTakingMessages()
{
    channel_->stopTaking();
}

void SingleApplication::releaseInstance()
{
    channel_->release();
}

void SingleApplication::answerMeanwhile()
{
    channel_->answerMeanwhile();
}

void SingleApplication::answerFromTheEventLoop()
{
    channel_->answerFromTheEventLoop();
}

QString SingleApplication::instanceLockPath() const
{
    return channel_->lockFilePath();
}

void SingleApplication::checkForMessage()
{
    channel_->checkForMessage();
}

} // namespace ComponentModel
