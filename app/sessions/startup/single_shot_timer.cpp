/*
 * Supplies the real timer: a callable that hands delay, context and callback straight to
 * QTimer::singleShot.
 */
#include "startup/single_shot_timer.h"

#include <QTimer>

namespace twk::sessions {

SingleShotTimer qtSingleShotTimer()
{
    return [](std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) {
        QTimer::singleShot(delay, context, std::move(callback));
    };
}

} // namespace twk::sessions
