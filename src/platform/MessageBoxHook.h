#pragma once

#include <memory>

#include "KROPlatform.h"

namespace KROPlatform::detail {

/// The handler installed with setMessageBoxHandler, or null for the default.
/// The caller holds the handler alive for as long as it keeps the pointer, so
/// a handler that installs another one (a one-shot answer) runs to its end.
std::shared_ptr<const MessageBoxHandler> messageBoxHandler();

}  // namespace KROPlatform::detail
