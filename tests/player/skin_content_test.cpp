// The skin and the texts as the player's pack carries them: the script's windows, the images it
// names, and the font every text is drawn with.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/ktFile.h"
#include "core/ktPack.h"
#include "player/gTexts.h"
#include "render/ktFontFile.h"

namespace {

// Two checks read the player's pack through one fixture that opens it anew for each test. The
// first parses the skin script into a flat list of windows and holds it against a fixed table of
// names, types and parents, then looks up every image those windows name. The second gathers the
// script and the formatted texts and looks up each character in the pack's font. Both fetch pack
// entries as byte strings in which a missing entry and an empty one look the same, so they test
// for emptiness before relying on the content.
std::string Entry(ktPack& pack, const char* name) {
  ktFile file;
  if (!pack.Find(name, &file)) return "";
  return std::string(reinterpret_cast<const char*>(file.base), file.size);
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Window {
  std::string type, name, parent;
  std::vector<std::string> images;  // Image, ImageUp and ImageDown lines
};

// The window tree of a skin script, read as the loader nests it: "Object <type>" opens a block
// that "}" closes; lines after "TrackGroup" or inside a comment block are not windows.
std::vector<Window> Windows(const std::string& script, std::string* problem) {
  // Windows are kept in the order their Object lines appear, which is pre-order. Open blocks refer
  // to them by index, because a push_back may move the elements and leave pointers dangling.
  std::vector<Window> windows;
  std::vector<int> blocks;  // open blocks: a window's index, or -1 for a track group or track
  // -2 means that no Object, TrackGroup or Track line is waiting for its brace.
  int pending = -2;         // the block the next "{" opens
  std::istringstream in(script);
  std::string line;
  bool comment = false;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
      *problem += "trailing blank on line " + std::to_string(number) + "\n";
    std::istringstream words(line);
    std::string key, value;
    words >> key;
    if (key == "/*") comment = true;
    // The closing marker ends the comment before the skip test below, so its own line goes on to
    // the key tests and matches none of them.
    if (key == "*/") comment = false;
    if (comment || key.empty()) continue;
    if (key == "Object") {
      Window w;
      words >> w.type;
      w.parent = "Root";
      // Searches from the innermost block outwards and passes over track blocks. With blocks {0,
      // -1} the parent is window 0. The parent's name is copied here, so its Name line has to
      // stand before its nested Object lines.
      for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
        if (*b >= 0) {
          w.parent = windows[*b].name;
          break;
        }
      windows.push_back(w);
      pending = int(windows.size()) - 1;
    } else if (key == "TrackGroup" || key == "Track") {
      pending = -1;
    } else if (key == "{") {
      // The brace is pushed even when nothing was pending, so that its closing brace still finds a
      // partner and one mistake isn't reported twice. Lines directly inside such a block are
      // ignored, since -2 is below zero.
      if (pending == -2) *problem += "a brace that opens nothing on line " + std::to_string(number) + "\n";
      blocks.push_back(pending);
      pending = -2;
    } else if (key == "}") {
      if (blocks.empty()) *problem += "stray brace on line " + std::to_string(number) + "\n";
      else blocks.pop_back();
    } else if (!blocks.empty() && blocks.back() >= 0) {
      // Only the innermost block counts, so a Name line inside a track never renames the window
      // around it.
      Window& w = windows[blocks.back()];
      words >> value;
      // Takes the rest of the line after "Name" and one separator, so a name may contain spaces;
      // the word stream would stop at the first one.
      if (key == "Name") w.name = line.substr(line.find("Name") + 5);
      if (key == "Image" || key == "ImageUp" || key == "ImageDown") w.images.push_back(value);
    }
  }
  if (!blocks.empty()) *problem += "unclosed block\n";
  return windows;
}

class SkinContent : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests never work on an unopened
  // pack.
  void SetUp() override { ASSERT_TRUE(pack.OpenFile(KT_PLAYER_PACK)) << KT_PLAYER_PACK; }
  ktPack pack;
};

TEST_F(SkinContent, TheScriptBuildsTheSkinsTreeFromImagesInThePack) {
  const std::string script = Entry(pack, "default.ui");
  ASSERT_FALSE(script.empty());
  std::string problem;
  const std::vector<Window> windows = Windows(script, &problem);
  EXPECT_EQ(problem, "");
  // The text searched for is 20 characters long with its newline, so its last occurrence must
  // start at size - 20. Anything after it, even an empty line, fails.
  EXPECT_EQ(script.rfind("PlayTrack Visual -1\n"), script.size() - 20) << "the last line";
  EXPECT_EQ(script.compare(0, 21, "DefaultBorderWidth 0\n"), 0) << "the first line";

  // Every window in pre-order: its type and parent. FindByName takes the first match ignoring
  // case, so names must differ ignoring case.
  const char* expected[][3] = {
      {"TopPnl", "Panel", "Root"},          {"B27182818", "Button", "TopPnl"},
      {"TitleRight", "Image", "TopPnl"},    {"Min", "Button", "TitleRight"},
      {"Max", "Button", "TitleRight"},      {"Exit", "Button", "TitleRight"},
      {"BottomPnl", "Panel", "Root"},       {"BtmLeft", "Image", "BottomPnl"},
      {"PgUp", "Button", "BtmLeft"},        {"Pause", "Button", "BtmLeft"},
      {"Play", "Button", "BtmLeft"},        {"Stop", "Button", "BtmLeft"},
      {"PgDn", "Button", "BtmLeft"},        {"BtmRight", "Image", "BottomPnl"},
      {"Snd", "Check", "BtmRight"},         {"Info", "Panel", "BottomPnl"},
      {"BottomPnl02", "Panel", "Root"},     {"BtmLeft02", "Image", "BottomPnl02"},
      {"Wait", "Button", "BtmLeft02"},      {"Filter", "Button", "BtmLeft02"},
      {"Accel", "Button", "BtmLeft02"},     {"BtmRight02", "Image", "BottomPnl02"},
      {"Visual01", "Image", "BtmRight02"},  {"Visual02", "Image", "BtmRight02"},
      {"LeftPanel", "Image", "Root"},       {"RightPanel", "Image", "Root"},
      {"Back", "Image", "Root"},
  };
  // The table has 27 rows. A fatal check is needed because the loop indexes the table by window
  // number and would run past its end if the script had more windows.
  ASSERT_EQ(windows.size(), sizeof expected / sizeof expected[0]);
  std::set<std::string> names;
  for (size_t i = 0; i < windows.size(); ++i) {
    const Window& w = windows[i];
    EXPECT_EQ(w.name, expected[i][0]) << "window " << i;
    EXPECT_EQ(w.type, expected[i][1]) << w.name;
    EXPECT_EQ(w.parent, expected[i][2]) << w.name;
    // insert reports false in its second member when the lower-cased name is already in the set.
    EXPECT_TRUE(names.insert(Lower(w.name)).second) << w.name << " named twice";
    for (const std::string& image : w.images) {
      EXPECT_FALSE(Entry(pack, image.c_str()).empty()) << w.name << ": " << image << " is not in the pack";
      EXPECT_EQ(image.compare(0, 8, "default."), 0) << image;
    }
  }
}

// The font draws nothing for a code it lacks: every character the player shows must be in it.
TEST_F(SkinContent, EveryCharacterThePlayerShowsIsInThePacksFont) {
  const std::string bytes = Entry(pack, "font01.fon");
  ktFontFile font;
  ASSERT_TRUE(font.Create(bytes.data(), int(bytes.size())));

  // The whole script goes in, keywords included, so the font must cover more than the captions.
  // The digits, point and minus cover numbers whose values differ from the samples formatted
  // below.
  std::vector<std::string> texts = {Entry(pack, "default.ui"), "0123456789.-"};
  char line[256];
  for (const char* name : gTexts::kViewNames) texts.push_back(name);
  // The table may hold null entries, and a std::string can't be built from a null pointer.
  for (const char* name : gTexts::kPipelineNames)
    if (name) texts.push_back(name);
  snprintf(line, sizeof line, gTexts::kApproximation, 3);
  texts.push_back(line);
  for (const gTexts::Slider& s : gTexts::kSliders) {
    snprintf(line, sizeof line, gTexts::kSliderText, s.label, double(s.maximum));
    texts.push_back(line);
  }
  snprintf(line, sizeof line, gTexts::kInfoText, 640, 480, 12.5, 300, 30);
  texts.push_back(line);
  // An empty script would add no characters and let the test pass without checking them.
  ASSERT_FALSE(texts[0].empty());

  std::set<unsigned char> missing, blank;
  for (const std::string& text : texts)
    for (unsigned char c : text) {
      if (c == '\n' || c == '\r' || c == '\t') continue;
      const int record = font.glyphs[c];
      if (record == ktFontFile::kNone) {
        missing.insert(c);
        continue;
      }
      if (c == ' ') continue;
      // The size packs the width in the low byte and the height above it: 0x0C08 gives w = 8 and h
      // = 12.
      const int w = font.sizes[record] & 0xFF, h = font.sizes[record] >> 8;
      bool inked = false;
      // One nonzero element among the w * h is enough. A glyph of zero width or height never
      // enters the loop and so counts as blank.
      for (int i = 0; i < w * h; ++i) inked |= font.bitmaps[record][i] != 0;
      if (!inked) blank.insert(c);
    }
  // The sets hold each character once in code order, so comparing with "" prints exactly the
  // offending characters.
  EXPECT_EQ(std::string(missing.begin(), missing.end()), "") << "characters the font lacks";
  EXPECT_EQ(std::string(blank.begin(), blank.end()), "") << "characters the font draws empty";
}

}  // namespace
