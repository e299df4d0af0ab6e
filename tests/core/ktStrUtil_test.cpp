// The engine's case-blind comparison: strcasecmp's order in the C locale for every text the
// engine compares (script keywords, window names, file extensions), with NULL read as "" and
// bytes of 0x80 and above (Big5 lead bytes) never folded.
#include "core/ktStrUtil.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <string>

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(ktStrUtil, CompareIgnoringCaseOrdersAsStrcasecmp) {
  struct Case {
    const char* a;
    const char* b;
  } cases[] = {
      {".AVI", ".avi"},  {"Back", "back"},   {"Object[", "OBJECT["}, {"a", "b"},
      {"B", "a"},        {"ab", "abc"},      {"", "x"},              {"[", "a"},  // '[' lies between 'Z' and 'a'
      {"_", "A"},        {"\xA4" "A", "\xA4" "a"},  {"\x80", "a"},   {"z", "\xFE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(Sign(ktStrICmp(c.a, c.b)), Sign(strcasecmp(c.a, c.b)));
    EXPECT_EQ(Sign(ktStrICmp(c.b, c.a)), Sign(strcasecmp(c.b, c.a)));
  }
}

TEST(ktStrUtil, CompareIgnoringCaseReadsNullAsEmptyAndFoldsOnlyAsciiLetters) {
  EXPECT_EQ(ktStrICmp(nullptr, ""), 0);
  EXPECT_EQ(ktStrICmp(nullptr, nullptr), 0);
  EXPECT_LT(ktStrICmp(nullptr, "a"), 0);
  EXPECT_GT(ktStrICmp("a", nullptr), 0);
  EXPECT_NE(ktStrICmp("\xC0", "\xE0"), 0) << "a Latin-1 locale would fold these; the engine does not";
}

TEST(ktStrUtil, CompareIgnoringCaseStopsAfterNBytes) {
  EXPECT_EQ(ktStrNICmp("OBJECT[2]", "Object[", 7), 0);
  EXPECT_NE(ktStrNICmp("OBJECTS", "Object[", 7), 0);
  EXPECT_EQ(ktStrNICmp("vs_2_0", "VS", 2), 0);
  EXPECT_EQ(ktStrNICmp("ps", "vs", 0), 0);
  EXPECT_LT(ktStrNICmp("v", "VS", 2), 0) << "a shorter text ends first";
  EXPECT_EQ(ktStrNICmp(nullptr, "", 5), 0);
}

}  // namespace
