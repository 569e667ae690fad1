#pragma once

#include "twk/common/uuid.h"

namespace twk::daemon {

using Uuid = common::Uuid;

}  // namespace twk::daemon
