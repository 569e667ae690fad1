#include "setup_status.h"

namespace twk::setup {

namespace {

QString word(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString SetupStatus::toString() const
{
    return QStringLiteral("SetupStatus(ne: %1, ca: %2, daemon: %3)").arg(word(ne_), word(ca_), word(daemon_));
}

size_t qHash(const SetupStatus &status, size_t seed) noexcept
{
    return ::qHash((status.ne() ? 1 : 0) | (status.ca() ? 2 : 0) | (status.daemon() ? 4 : 0), seed);
}

} // namespace twk::setup
