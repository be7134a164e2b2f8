/*
 * Polls every 50 ms while another run of this program is still ending, runs `meanwhile` at each
 * look, and returns false once the deadline passes or `stop` says so, true once none is left.
 */
#include "app/EndingRuns.h"

#include "componentmodel/RunFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QtDebug>

namespace Application {

bool waitForEndingRuns(std::chrono::milliseconds bound, const std::function<bool()>& stop,
                       const std::function<void()>& meanwhile)
{
    const QString name = QCoreApplication::applicationName();
    const QDeadlineTimer deadline(bound);
    bool waited = false;
    while (ComponentModel::RunFolder::othersEnding(name)) {
        meanwhile();
        // Checked after `meanwhile`, so a zero bound still runs it once before giving up.
        if (deadline.hasExpired() || stop()) {
            qInfo().noquote() << "[StartUp] a run that ends still stores after" << bound.count()
                              << "ms: this start reads what it has stored so far";
            return false;
        }
        waited = true;
        QThread::msleep(50);
    }
    // Logged only when at least one sleep happened.
    if (waited)
        qInfo() << "[StartUp] waited for the stores of a run that ended";
    return true;
}

} // namespace Application
