#pragma once

#include "async/task.h"

#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>

namespace twk::setup {

// One command on a short connection of its own to the daemon's WebSocket:
// open, await the handshake (no bound of its own), send `command`, and wait up
// to `timeout` for the first frame that `ends` accepts; every other frame is
// ignored. The connection is closed (not awaited) whatever the outcome.
// Fails with the handshake's or the connection's error, "Connection closed
// before response" when the daemon hangs up first, or the time-out. The
// request belongs to `owner`: once that is gone it answers nobody.
Task<QJsonObject> daemonRequest(QObject *owner, const QUrl &url, const QJsonObject &command,
    std::function<bool(const QJsonObject &)> ends, std::chrono::milliseconds timeout);

// {"action": <action>, "payload": {}}
QJsonObject daemonCommand(const QString &action);

} // namespace twk::setup
