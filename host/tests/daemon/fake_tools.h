#pragma once

#include "channels/method_channel.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace twk::host::testing {

// Writes an executable /bin/sh script.
QString writeScript(const QString &path, const QString &body);
QString readText(const QString &path);
// Runs the event loop until `done` or 10 s pass.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10'000);
// Whether a process runs (a zombie counts as gone).
bool processAlive(qint64 pid);

// Hands out real ChannelReply objects and collects what they answer.
class ReplyHarness {
public:
    using Result = std::shared_ptr<std::optional<channels::ChannelResult>>;
    ReplyHarness();
    ~ReplyHarness();
    // Starts `op` with a fresh reply; the result fills in when it is answered.
    Result call(const std::function<void(channels::ChannelReply)> &op);
    // Waits for an answer and returns it; a missing answer is a failed result.
    static channels::ChannelResult await(const Result &result, int timeoutMs = 10'000);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace twk::host::testing
