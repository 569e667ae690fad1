#pragma once

#include "async/task.h"

#include <QString>

namespace twk::root {

class AppNavigator;

// Pushes `route` and completes once it is no longer on the navigator's stack:
// the page has closed itself. The wait belongs to the navigator, so the
// screen that pushed may go away meanwhile. Fails without a navigator or when
// the route is refused.
Task<Done> pushUntilEnded(AppNavigator *navigator, const QString &route);

} // namespace twk::root
