#include "MessageBoxHook.h"

#include <utility>

namespace KROPlatform {
namespace {

MessageBoxHandler& installedHandler() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler) {
  return std::exchange(installedHandler(), std::move(handler));
}

namespace detail {
const MessageBoxHandler& messageBoxHandler() { return installedHandler(); }
}  // namespace detail

}  // namespace KROPlatform
