#pragma once

// The window registry: the one owner of the registered windows' map, its
// hash index, the last-window cache and the chained windows
// (src/view/ViewState.h holds their data). The look-ups are inline: the
// window procedure makes one with every message.

#include <cstddef>
#include <cstdint>

#include "KROWin32.h"
#include "view/ViewState.h"

namespace KRO::detail {

/// The registry's entry of `hWnd`; null: not registered.
inline WindowRecord* findRecord(HWND hWnd) {
  if (hWnd == nullptr) return nullptr;
  const WindowSlot* slot = viewState().registry.index.find(
      addressHash(hWnd), [hWnd](const WindowSlot& candidate) { return candidate.hWnd == hWnd; });
  return slot != nullptr ? slot->record : nullptr;
}

/// The record of `hWnd` for the window procedure: the cached copy while
/// `hWnd` is the window handled last, otherwise a copy of the registry's
/// entry, which becomes the cached one. Null: not registered. A handler that
/// sends a message to another view window refills the cache, so the road
/// reads what it needs of the record at once.
inline const WindowRecord* roadRecord(HWND hWnd) {
  RegistryState& registry = viewState().registry;
  // The hit is laid out first: most messages go to the window of the one before.
  if (__builtin_expect(hWnd == registry.cachedWnd && registry.cached.subFrame != nullptr, true))
    return &registry.cached;
  const WindowRecord* record = findRecord(hWnd);
  if (record == nullptr) return nullptr;
  registry.cachedWnd = hWnd;
  registry.cached = *record;
  return &registry.cached;
}

/// The cached record; null while no window is cached.
inline const WindowRecord* cachedRecord() {
  const RegistryState& registry = viewState().registry;
  return registry.cachedWnd != nullptr ? &registry.cached : nullptr;
}

/// Empties the last-window cache.
void forgetCache() noexcept;

/// Empties the last-window cache if it holds `hWnd`.
inline void forgetCache(HWND hWnd) noexcept {
  if (viewState().registry.cachedWnd == hWnd) forgetCache();
}

/// A new entry of `hWnd` (not registered), with an empty record that the
/// caller fills, in the registry and its index. May throw std::bad_alloc,
/// leaving both as they were.
WindowMap::iterator insertRecord(HWND hWnd);

/// Takes the entry out of the registry and its index.
void eraseRecord(WindowMap::iterator entry) noexcept;

/// The chained window of `hWnd` (src/view/ViewState.h); null: none.
const WindowRecord* findChained(HWND hWnd);

/// Keeps `record` as a chained window, without sub-frame. May throw
/// std::bad_alloc.
void chain(const WindowRecord& record);

/// Takes `hWnd` out of the chained windows, if there.
void unchain(HWND hWnd) noexcept;

}  // namespace KRO::detail
