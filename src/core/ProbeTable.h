#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace KRO::detail {

/// A hash table of plain slots: open addressing with linear probing over a
/// power of two of slots, and backward-shift deletion, so that a look-up
/// touches one run of adjacent slots and no erased slot is ever left behind
/// to lengthen the runs. It decides nothing about keys: the caller gives the
/// hash and a test of each slot, so one table serves unique keys and keys
/// that several entries share alike.
///
/// `Traits` says what a slot is:
///
///     struct Traits {
///       using Slot = ...;  // trivially copyable; Slot{} is a free slot
///       static bool isFree(const Slot& slot) noexcept;
///       static std::size_t hashOf(const Slot& slot) noexcept;  // of a used slot
///       static constexpr std::size_t kMinSlots = 16;  // a power of two
///       static constexpr std::size_t kLoadNumerator = 1;  // at most this share
///       static constexpr std::size_t kLoadDenominator = 2;  //   of the slots in use
///     };
///
/// A slot's place depends on `hashOf` alone, so the same hash must be given
/// to find(), insert() and erase() for the entry.
///
/// The table is constant-initialised and trivially destructible, so that it
/// can sit in the library's plain state: its owner frees the slots with
/// release() (OwnedProbeTable does so in its destructor). Only reserve() and
/// insert() allocate, and a failure leaves the table as it was. A pointer
/// returned by find() stays valid until the next insertion or erasure.
template <typename Traits>
class ProbeTable {
public:
  using Slot = typename Traits::Slot;

  constexpr ProbeTable() noexcept = default;
  ProbeTable(const ProbeTable&) = delete;
  ProbeTable& operator=(const ProbeTable&) = delete;

  std::size_t size() const noexcept { return m_count; }
  bool empty() const noexcept { return m_count == 0; }
  /// The number of slots, used or free.
  std::size_t capacity() const noexcept { return m_slots != nullptr ? m_mask + 1 : 0; }

  /// Room for `count` entries without growing; may throw std::bad_alloc,
  /// leaving the table as it was.
  void reserve(std::size_t count) {
    if (count <= room(capacity())) return;
    std::size_t grown = capacity() > Traits::kMinSlots ? capacity() : Traits::kMinSlots;
    while (room(grown) < count) {
      if (grown > std::numeric_limits<std::size_t>::max() / 2 / sizeof(Slot)) throw std::bad_alloc();
      grown *= 2;
    }
    Slot* slots = new Slot[grown]();
    Slot* old = m_slots;
    const std::size_t oldCapacity = capacity();
    m_slots = slots;
    m_mask = grown - 1;
    for (std::size_t i = 0; i < oldCapacity; ++i)
      if (!Traits::isFree(old[i])) place(old[i]);
    delete[] old;
  }

  /// Adds `slot` (which may share its key with entries already there); may
  /// throw std::bad_alloc, adding nothing.
  void insert(const Slot& slot) {
    reserve(m_count + 1);
    insertReserved(slot);
  }
  /// Adds `slot` into room that reserve(size() + 1) made.
  void insertReserved(const Slot& slot) noexcept {
    place(slot);
    ++m_count;
  }

  /// The first slot of the run from `hash` for which `match(slot)` is true,
  /// or null. `match` sees the used slots of the run in turn.
  template <typename Match>
  Slot* find(std::size_t hash, Match&& match) noexcept {
    if (m_slots == nullptr) return nullptr;
    for (std::size_t at = hash & m_mask; !Traits::isFree(m_slots[at]); at = (at + 1) & m_mask)
      if (match(static_cast<const Slot&>(m_slots[at]))) return &m_slots[at];
    return nullptr;
  }
  template <typename Match>
  const Slot* find(std::size_t hash, Match&& match) const noexcept {
    return const_cast<ProbeTable*>(this)->find(hash, match);
  }

  /// Removes the first slot of the run from `hash` for which `match(slot)`
  /// is true; false if there is none. Every later slot of the run that may
  /// stand in the gap moves back into it, so that no probe stops early.
  template <typename Match>
  bool erase(std::size_t hash, Match&& match) noexcept {
    Slot* found = find(hash, match);
    if (found == nullptr) return false;
    std::size_t gap = static_cast<std::size_t>(found - m_slots);
    for (std::size_t next = (gap + 1) & m_mask; !Traits::isFree(m_slots[next]); next = (next + 1) & m_mask) {
      // The slot moves when its home does not lie cyclically in (gap, next].
      const std::size_t home = Traits::hashOf(m_slots[next]) & m_mask;
      if (((next - home) & m_mask) < ((next - gap) & m_mask)) continue;
      m_slots[gap] = m_slots[next];
      gap = next;
    }
    m_slots[gap] = Slot{};
    --m_count;
    return true;
  }

  /// Forgets every entry; keeps the slots.
  void clear() noexcept {
    for (std::size_t i = 0; i < capacity(); ++i) m_slots[i] = Slot{};
    m_count = 0;
  }
  /// Forgets every entry and frees the slots.
  void release() noexcept {
    delete[] m_slots;
    m_slots = nullptr;
    m_mask = 0;
    m_count = 0;
  }

private:
  static constexpr std::size_t room(std::size_t slots) noexcept {
    return slots / Traits::kLoadDenominator * Traits::kLoadNumerator;
  }
  void place(const Slot& slot) noexcept {
    std::size_t at = Traits::hashOf(slot) & m_mask;
    while (!Traits::isFree(m_slots[at])) at = (at + 1) & m_mask;
    m_slots[at] = slot;
  }

  Slot* m_slots = nullptr;  // capacity() of them, a power of two, or null
  std::size_t m_mask = 0;   // capacity() less one
  std::size_t m_count = 0;
};

/// A ProbeTable that frees its slots when it goes.
template <typename Traits>
class OwnedProbeTable : public ProbeTable<Traits> {
public:
  OwnedProbeTable() noexcept = default;
  ~OwnedProbeTable() { this->release(); }
};

/// Spreads the bits of an address, which are aligned and close together,
/// over the whole word, so that the low bits of the hash differ.
inline std::size_t addressHash(const void* address) noexcept {
  std::uint64_t key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  return static_cast<std::size_t>(key);
}

}  // namespace KRO::detail
