#pragma once
// Tells whether another instance of the program runs for the user and lets
// a later start hand the first one a short text through a shared-memory
// segment named by a key. Segment layout: byte 0 is "0" (nothing waiting)
// or any other value (a message waits: a sender writes "1"), then the
// message in UTF-8 and a 0x00; every copy is cut at the segment's size.
// The first instance sets byte 0 back to "0" as it takes the message: the
// sender's answer, which tells it the first instance's window still
// answers.
// A segment outlives a process that crashed, so the first instance also
// holds a lock for the key while it lives; a newcomer that gets the lock
// knows any segment left behind is stale and makes its own in its place.
// Later starts whose words wait in the old one (its holder was killed)
// see its name go and hand their words to the new one.
// The lock file and the segment are the user's own (SingleInstanceFiles.h):
// where another user's stand under their names, this start runs as an
// instance of its own, reached by no later start, and hands nothing to
// theirs.
// The first instance polls the segment every 1000 ms on the thread that
// made the channel (the GUI thread) and emits messageAvailable for each
// message. Before its event loop runs, a thread of its own may answer
// meanwhile (answerMeanwhile): the words it takes are emitted on the
// channel's thread.

#include "componentmodel/SingleInstanceFiles.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ComponentModel {

class SingleInstanceChannel : public QObject {
    Q_OBJECT
public:
    // Room for the marker, a message of 4094 bytes of UTF-8 and its 0x00.
    static constexpr int SegmentSize = 4096;
    static constexpr int PollInterval = 1000;

    explicit SingleInstanceChannel(const QString& key, QObject* parent = nullptr);
    ~SingleInstanceChannel() override;

    // True when another instance held the key at construction, also one
    // that had not made its hand-off within about 2 s (it stalls).
    bool isRunning() const { return running_; }
    // The lock file of the key while this instance holds it; empty in a
    // later instance and once released.
    QString lockFilePath() const;
    // Writes the message for the first instance (where its hand-off is not
    // there yet, messageTaken writes it once it is); false (nothing
    // written) in the first instance itself.
    bool sendMessage(const QString& message);
    // Whether the first instance took the message sent (or one sent after
    // it) within `ms`, looking every 50 ms; false in the first instance.
    // Should the key be let go meanwhile (the instance that held it ends,
    // or died), with the message not taken, this start takes the key and
    // is the first instance from then on: false, and isRunning() false.
    // Should another start take it first, the message goes to that one,
    // which has `ms` from then on to take it; so too where the holder
    // makes its hand-off only now.
    bool messageTaken(int ms);
    // The first instance takes no message from now on (it ends): a later
    // start hears no answer from it.
    void stopTaking();
    // The first instance lets the key go while it ends (its window gone,
    // maybe threads still waiting for a disk): a start from then on is a
    // first instance of its own, and one that waits for its message to be
    // taken becomes one. Nothing more is received.
    void release();
    // The first instance answers later starts on a thread of its own from
    // now on, so that a start busy before its window shows (its settings
    // on a slow share, say) answers in time; the words it takes are
    // emitted by checkForMessage. Nothing in a later instance.
    void answerMeanwhile();
    // The channel's thread answers from now on, by its poll alone (a
    // window that hangs then does not answer); emits the words taken
    // meanwhile.
    void answerFromTheEventLoop();

signals:
    void messageAvailable(QString message);

public slots:
    void checkForMessage();

private:
    bool takeOverLetGoKey();
    bool followNewHolder();
    void createSegment();
    void stopAnswering();
    // Moves a waiting word into `taken` and answers it; segmentMutex_ held.
    void takeWaitingWord(QStringList& taken);

    bool running_ = false;
    bool taking_ = true;
    QByteArray sent_; // the message last sent, with its marker
    SingleInstanceNames names_;
    std::unique_ptr<InstanceLock> lock_;   // while this instance holds it
    std::unique_ptr<HandOffSegment> segment_;
    QTimer pollTimer_;
    // Guards the segment while the answerer runs.
    std::mutex segmentMutex_;
    std::condition_variable answererWake_;
    bool answererStops_ = false;
    QStringList takenMeanwhile_;
    std::thread answerer_;
};

} // namespace ComponentModel
