#include "async/retry_with_backoff.h"

#include <QRandomGenerator>
#include <QTimer>

#include <random>

namespace twk::async {

RetryTimer defaultRetryTimer()
{
    return [](std::chrono::milliseconds delay, std::function<void()> callback) {
        QTimer::singleShot(delay, std::move(callback));
    };
}

RetryRandom newRetryRandom()
{
    auto engine = std::make_shared<std::mt19937>(QRandomGenerator::system()->generate());
    return [engine](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(*engine); };
}

} // namespace twk::async
