#include "view/WindowRegistry.h"

namespace KRO::detail {
namespace {

// The registry's hash index (src/view/ViewState.h). Every insertion into the
// registry reserves first, so that what can fail for want of memory fails
// before the entry exists; insertion, removal and look-up then allocate
// nothing.
WindowIndex& index() { return viewState().registry.index; }

// Room for one more window; may throw std::bad_alloc, leaving the index as it was.
void reserveInIndex() { index().reserve(index().size() + 1); }

// After reserveInIndex(), for an entry just put into the registry.
void addToIndex(WindowRecord& record) noexcept { index().insertReserved(WindowSlot{record.hWnd, &record}); }

// Before the entry of `hWnd` leaves the registry; the last window gone, the
// index frees its memory.
void removeFromIndex(HWND hWnd) noexcept {
  index().erase(addressHash(hWnd), [hWnd](const WindowSlot& slot) { return slot.hWnd == hWnd; });
  if (index().empty()) index().release();
}

}  // namespace

void forgetCache() noexcept {
  RegistryState& registry = viewState().registry;
  registry.cachedWnd = nullptr;
  registry.cached = WindowRecord{nullptr, nullptr, nullptr, false};
}

WindowMap::iterator insertRecord(HWND hWnd) {
  reserveInIndex();
  const auto entry = windowRegistry().emplace(hWnd, WindowRecord{nullptr, hWnd, nullptr, false}).first;
  addToIndex(entry->second);
  return entry;
}

void eraseRecord(WindowMap::iterator entry) noexcept {
  removeFromIndex(entry->first);
  windowRegistry().erase(entry);
}

const WindowRecord* findChained(HWND hWnd) {
  WindowMap& chained = chainedWindows();
  const auto found = chained.find(hWnd);
  return found != chained.end() ? &found->second : nullptr;
}

void chain(const WindowRecord& record) {
  chainedWindows()[record.hWnd] = WindowRecord{record.previousProc, record.hWnd, nullptr, record.unicode};
}

void unchain(HWND hWnd) noexcept { chainedWindows().erase(hWnd); }

}  // namespace KRO::detail
