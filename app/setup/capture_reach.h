#pragma once

#include "twk/common/capture_contract.h"

#include <QString>

#include <optional>

namespace twk::setup {

// Which programs a focus session filters, as the set-up wizard and the set-up
// gate say it: from the host's capture mechanism and, with none, its reason.
// Empty when the host did not say.
QString captureReachText(std::optional<common::CaptureMechanism> mechanism, const QString &reason);

} // namespace twk::setup
