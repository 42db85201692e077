/*
 * Tests a hash table that keeps its entries directly in an array of slots and lets colliding
 * entries form runs of neighbouring slots. The Traits tell the table which slot is free, what the
 * hash of an entry is and how full it may get. find and erase take a hash and a match function, so
 * the caller decides what counts as equal and must pass the hash the entry was inserted with.
 * OwnedProbeTable frees its slots itself, while the bare ProbeTable is trivially destructible and
 * must be released by hand.
 */
#include "core/ProbeTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using KRO::detail::OwnedProbeTable;
using KRO::detail::ProbeTable;

// Keys are non-zero numbers; the hash is given by the test, so that it can
// make every key collide or make runs wrap around the end of the slots.
struct Entry {
  unsigned key;  // 0: free
  std::size_t hash;
  int value;
};

struct Traits {
  using Slot = Entry;
  // The key alone decides, so an entry of key 0 would count as a free slot and must not be
  // inserted.
  static bool isFree(const Entry& entry) noexcept { return entry.key == 0; }
  static std::size_t hashOf(const Entry& entry) noexcept { return entry.hash; }
  // With at least 8 slots and a load of 1/2, four entries fit into the smallest table and the
  // fifth needs 16 slots.
  static constexpr std::size_t kMinSlots = 8;
  static constexpr std::size_t kLoadNumerator = 1;
  static constexpr std::size_t kLoadDenominator = 2;
};

using Table = OwnedProbeTable<Traits>;

// Captures the key by value, so the returned function stays valid after this call has ended.
auto byKey(unsigned key) {
  return [key](const Entry& entry) { return entry.key == key; };
}

const Entry* lookUp(const Table& table, unsigned key, std::size_t hash) { return table.find(hash, byKey(key)); }

// The state of the library holds a table before any constructor runs: the
// table is a literal type, built at compile time.
[[maybe_unused]] constexpr ProbeTable<Traits> kBuiltAtCompileTime{};
ProbeTable<Traits> gStatic;
// With no destructor to run, a table of the library's state is not torn down at program exit;
// whoever fills one has to call release().
static_assert(std::is_trivially_destructible_v<ProbeTable<Traits>>);

TEST(ProbeTableTest, AnEmptyTableFindsAndErasesNothingAndHoldsNoSlots) {
  Table table;
  EXPECT_EQ(table.capacity(), 0u);
  EXPECT_EQ(lookUp(table, 1, 1), nullptr);
  EXPECT_FALSE(table.erase(1, byKey(1)));
  EXPECT_TRUE(gStatic.empty());
  EXPECT_EQ(gStatic.capacity(), 0u);
}

TEST(ProbeTableTest, ReserveMakesRoomWithinTheLoadFactor) {
  Table table;
  table.reserve(1);
  EXPECT_EQ(table.capacity(), 8u);
  table.reserve(4);
  EXPECT_EQ(table.capacity(), 8u);
  table.reserve(5);
  EXPECT_EQ(table.capacity(), 16u);
  // 100 entries need 200 slots at a load of 1/2, and the capacity goes up to 256.
  table.reserve(100);
  EXPECT_EQ(table.capacity(), 256u);
  table.reserve(3);
  EXPECT_EQ(table.capacity(), 256u) << "a smaller reservation never shrinks the table";
}

// Each case files keys with the given hashes and then erases some: every
// key left must still be found under its hash, whichever run it joined.
struct EraseCase {
  const char* what;
  std::vector<std::size_t> hashes;  // of keys 1, 2, ...
  std::vector<unsigned> erased;
};

// GoogleTest finds this overload through the type of its argument and prints the description of a
// case instead of its raw bytes.
void PrintTo(const EraseCase& test, std::ostream* out) { *out << test.what; }

class ProbeTableEraseTest : public testing::TestWithParam<EraseCase> {};

TEST_P(ProbeTableEraseTest, EveryKeyLeftIsFoundAfterTheErasures) {
  const EraseCase& test = GetParam();
  Table table;
  // The value is ten times the key, so an entry that was mixed up while others moved is noticed
  // even if its key is found.
  for (unsigned key = 1; key <= test.hashes.size(); ++key)
    table.insert(Entry{key, test.hashes[key - 1], static_cast<int>(key) * 10});
  for (unsigned key : test.erased) EXPECT_TRUE(table.erase(test.hashes[key - 1], byKey(key))) << key;
  EXPECT_EQ(table.size(), test.hashes.size() - test.erased.size());
  for (unsigned key = 1; key <= test.hashes.size(); ++key) {
    const bool erased = std::find(test.erased.begin(), test.erased.end(), key) != test.erased.end();
    const Entry* found = lookUp(table, key, test.hashes[key - 1]);
    if (erased) {
      EXPECT_EQ(found, nullptr) << key;
    } else {
      ASSERT_NE(found, nullptr) << key;
      EXPECT_EQ(found->value, static_cast<int>(key) * 10);
    }
  }
}

// No case has more than four keys, so the table stays at 8 slots and the hashes 6 and 7 stand for
// the last two. The hashes 6, 6, 7, 7 fill slots 6, 7, 0 and 1. With 1, 1, 2, 4 the keys sit in
// slots 1 to 4; when the first goes, the fourth must stay, as slot 4 is its home.
INSTANTIATE_TEST_SUITE_P(
    Runs, ProbeTableEraseTest,
    testing::Values(EraseCase{"one run of colliding keys, its head erased", {3, 3, 3, 3}, {1}},
                    EraseCase{"one run of colliding keys, its middle erased", {3, 3, 3, 3}, {2, 3}},
                    EraseCase{"a run that wraps past the last slot", {6, 6, 7, 7}, {1}},
                    EraseCase{"a wrapped run whose tail has its home at the start", {7, 7, 0, 0}, {2}},
                    EraseCase{"two runs merged, the first's head erased", {2, 2, 3, 3}, {1, 3}},
                    EraseCase{"an entry at home behind the gap stays", {1, 1, 2, 4}, {1}},
                    EraseCase{"every key erased", {5, 5, 6}, {3, 1, 2}}),
    [](const testing::TestParamInfo<EraseCase>& info) { return "Case" + std::to_string(info.index); });

TEST(ProbeTableTest, KeysSharedByEntriesAreFoundInTurnByTheMatch) {
  Table table;
  for (int value = 0; value < 3; ++value) table.insert(Entry{7, 1, value});
  std::vector<int> seen;
  // The function turns down each entry, so find walks the whole run and shows the entries in the
  // order of insertion.
  table.find(1, [&seen](const Entry& entry) {
    if (entry.key == 7) seen.push_back(entry.value);
    return false;
  });
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  // The match looks at the value, as the key is the same in the three entries; the other two keep
  // their order.
  EXPECT_TRUE(table.erase(1, [](const Entry& entry) { return entry.value == 1; }));
  seen.clear();
  table.find(1, [&seen](const Entry& entry) {
    seen.push_back(entry.value);
    return false;
  });
  EXPECT_EQ(seen, (std::vector<int>{0, 2}));
}

TEST(ProbeTableTest, GrowingKeepsEveryEntry) {
  Table table;
  // The product wraps around in unsigned arithmetic, which is well defined, and the lookup below
  // computes the same hash again. At a load of 1/2 the thousand entries need at least 2000 slots,
  // so the table grows several times on the way.
  for (unsigned key = 1; key <= 1000; ++key) table.insert(Entry{key, key * 2654435761u, static_cast<int>(key)});
  EXPECT_EQ(table.size(), 1000u);
  for (unsigned key = 1; key <= 1000; ++key) {
    const Entry* found = lookUp(table, key, key * 2654435761u);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->value, static_cast<int>(key));
  }
}

TEST(ProbeTableTest, ClearKeepsTheSlotsAndReleaseFreesThem) {
  Table table;
  for (unsigned key = 1; key <= 10; ++key) table.insert(Entry{key, key, 0});
  const std::size_t capacity = table.capacity();
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.capacity(), capacity);
  EXPECT_EQ(lookUp(table, 3, 3), nullptr);
  table.insert(Entry{3, 3, 1});
  EXPECT_NE(lookUp(table, 3, 3), nullptr);
  table.release();
  EXPECT_EQ(table.capacity(), 0u);
  EXPECT_EQ(lookUp(table, 3, 3), nullptr);
}

TEST(ProbeTableTest, ARoomBeyondWhatMemoryCanHoldFailsLeavingTheTableAsItWas) {
  Table table;
  table.insert(Entry{1, 1, 5});
  const std::size_t capacity = table.capacity();
  // Doubling this count for the load factor does not fit into size_t. The call has to fail instead
  // of going on with a small wrapped number.
  EXPECT_THROW(table.reserve(std::numeric_limits<std::size_t>::max()), std::bad_alloc);
  EXPECT_EQ(table.capacity(), capacity);
  ASSERT_NE(lookUp(table, 1, 1), nullptr);
  EXPECT_EQ(lookUp(table, 1, 1)->value, 5);
}

TEST(ProbeTableTest, InsertReservedUsesTheRoomMadeBefore) {
  ProbeTable<Traits> table;
  // insertReserved relies on room made earlier, so the caller reserves one more than the current
  // size first.
  table.reserve(table.size() + 1);
  const std::size_t capacity = table.capacity();
  table.insertReserved(Entry{1, 1, 5});
  EXPECT_EQ(table.capacity(), capacity);
  EXPECT_EQ(table.size(), 1u);
  // The bare table has no destructor that frees its slots; without this call they would leak.
  table.release();
}

}  // namespace
