#pragma once

#include "async/task.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace twk::daemonlink {

// Runs `callback` once after `delay`, and never once `context` is gone. The
// real one is a single-shot QTimer; tests fire theirs by hand.
using RequestTimer =
    std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)>;
RequestTimer qtRequestTimer();

// The bounds of one request; nothing: no bound.
struct RequestWaits {
    // For the connection to open.
    std::optional<std::chrono::milliseconds> connect;
    // From the command's sending for the reply; for a probe, for its close.
    std::optional<std::chrono::milliseconds> reply;
    // After a reply read as ReplyThenClose, for the daemon to end the connection.
    std::chrono::milliseconds close {0};
};

// What one text frame is to the request that reads it.
enum class FrameVerdict {
    Pass, // not the reply: agent events, another command's answer
    Reply, // the reply: the request ends with it
    // The reply, after which the daemon ends the connection itself (RESTART):
    // the request ends when it does, or after the close wait.
    ReplyThenClose,
};
using FrameReader = std::function<FrameVerdict(const QString &frame)>;
// Frames that are JSON objects go to `isReply`; all others pass.
FrameReader objectReader(std::function<bool(const QJsonObject &)> isReply);

// Why a request ended without its reply.
struct RequestFailure {
    enum class Kind {
        ConnectTimedOut,
        ReplyTimedOut,
        ClosedBeforeReply, // the daemon ended an open connection first
        Unreachable, // a socket error; `message` is the socket's own text
        BinaryFrame, // the daemon speaks text only
    };
    Kind kind = Kind::Unreachable;
    QString message;
    bool operator==(const RequestFailure &) const = default;
};

// The reply's text, or why none came.
using RequestOutcome = std::variant<QString, RequestFailure>;

// One command on a short connection of its own to the daemon's WebSocket:
// open, send `command`, and read text frames with `read` until the reply.
// The connection is closed whatever the outcome (the close frame still goes
// out, but nobody waits for the answer). The task never fails: a failure is
// its value. The request belongs to `owner`: once that is gone it answers
// nobody.
Task<RequestOutcome> sendRequest(QObject *owner, const QUrl &url, const QJsonObject &command, FrameReader read,
    RequestWaits waits, RequestTimer timer = qtRequestTimer());

// sendRequest() for the first JSON object that `ends` accepts, with no bound
// on the connection and up to `timeout` for the reply. Fails with the
// socket's error, "Connection closed before response" when the daemon hangs
// up first, or the time-out.
Task<QJsonObject> daemonRequest(QObject *owner, const QUrl &url, const QJsonObject &command,
    std::function<bool(const QJsonObject &)> ends, std::chrono::milliseconds timeout);

// True when the daemon takes a connection, which is then closed again
// cleanly, within the waits (`reply` bounds the close). Nothing is sent.
Task<bool> probeDaemon(QObject *owner, const QUrl &url, RequestWaits waits, RequestTimer timer = qtRequestTimer());

} // namespace twk::daemonlink
