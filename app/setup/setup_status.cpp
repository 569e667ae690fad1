#include "setup_status.h"

namespace twk::setup {

namespace {

QString word(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

SetupStatus SetupStatus::withCapture(std::optional<common::CaptureMechanism> capture, const QString &reason) const
{
    SetupStatus s = *this;
    s.capture_ = capture;
    s.captureReason_ = capture == common::CaptureMechanism::None ? reason : QString();
    return s;
}

QString SetupStatus::toString() const
{
    return QStringLiteral("SetupStatus(ne: %1, ca: %2, daemon: %3)").arg(word(ne_), word(ca_), word(daemon_));
}

size_t qHash(const SetupStatus &status, size_t seed) noexcept
{
    // The reason goes with the mechanism; equal statuses still hash alike.
    const int capture = status.capture() ? 1 + int(*status.capture()) : 0;
    return ::qHash((status.ne() ? 1 : 0) | (status.ca() ? 2 : 0) | (status.daemon() ? 4 : 0) | capture << 3, seed);
}

} // namespace twk::setup
