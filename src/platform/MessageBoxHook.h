#pragma once

#include "KROPlatform.h"

namespace KROPlatform::detail {

/// The handler installed with setMessageBoxHandler; empty for the default.
const MessageBoxHandler& messageBoxHandler();

}  // namespace KROPlatform::detail
