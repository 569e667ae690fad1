#pragma once

#include <chrono>
#include <functional>

namespace twk::testing {

// Polls `condition` every 10 ms until it holds or `limit` has passed; the
// last look comes after the deadline, so a condition met just in time counts.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

}  // namespace twk::testing
