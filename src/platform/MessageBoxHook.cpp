#include "MessageBoxHook.h"

#include <utility>

namespace KROPlatform {
namespace {

// Shared rather than held by value: a box being shown keeps its own reference
// to the handler that answers it, so replacing the handler from inside that
// handler only drops the store's reference. Never destroyed, so that boxes
// shown by the destructors of a host's statics still find it.
std::shared_ptr<const MessageBoxHandler>& installedHandler() {
  static auto* handler = new std::shared_ptr<const MessageBoxHandler>();
  return *handler;
}

}  // namespace

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler) {
  std::shared_ptr<const MessageBoxHandler> next;
  if (handler) next = std::make_shared<const MessageBoxHandler>(std::move(handler));
  const std::shared_ptr<const MessageBoxHandler> previous = std::exchange(installedHandler(), std::move(next));
  detail::watchMessageBoxes(installedHandler() != nullptr);
  // A copy, not a move: the previous handler may be running right now.
  return previous != nullptr ? *previous : MessageBoxHandler();
}

namespace detail {
std::shared_ptr<const MessageBoxHandler> messageBoxHandler() { return installedHandler(); }
}  // namespace detail

}  // namespace KROPlatform
