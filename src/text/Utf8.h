#pragma once

#include "os/Utf8Sequence.h"

namespace quillon::text {

// The strict check lives in the lowest layer, which needs it for the
// system's own error texts.
using os::isValidUtf8;

} // namespace quillon::text
