#pragma once

#include "async/shared_outcome.h"
#include "async/task.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace twk::channels {
class ChannelMessenger;
}
namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

namespace WebSocketStatusNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(WebSocketStatus)
enum class WebSocketStatus { idle, connected, closed };
Q_ENUM_NS(WebSocketStatus)
} // namespace WebSocketStatusNs
using WebSocketStatusNs::WebSocketStatus;

// "WebSocketStatus." followed by the member's name.
QString webSocketStatusText(WebSocketStatus status);

// The outcome of a start as the active-session screen sees it. `message` is
// empty on a successful START reply and absent on a successful start event.
struct SessionStartResult {
    bool success = false;
    std::optional<QString> message;
    bool operator==(const SessionStartResult &) const = default;
};

// The one long-lived link to the daemon's WebSocket. START and STOP go out
// here; the START reply and the agent events relayed by the daemon decide the
// start (the first outcome wins) and report a session that fails later.
// Never reconnects by itself and never retries a frame.
class DaemonSocketClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(twk::sessions::WebSocketStatus status READ status NOTIFY statusChanged)
public:
    struct Options {
        QUrl url; // the daemon's ws:// address
        QPointer<channels::ChannelMessenger> messenger; // startProxy / stopProxy
        std::function<void()> openMainScreen; // the home page, every other route removed
    };

    // The program's link: the daemon address of the settings, the host's
    // channels and the container's way home.
    explicit DaemonSocketClient(root::ProviderContainer &container);
    DaemonSocketClient(Options options, QObject *parent = nullptr);
    ~DaemonSocketClient() override;

    WebSocketStatus status() const { return status_; }

    // Opens the channel unless connected already; does not wait for it.
    void connect();
    // Asks the host to start the proxy, then sends START. Nothing happens
    // unless connected. Callers need not wait. With `resume` the session is
    // live already (the program came back to it): the daemon answers at once
    // when its agent serves it, else brings the agent back without opening
    // the session again; a proxy that is not switched fails the start.
    Task<Done> sendStart(
        const QString &authToken, qint64 durationSeconds, const QString &templateId, bool resume = false);
    // The start's outcome: the START reply or start event, or a session error
    // that comes first. Fails when no start was ever sent.
    Task<SessionStartResult> startResult();
    // STOP (when connected), then the host stops the proxy.
    Task<Done> sendStopAndWait();
    // The host stops the proxy, without a STOP: for an agent that has ended
    // already, whose proxy would otherwise hold the user's web traffic.
    Task<Done> stopProxy();
    // The error code of a failed session: the current completer's value.
    Task<QString> sessionError();
    // Ends the link (the container is going).
    void dispose();

    // One incoming frame, exactly as from the daemon. Public for tests that
    // feed frames without a daemon.
    void handleDaemonMessage(const QString &frame);

signals:
    void statusChanged();

private:
    void setStatus(WebSocketStatus next);
    void renewSessionError();
    void completeStart(SessionStartResult result);
    void completeSessionError(const std::optional<QString> &code);
    void handleAgentEvent(const QString &message);
    void onStreamError(const QString &error);
    void onStreamDone();
    // After an error or the end of the stream: back to idle, and home.
    void channelEnded();
    void sendFrame(const QString &text);
    void closeSocket();
    Task<QString> callProxy(const QString &method);

    Options options_;
    WebSocketStatus status_ = WebSocketStatus::idle;
    QWebSocket *socket_ = nullptr;
    // Frames written before the socket is open; sent once it opens.
    QStringList pending_;
    std::shared_ptr<SharedOutcome<SessionStartResult>> startCompleter_;
    // One per START sent and not yet answered, oldest first: a reply belongs
    // to the oldest, so a late reply to an earlier start (decided already by
    // its event) cannot decide the next one.
    std::deque<std::shared_ptr<SharedOutcome<SessionStartResult>>> awaitingReply_;
    std::shared_ptr<SharedOutcome<Done>> stopCompleter_;
    std::shared_ptr<SharedOutcome<QString>> sessionErrorCompleter_;
    bool disposed_ = false;
};

} // namespace twk::sessions
