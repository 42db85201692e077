#pragma once

#include <memory>

#include "KROPlatform.h"

namespace KROPlatform::detail {

/// The handler installed with setMessageBoxHandler, or null for the default.
/// The caller holds the handler alive for as long as it keeps the pointer, so
/// a handler that installs another one (a one-shot answer) runs to its end.
std::shared_ptr<const MessageBoxHandler> messageBoxHandler();

/// Supplied by the backend: told after each change of the handler whether one
/// is installed now, so that it can start or stop catching the boxes that
/// MessageBoxA shows. Called on the thread that changed the handler.
void watchMessageBoxes(bool handlerInstalled);

}  // namespace KROPlatform::detail
