#include "view/WindowRegistry.h"

namespace KRO::detail {
namespace {

// The registry's hash index (src/view/ViewState.h): open addressing with
// linear probing, at most half full. Every insertion into the registry
// reserves first, so that what can fail for want of memory fails before the
// entry exists; insertion, removal and look-up then allocate nothing.
WindowIndex& index() { return viewState().registry.index; }

void placeInIndex(WindowSlot* slots, std::size_t mask, HWND hWnd, WindowRecord* record) noexcept {
  std::size_t at = slotOf(hWnd, mask);
  while (slots[at].hWnd != nullptr) at = (at + 1) & mask;
  slots[at] = WindowSlot{hWnd, record};
}

// Room for one more window; may throw std::bad_alloc, leaving the index as it was.
void reserveInIndex() {
  WindowIndex& table = index();
  const std::size_t capacity = table.slots != nullptr ? table.mask + 1 : 0;
  if ((table.count + 1) * 2 <= capacity) return;
  const std::size_t grown = capacity == 0 ? 16 : capacity * 2;
  auto* slots = new WindowSlot[grown]();
  for (std::size_t i = 0; i < capacity; ++i) {
    if (table.slots[i].hWnd != nullptr) placeInIndex(slots, grown - 1, table.slots[i].hWnd, table.slots[i].record);
  }
  delete[] table.slots;
  table.slots = slots;
  table.mask = grown - 1;
}

// After reserveInIndex(), for an entry just put into the registry.
void addToIndex(WindowRecord& record) noexcept {
  WindowIndex& table = index();
  placeInIndex(table.slots, table.mask, record.hWnd, &record);
  ++table.count;
}

// Before the entry of `hWnd` leaves the registry. The slots after it in its
// run move back, so that no look-up stops early at the gap; the last window
// gone, the index frees its memory.
void removeFromIndex(HWND hWnd) noexcept {
  WindowIndex& table = index();
  if (table.slots == nullptr) return;
  const std::size_t mask = table.mask;
  std::size_t gap = slotOf(hWnd, mask);
  while (table.slots[gap].hWnd != hWnd) {
    if (table.slots[gap].hWnd == nullptr) return;
    gap = (gap + 1) & mask;
  }
  for (std::size_t next = (gap + 1) & mask; table.slots[next].hWnd != nullptr; next = (next + 1) & mask) {
    // A slot whose home lies cyclically in (gap, next] stays where it is.
    const std::size_t home = slotOf(table.slots[next].hWnd, mask);
    const bool stays = gap < next ? (gap < home && home <= next) : (gap < home || home <= next);
    if (stays) continue;
    table.slots[gap] = table.slots[next];
    gap = next;
  }
  table.slots[gap] = WindowSlot{nullptr, nullptr};
  if (--table.count == 0) {
    delete[] table.slots;
    table = WindowIndex{};
  }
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
