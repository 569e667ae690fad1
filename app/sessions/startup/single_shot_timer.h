#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace twk::sessions {

// Runs `callback` once after `delay`, and never once `context` is gone. The
// real one is a single-shot QTimer; tests fire theirs by hand.
using SingleShotTimer =
    std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)>;

SingleShotTimer qtSingleShotTimer();

} // namespace twk::sessions
