#pragma once

#include "twk/common/uuid.h"

namespace twk {

using Uuid = common::Uuid;

}  // namespace twk
