/*
 * Pins how kt::List and KTSTR grow, shrink, copy and free their storage, and what the free text
 * functions return at their edge cases. The tests read the public data, count, capacity, text and
 * length fields directly, so a changed growth policy fails here even if the contents stay right.
 * Each test builds its own objects; what they share is the static log in Counted and the global
 * g_TextBuffer that Format writes to.
 */
#include "core/KTSTR.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Counted {
  static int deleted;
  int id;
  explicit Counted(int i) : id(i) {}
  // Appends the id as a decimal digit, so one number records the order of deletion: ids 3, 2, 1
  // give 3, then 32, then 321.
  virtual ~Counted() { deleted = deleted * 10 + id; }
};
int Counted::deleted = 0;

TEST(List, AddGrowsTo16ThenDoubles) {
  kt::List<int> l;
  EXPECT_EQ(l.Add(7), 0);
  EXPECT_EQ(l.capacity, 16);
  // The seventeenth element is the first that does not fit in 16 slots, which takes the capacity
  // to 32.
  for (int i = 1; i < 17; ++i) EXPECT_EQ(l.Add(i), i);
  EXPECT_EQ(l.count, 17);
  EXPECT_EQ(l.capacity, 32);
  EXPECT_EQ(l[0], 7);
  EXPECT_EQ(l[16], 16);
}

TEST(List, SetSizeGrowsExactlyAndAddThenDoubles) {
  kt::List<int> l;
  l.SetSize(5);
  EXPECT_EQ(l.capacity, 5);
  EXPECT_EQ(l.count, 5);
  // The list is full at 5 of 5, so this Add must grow; it doubles to 10 and does not jump to 16 as
  // an empty list does.
  l.Add(1);
  EXPECT_EQ(l.capacity, 10);
  EXPECT_EQ(l.count, 6);
}

TEST(List, SetSizeSmallerKeepsCapacityAndFirstElements) {
  kt::List<int> l;
  for (int i = 0; i < 10; ++i) l.Add(i * 3);
  l.SetSize(3);
  EXPECT_EQ(l.capacity, 16);
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(l[2], 6);
}

TEST(List, SetSizeZeroOrNegativeFreesTheArray) {
  for (int n : {0, -1, -1000}) {
    kt::List<int> l;
    l.Add(1);
    l.SetSize(n);
    EXPECT_EQ(l.data, nullptr) << "SetSize(" << n << ")";
    EXPECT_EQ(l.count, 0) << "SetSize(" << n << ")";
    EXPECT_EQ(l.capacity, 0) << "SetSize(" << n << ")";
    l.Add(9);  // must land at index 0, not before the array
    EXPECT_EQ(l[0], 9);
  }
}

TEST(List, RemoveTakesOnlyTheFirstEqualAndKeepsOrder) {
  kt::List<int> l;
  for (int v : {1, 2, 3, 2, 4}) l.Add(v);
  l.Remove(2);
  ASSERT_EQ(l.count, 4);
  EXPECT_EQ(l[0], 1);
  EXPECT_EQ(l[1], 3);
  EXPECT_EQ(l[2], 2);
  EXPECT_EQ(l[3], 4);
  l.Remove(42);
  EXPECT_EQ(l.count, 4);
}

TEST(List, AddUniqueAddsOnce) {
  kt::List<int> l;
  l.AddUnique(5);
  l.AddUnique(5);
  l.AddUnique(6);
  EXPECT_EQ(l.count, 2);
}

TEST(List, AddOfOwnElementSurvivesGrowth) {
  kt::List<int> l;
  // Sixteen elements fill the first allocation exactly, so the next Add has to move the array.
  for (int i = 0; i < 16; ++i) l.Add(100 + i);
  l.Add(l[3]);  // the array moves while the argument still points into it
  EXPECT_EQ(l[16], 103);
}

TEST(List, CopyIsElementwiseAndEmptySourceFrees) {
  kt::List<int> a, b;
  for (int i = 0; i < 20; ++i) a.Add(i);
  b = a;
  EXPECT_EQ(b.count, 20);
  // The source has capacity 32 after 20 adds; the copy allocates for the count only.
  EXPECT_EQ(b.capacity, 20);
  EXPECT_EQ(b[19], 19);
  kt::List<int> empty;
  b = empty;
  EXPECT_EQ(b.data, nullptr);
}

TEST(List, DeleteAllSkipsNullAndDeletesLastFirst) {
  Counted::deleted = 0;
  kt::List<Counted*> l;
  l.Add(new Counted(1));
  l.Add(nullptr);
  l.Add(new Counted(2));
  l.Add(new Counted(3));
  l.DeleteAll();
  EXPECT_EQ(Counted::deleted, 321);
  EXPECT_EQ(l.data, nullptr);
  EXPECT_EQ(l.count, 0);
  l.Add(new Counted(4));  // reusable afterwards
  l.DeleteAll();
}

TEST(KTSTR, EmptyHasNoBuffer) {
  KTSTR s;
  EXPECT_EQ(s.text, nullptr);
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.buffer.data, nullptr);
}

TEST(KTSTR, AssignEmptyOrNullFreesTheBuffer) {
  for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
    KTSTR s;
    s = "abc";
    s = empty;
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(s.buffer.capacity, 0);
  }
}

TEST(KTSTR, AppendGrowsToExactSize) {
  KTSTR s;
  s = "abc";
  // Three characters and the terminator; after the append it is 6 + 1 = 7, with no doubling.
  EXPECT_EQ(s.buffer.capacity, 4);
  s += "def";
  EXPECT_STREQ(s.text, "abcdef");
  EXPECT_EQ(s.length, 6);
  EXPECT_EQ(s.buffer.capacity, 7);
  s += nullptr;
  s += "";
  EXPECT_EQ(s.length, 6);
}

TEST(KTSTR, SelfAppendAndSelfAssignAreSafe) {
  KTSTR s;
  s = "abcd";
  s += s.text;  // grows, so the source moves
  EXPECT_STREQ(s.text, "abcdabcd");
  s = s.text + 2;  // overlapping copy from inside its own text
  EXPECT_STREQ(s.text, "cdabcd");
  EXPECT_EQ(s.length, 6);
  s = s.text;
  EXPECT_STREQ(s.text, "cdabcd");
}

TEST(KTSTR, CopyIsDeep) {
  KTSTR a;
  a = "hello";
  KTSTR b(a);
  a = "x";
  EXPECT_STREQ(b.text, "hello");
  EXPECT_NE(a.text, b.text);
}

TEST(TextFunctions, GetExtension) {
  const char* p = "a.b/c.avi";
  // Offset 5 is the last dot, so the result includes the dot, and the one in the directory name is
  // passed over.
  EXPECT_EQ(GetExtension(p), p + 5);
  EXPECT_EQ(GetExtension("noext"), nullptr);
  EXPECT_EQ(GetExtension(nullptr), nullptr);
}

TEST(TextFunctions, GetFileName) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"Data\\skin/btn.png", "btn.png"}, {"btn.png", "btn.png"}, {"a/b\\c", "c"},
      {"a\\b/c", "c"},                   {"dir/", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(GetFileName(c.path), c.name) << c.path;
  EXPECT_EQ(GetFileName(nullptr), nullptr);
}

TEST(TextFunctions, MBStrLen) {
  EXPECT_EQ(MBStrLen(""), 0);
  // The two bytes A4 A4 form one character, so a, b and the pair make 3.
  EXPECT_EQ(MBStrLen("ab\xA4\xA4"), 3);
  EXPECT_EQ(MBStrLen("ab\xA4"), 3);  // a lone lead byte at the end counts as one
}

TEST(TextFunctions, FormatCutsTo4095AndTakesItsOwnBuffer) {
  std::string big(5000, 'x');
  char* out = Format("%s", big.c_str());
  EXPECT_EQ(out, g_TextBuffer);
  EXPECT_EQ(strlen(out), 4095u);
  Format("%d-%s", 12, "ab");
  // The argument is the output buffer itself, so its old text has to be read before the new text
  // replaces it.
  Format("<%s>", g_TextBuffer);
  EXPECT_STREQ(g_TextBuffer, "<12-ab>");
}

}  // namespace
