#pragma once

#include "async/task.h"
#include "root/screen_controller.h"
#include "startup/single_shot_timer.h"

#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace twk::sessions {

// What one daemon frame says about a RESTART.
struct FinalizeRestartReply {
    enum class Kind { Ignored, Accepted, Rejected };
    Kind kind = Kind::Ignored;
    // When rejected: the daemon's message, or "Daemon rejected restart request.".
    QString message;

    // Not a JSON object, or the reply to another action: ignored. "Action",
    // "Success" and "Message" may also be spelled in lower case.
    static FinalizeRestartReply read(const QString &frame);
    bool operator==(const FinalizeRestartReply &) const = default;
};

// The work of the update-finalisation dialog: RESTART to the daemon over a
// short WebSocket connection of its own (never the session link), tried every
// second until the daemon accepts it, then a probe every second until the
// restarted daemon takes a connection again. Then `finalized` (the dialog shows
// its success mark) and, once the mark is drawn, `closeRequested`. There is no
// limit on the attempts: the dialog waits for the daemon. Every loop ends when
// this object goes with its dialog.
class FinalizingUpdateController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool finalized READ finalized NOTIFY changed)
public:
    static constexpr std::chrono::milliseconds kConnectTimeout {900};
    static constexpr std::chrono::milliseconds kReplyTimeout {5000};
    // The daemon ends its process shortly after its reply, which ends the connection.
    static constexpr std::chrono::milliseconds kCloseTimeout {10000};
    static constexpr std::chrono::milliseconds kPause {1000};
    static constexpr std::chrono::milliseconds kMarkPause {650};

    explicit FinalizingUpdateController(QObject *parent = nullptr);

    bool finalized() const { return finalized_; }

    // The daemon's address; the root scope's configuration when not set.
    void setDaemonUrl(QUrl url) { daemonUrl_ = std::move(url); }
    void setTimer(SingleShotTimer timer) { timer_ = std::move(timer); }
    // Where the failure lines go (standard output by default).
    void setPrint(std::function<void(const QString &)> print) { print_ = std::move(print); }

    // Starts the restart, once; the dialog calls it after its first frame.
    Q_INVOKABLE void start();
    // The success mark has been drawn; the dialog is asked to close a moment later.
    Q_INVOKABLE void markShown();

    // One attempt: connects, sends {"action":"RESTART","payload":{}}, and
    // succeeds once the daemon accepted and the connection ended (or after
    // the close time-out). The connection is closed in every case.
    Task<Done> sendRestartForUpdate();
    // True when the daemon takes a connection within the connect time-out.
    Task<bool> probeRestartedDaemon();

signals:
    void changed();
    void closeRequested();

private:
    void restartDaemonAfterUpdate();
    void probeUntilAnswered();
    QUrl daemonUrl() const;

    QUrl daemonUrl_;
    SingleShotTimer timer_;
    std::function<void(const QString &)> print_;
    bool started_ = false;
    bool finalized_ = false;
};

} // namespace twk::sessions
