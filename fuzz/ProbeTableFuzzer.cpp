// Any sequence of insertions, erasures, look-ups, clearings and releases
// leaves the probe table holding exactly what a std::unordered_map given the
// same sequence holds. The hash is cut to a few bits and its shift chosen by
// the input, so that keys collide, runs merge and wrap past the last slot,
// and every erasure moves slots back across them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "core/ProbeTable.h"

namespace {

struct Entry {
  std::uint16_t key;  // 0: free
  std::uint32_t value;
};

std::size_t gHashBits = 3;

std::size_t hashOf(std::uint16_t key) noexcept { return static_cast<std::size_t>(key) >> (16 - gHashBits); }

struct Traits {
  using Slot = Entry;
  static bool isFree(const Entry& entry) noexcept { return entry.key == 0; }
  static std::size_t hashOf(const Entry& entry) noexcept { return ::hashOf(entry.key); }
  static constexpr std::size_t kMinSlots = 4;
  static constexpr std::size_t kLoadNumerator = 3;
  static constexpr std::size_t kLoadDenominator = 4;
};

using Table = KRO::detail::OwnedProbeTable<Traits>;
using Model = std::unordered_map<std::uint16_t, std::uint32_t>;

void require(bool holds, const char* promise, unsigned key) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s (key %u)\n", promise, key);
  std::abort();
}

const Entry* lookUp(const Table& table, std::uint16_t key) {
  return table.find(hashOf(key), [key](const Entry& entry) { return entry.key == key; });
}

void check(const Table& table, const Model& model) {
  require(table.size() == model.size(), "the table holds as many entries as the map", 0);
  require(table.size() <= table.capacity() / Traits::kLoadDenominator * Traits::kLoadNumerator,
          "the table stays within its load factor", 0);
  for (const auto& [key, value] : model) {
    const Entry* found = lookUp(table, key);
    require(found != nullptr, "every key of the map is found", key);
    require(found->value == value, "a key found carries the map's value", key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  gHashBits = 1 + data[0] % 12;
  Table table;
  Model model;
  for (std::size_t at = 1; at + 3 <= size; at += 3) {
    const std::uint8_t op = data[at];
    // Few keys, so that the operations meet the same keys again: the key's
    // top bits come from the input's byte, the rest spread the hash.
    const auto key = static_cast<std::uint16_t>(((data[at + 1] | 1u) << 8) | (data[at + 2] & 0x0F));
    const std::uint32_t value = static_cast<std::uint32_t>(at);
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {  // insert, or update the entry that is there
        Entry* found = table.find(hashOf(key), [key](const Entry& entry) { return entry.key == key; });
        if (found != nullptr) {
          found->value = value;
        } else if (op & 0x80) {
          table.reserve(table.size() + 1);
          table.insertReserved(Entry{key, value});
        } else {
          table.insert(Entry{key, value});
        }
        model[key] = value;
        break;
      }
      case 3:
      case 4: {  // erase
        const bool erased = table.erase(hashOf(key), [key](const Entry& entry) { return entry.key == key; });
        require(erased == (model.erase(key) != 0), "an erasure finds what the map holds", key);
        break;
      }
      case 5:  // look up
        require((lookUp(table, key) != nullptr) == (model.count(key) != 0), "a look-up agrees with the map", key);
        break;
      case 6:  // make room
        table.reserve(table.size() + op / 8);
        break;
      default:  // forget everything, keeping or freeing the slots
        if (op & 0x80)
          table.release();
        else
          table.clear();
        model.clear();
        break;
    }
    check(table, model);
  }
  return 0;
}
