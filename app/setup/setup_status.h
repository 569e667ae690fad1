#pragma once

#include <QHashFunctions>
#include <QString>

namespace twk::setup {

// Whether this machine is ready for a focus session: network extension, root
// certificate and a daemon that answers. Immutable.
class SetupStatus {
public:
    constexpr SetupStatus() = default;
    constexpr SetupStatus(bool ne, bool ca, bool daemon)
        : ne_(ne)
        , ca_(ca)
        , daemon_(daemon)
    { }

    constexpr bool ne() const { return ne_; }
    constexpr bool ca() const { return ca_; }
    constexpr bool daemon() const { return daemon_; }
    constexpr bool isComplete() const { return ne_ && ca_ && daemon_; }

    // "SetupStatus(ne: true, ca: false, daemon: true)"
    QString toString() const;

    friend constexpr bool operator==(const SetupStatus &, const SetupStatus &) = default;

private:
    bool ne_ = false;
    bool ca_ = false;
    bool daemon_ = false;
};

size_t qHash(const SetupStatus &status, size_t seed = 0) noexcept;

} // namespace twk::setup

template<> struct std::hash<twk::setup::SetupStatus> {
    size_t operator()(const twk::setup::SetupStatus &s) const noexcept { return twk::setup::qHash(s); }
};
