/*
 * Checks the hash maps keyed by name and by number, the search inside one bucket, and the register
 * that finds factories by name. Many keys are chosen to collide, either by equal hashes or by
 * sharing a bucket, because a bucket keeps its nodes sorted by hash and a lookup must still pick
 * the right key from a run of equal ones. The tests reach into tables and nodes to see that order
 * directly. The last test compares the bucket search with std::lower_bound over random sorted
 * lists.
 */
#include "core/ktMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/ktRegister.h"

namespace {

TEST(ktMap, HashOfTheFormat) {
  // 97 * 33 + 122 and 98 * 33 + 89 both give 3323. The collision test below uses this pair of
  // names.
  EXPECT_EQ(kt::HashName("az"), 3323u);
  EXPECT_EQ(kt::HashName("bY"), 3323u);
  EXPECT_EQ(kt::HashName(""), 0u);
  EXPECT_EQ(kt::HashName(nullptr), 0u);
  // Bytes are signed: 0xA4 counts as -92.
  EXPECT_EQ(kt::HashName("\xA4"), static_cast<uint32_t>(-92));
}

TEST(ktMap, CaseFoldedInIMapExactInMap) {
  kt::ktIMap<int> imap(17);
  imap.Set("Abc", 1);
  imap.Set("aBC", 2);
  int v = 0;
  EXPECT_TRUE(imap.Find("ABC", &v));
  EXPECT_EQ(v, 2) << "one key: the second Set overwrote";
  EXPECT_STREQ(imap.FindNode("abc")->key.text, "abc") << "stored lower-cased";

  kt::ktMap<int> map(17);
  map.FindOrAdd("Abc")->value = 1;
  map.FindOrAdd("aBC")->value = 2;
  EXPECT_EQ(map.FindOrAdd("Abc")->value, 1) << "two keys";
  EXPECT_EQ(map.FindOrAdd("aBC")->value, 2);
}

TEST(ktMap, EqualHashesAreBothStoredAndFound) {
  kt::ktMap<int> map(17);
  auto* az = map.FindOrAdd("az");
  az->value = 1;
  auto* bY = map.FindOrAdd("bY");
  bY->value = 2;
  EXPECT_NE(az, bY);
  EXPECT_EQ(map.FindOrAdd("az"), az) << "no duplicate node";
  EXPECT_EQ(map.FindOrAdd("bY"), bY);
  auto* table = map.GetTable("bY");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->nodes.count, 2);
  // map.hash still holds the hash of the last name looked up, here "bY". Find uses it to reach the
  // run of equal hashes and then compares the names.
  EXPECT_EQ(table->Find("bY", map.hash), bY);
  EXPECT_EQ(table->nodes[table->lastIndex], bY);
  // "ab" is searched under the hash of "bY" on purpose: a matching hash with no matching name must
  // count as a miss.
  EXPECT_EQ(table->Find("ab", map.hash), nullptr);
}

TEST(ktMap, RemoveKeepsBucketOrderAndAddsAnewLater) {
  kt::ktIMap<int> map(1);  // one bucket: every key collides into it
  const char* names[] = {"delta", "alpha", "echo", "bravo", "charlie"};
  for (int i = 0; i < 5; ++i) map.Set(names[i], i);
  map.Remove("ECHO");
  // With a single bucket any name leads to it, even one that was never stored.
  auto* t = map.GetTable("x");
  ASSERT_EQ(t->nodes.count, 4);
  for (int i = 1; i < t->nodes.count; ++i)
    EXPECT_LT(t->nodes[i - 1]->hash, t->nodes[i]->hash) << "order broken at " << i;
  // The value pointer may be null when only the presence of a key matters.
  EXPECT_FALSE(map.Find("echo", nullptr));
  map.Remove("echo");  // absent: nothing happens
  map.Set("echo", 9);
  int v = 0;
  EXPECT_TRUE(map.Find("echo", &v));
  EXPECT_EQ(v, 9);
}

TEST(ktMap, SetTableSizeEmptiesAndKeepsTheBuckets) {
  kt::ktIMap<int> map(17);
  for (int i = 0; i < 40; ++i) map.Set(std::to_string(i).c_str(), i);
  // The size is unchanged, yet all 40 entries go. The buckets are null afterwards, so lookups must
  // accept a bucket without a table.
  map.SetTableSize(17);
  EXPECT_EQ(map.tables.count, 17);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(map.tables[i], nullptr);
  EXPECT_FALSE(map.Find("3", nullptr));
}

TEST(ktMap, ValueMapKeepsCollidingKeysSorted) {
  kt::ktVMap<int> map(17);
  // 34, 0 and 17 are all multiples of 17 and share bucket 0. Adding them out of order shows that
  // insertion sorts them.
  map.FindOrAdd(34)->value = 3;
  map.FindOrAdd(0)->value = 1;
  map.FindOrAdd(17)->value = 2;
  EXPECT_EQ(map.FindOrAdd(17)->value, 2);
  auto* t = map.tables[0];
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->nodes.count, 3);
  EXPECT_EQ(t->nodes[0]->key, 0u);
  EXPECT_EQ(t->nodes[1]->key, 17u);
  EXPECT_EQ(t->nodes[2]->key, 34u);
  EXPECT_EQ(map.FindNode(5), nullptr);
}

TEST(ktMap, EmptyAndNullKeysAreEmptyText) {
  kt::ktIMap<int> imap(17);
  imap.Set("", 4);  // a pack record with an empty name reaches this
  imap.Set(nullptr, 5);
  EXPECT_FALSE(imap.Find("", nullptr)) << "Find refuses an empty name";
  // FindNode accepts the empty name, so it reveals the node that Find will not report.
  auto* n = imap.FindNode("");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->value, 5) << "NULL and \"\" are one key";
  EXPECT_EQ(n->hash, 0u);
  imap.Remove("");
  EXPECT_EQ(imap.FindNode(""), nullptr);
  kt::ktMap<int> map(17);
  map.FindOrAdd(nullptr)->value = 1;
  EXPECT_EQ(map.FindOrAdd("")->value, 1);
}

namespace {
int MakeOne(int base) { return base + 1; }
int MakeTwo(int base) { return base + 2; }
}  // namespace

// Registering a name again replaces its factory but still appends to names, so names lists
// registrations and may hold duplicates: three entries here for two different names.
TEST(ktMap, RegisterKeepsOneFactoryAndEveryName) {
  ktRegister<int (*)(int)> reg;
  reg.Register("Button", &MakeOne);
  reg.Register("Button", &MakeTwo);
  reg.Register("Panel", &MakeOne);
  EXPECT_EQ(reg.Lookup("Button"), &MakeTwo);
  EXPECT_EQ(reg.Lookup("button"), nullptr) << "registers compare exactly";
  EXPECT_EQ(reg.Lookup("Missing"), nullptr);
  EXPECT_EQ(reg.Lookup(nullptr), nullptr);
  ASSERT_EQ(reg.names.count, 3);
  EXPECT_STREQ(reg.names[0], "Button");
  EXPECT_STREQ(reg.names[1], "Button");
  EXPECT_EQ(reg.Create("Panel", 10), 11) << "the factory gets the arguments given";
  reg.Clear();
  EXPECT_EQ(reg.names.count, 0);
  EXPECT_EQ(reg.Lookup("Panel"), nullptr);
}

// Search against a linear search over sorted hash lists with runs of equal hashes.
TEST(ktMap, SearchAgreesWithALinearSearch) {
  // A fixed seed, so a failing round can be repeated exactly.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    kt::defTableOf<kt::defValueNode<int>> table;
    int n = static_cast<int>(rng() % 40);
    std::vector<uint32_t> hashes;
    // Up to 39 values, each stored one to three times, make lists of 0 to 117 nodes; n = 0 covers
    // the empty table.
    for (int i = 0; i < n; ++i) {
      uint32_t h = rng() % 30;
      // Adding 0 to 29 gives 0xFFFFFFF0 up to 0xFFFFFFFF and then wraps to 0 up to 13, so one list
      // can hold both ends of the range. A signed comparison would order them wrongly.
      if (round % 3 == 0) h += 0xFFFFFFF0u;  // near the top: compared unsigned
      int copies = 1 + static_cast<int>(rng() % 3);
      for (int c = 0; c < copies; ++c) hashes.push_back(h);
    }
    // The nodes are added in this order, because Search relies on a list sorted by hash.
    std::sort(hashes.begin(), hashes.end());
    for (uint32_t h : hashes) {
      auto* node = new kt::defValueNode<int>;
      node->key = h;
      table.nodes.Add(node);
    }
    for (uint32_t probe = 0; probe < 32; ++probe) {
      // The probes begin one below the smallest possible hash in the high rounds, at 0xFFFFFFEF,
      // and run past the largest in the others, up to 31 where 29 is the limit.
      uint32_t h = (round % 3 == 0) ? probe + 0xFFFFFFEFu : probe;
      // No valid index, so a position that Search failed to write cannot pass for a right one.
      int position = -7;
      int hit = table.Search(h, &position);
      auto lo = std::lower_bound(hashes.begin(), hashes.end(), h);
      bool present = lo != hashes.end() && *lo == h;
      // On a hit any node of an equal run will do. On a miss the position must be the place where
      // the hash would be inserted to keep the order, which is what lower_bound gives.
      if (present) {
        ASSERT_GE(hit, 0) << "round " << round << " hash " << h;
        EXPECT_EQ(hashes[hit], h);
      } else {
        ASSERT_EQ(hit, -1) << "round " << round << " hash " << h;
        EXPECT_EQ(position, lo - hashes.begin()) << "round " << round << " hash " << h;
      }
    }
  }
}

}  // namespace
