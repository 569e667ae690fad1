#pragma once

#include "twk/common/capture_contract.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace twk::setup {

// Whether this machine is ready for a focus session: network extension, root
// certificate and a daemon that answers, and which mechanism would capture a
// session's traffic (nothing when the host does not say). Immutable.
class SetupStatus {
public:
    SetupStatus() = default;
    SetupStatus(bool ne, bool ca, bool daemon)
        : ne_(ne)
        , ca_(ca)
        , daemon_(daemon)
    { }

    bool ne() const { return ne_; }
    bool ca() const { return ca_; }
    bool daemon() const { return daemon_; }
    bool isComplete() const { return ne_ && ca_ && daemon_; }

    std::optional<common::CaptureMechanism> capture() const { return capture_; }
    // Why nothing would capture; empty unless capture() is None.
    QString captureReason() const { return captureReason_; }
    // The host said that nothing would capture: a session would filter nothing.
    bool capturesNothing() const { return capture_ == common::CaptureMechanism::None; }
    SetupStatus withCapture(std::optional<common::CaptureMechanism> capture, const QString &reason) const;

    // "SetupStatus(ne: true, ca: false, daemon: true)"
    QString toString() const;

    friend bool operator==(const SetupStatus &, const SetupStatus &) = default;

private:
    bool ne_ = false;
    bool ca_ = false;
    bool daemon_ = false;
    std::optional<common::CaptureMechanism> capture_;
    QString captureReason_;
};

size_t qHash(const SetupStatus &status, size_t seed = 0) noexcept;

} // namespace twk::setup

template<> struct std::hash<twk::setup::SetupStatus> {
    size_t operator()(const twk::setup::SetupStatus &s) const noexcept { return twk::setup::qHash(s); }
};
