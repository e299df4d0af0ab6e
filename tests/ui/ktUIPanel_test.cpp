// Panels over the recording device: the drawing sequence, text and image placement, colours,
// coloured text and its copies, script keywords, save lines and the manager's hint window.
#include "ui/ktUIPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/ktUIAni.h"
#include "ui/ktUIButton.h"

namespace {

// Drives a panel through its setters, script lines and mouse messages, then checks the recorded
// device calls, the panel's own fields or the text it saves. The fixture makes a fresh panel for
// each test, and the expected coordinates follow from its rectangle, its border width and a font
// whose letters advance 8 units in 16 x 16 cells. The call log keeps growing, so tests that
// compare it clear it just before drawing. Later tests combine the pieces: copies of coloured
// text, icons, the hint window, and a whole skin that is loaded and written back.
const uint32_t kGrey = 0xFFC8C8C8, kBlack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// Builds an in-text colour code: the byte 3, then the colour's four bytes, lowest first. Red
// 0xFFFF0000 becomes 03 00 00 FF FF, so codes can hold zero bytes and strlen cannot measure a text
// that contains them.
std::string Code(uint32_t colour) {
  std::string s = "\x03";
  for (int i = 0; i < 4; ++i) s.push_back(char(colour >> (8 * i) & 0xFF));
  return s;
}

class Panel : public WidgetTest {
 protected:
  ktUIPanel* p = nullptr;
  void SetUp() override {
    WidgetTest::SetUp();
    p = Make<ktUIPanel>("Panel");
    // A fatal failure in SetUp makes gtest skip the test body, so the tests use p without checking
    // it.
    ASSERT_NE(p, nullptr);
    p->SetRectWH(10, 20, 100, 40);  // inner rect 11, 21 .. 109, 59
  }
  // Text and first-corner colour of every node, as "a:FF000000 b:...".
  static std::string Nodes(const ktText& t) {
    // Walks the laid-out nodes, not the source string, so colour codes do not show up; charIndex
    // leads from a node back to its character.
    std::string s;
    char b[32];
    for (int i = 0; i < t.nodes.count; ++i) {
      snprintf(b, sizeof b, "%s%c:%08X", s.empty() ? "" : " ", t.text.text[t.nodes[i].charIndex], t.nodes[i].colors[0]);
      s += b;
    }
    return s;
  }
};

TEST_F(Panel, DefaultPanelDrawsGreyFillThenBlackCentredText) {
  p->SetText("ab");
  Calls().clear();
  p->Draw();
  // Makes sure four calls exist before begin() + 4 is formed, which would otherwise run past the
  // end of the log.
  ASSERT_GE(Calls().size(), 4u);
  const std::vector<std::string> head(Calls().begin(), Calls().begin() + 4);
  EXPECT_EQ(head, (std::vector<std::string>{"SetTexture 0 0", "SetQuadColors FFC8C8C8 FFC8C8C8 FFC8C8C8 FFC8C8C8",
                                            "DrawRect 10 20 110 60", "SetTexture 0 0"}))
      << "DrawBorder is set but the bevel is None: only the texture is reset";
  EXPECT_EQ(font.dev.Calls("SetQuadColors FF000000").size(), 2u);
  // Across, (98 - 16) / 2 = 41 puts the first cell at 11 + 41 = 52; down, (38 - 16) / 2 = 11 puts
  // it at 21 + 11 = 32. The cells overlap because the second starts 8 further on, not 16.
  EXPECT_EQ(font.dev.Calls("DrawRect"),
            (std::vector<std::string>{"DrawRect 10 20 110 60", "DrawRect 52 32 68 48", "DrawRect 60 32 76 48"}))
      << "16 x 16 cells of a 16-wide text centred in 11..109 x 21..59";
  EXPECT_TRUE(font.dev.Calls("DrawLine").empty());
}

TEST_F(Panel, TextAndImagePlacement) {
  // Without a border the inner rect is the whole 100 x 40, so right is 100 - 24 = 76, bottom is 40
  // - 16 = 24 and the centre is (38, 12).
  p->borderWidth = 0;
  p->SetRectWH(0, 0, 100, 40);
  p->SetText("abc");  // 24 x 16
  struct TextRow {
    uint8_t w, h;
    float x, y;
  } textRows[] = {{kAlignLeft, kAlignTop, 0, 0},          {kAlignRight, kAlignBottom, 76, 24},
                  {kAlignCenter, kAlignCenter, 38, 12},   {kAlignClient, kAlignClient, 38, 12},
                  {kAlignNone, kAlignNone, 0, 0},         {kAlignTop, kAlignLeft, 0, 0}};
  for (const TextRow& r : textRows) {
    // No draw or relayout call follows: setting the alignment alone must move both textPos and the
    // nodes already laid out. Client centres a text, and a value of the other axis, such as Top
    // for the width, leaves it at 0.
    p->SetTextAlign(r.w, r.h);
    EXPECT_EQ(p->textPos[0], r.x) << int(r.w) << "," << int(r.h);
    EXPECT_EQ(p->textPos[1], r.y) << int(r.w) << "," << int(r.h);
    EXPECT_EQ(p->text.nodes[0].screen[0], r.x);
  }
  // An empty text is placed one line high: 16 with no such font.
  p->font = 9;
  p->SetText("");
  p->SetTextAlign(kAlignCenter, kAlignCenter);
  EXPECT_EQ(p->textPos[1], 12);

  // Left and top alignment keep a margin of 15 and 5, mirrored at the far side: right ends at 100
  // - 15 = 85 and bottom at 40 - 5 = 35. Client ignores the 20 x 10 size and fills the panel.
  p->SetImageWH(20, 10);
  struct ImageRow {
    uint8_t w, h;
    float l, t, r, b;
  } imageRows[] = {{kAlignLeft, kAlignTop, 15, 5, 35, 15},       {kAlignRight, kAlignBottom, 65, 25, 85, 35},
                   {kAlignCenter, kAlignCenter, 40, 15, 60, 25}, {kAlignClient, kAlignClient, 0, 0, 100, 40}};
  for (const ImageRow& r : imageRows) {
    p->SetImageAlign(r.w, r.h);
    EXPECT_EQ(p->imageRect.left, r.l);
    EXPECT_EQ(p->imageRect.top, r.t);
    EXPECT_EQ(p->imageRect.right, r.r);
    EXPECT_EQ(p->imageRect.bottom, r.b);
  }
}

TEST_F(Panel, AlphaBytesAndBevelShades) {
  // The byte is alpha * 255 cut towards zero, then its low eight bits: 0.5 gives 127, 1.01 gives
  // 257 and so 1, -0.5 gives -127 and so 129. The huge values give 255 and 0, the low bytes of the
  // largest and the smallest int.
  struct Row {
    float alpha;
    int byte;
  } rows[] = {{0.5f, 127}, {1, 255}, {1.01f, 1}, {-0.5f, 129}, {std::numeric_limits<float>::quiet_NaN(), 0},
              {1e30f, 255}, {-1e30f, 0}};
  for (const Row& r : rows) EXPECT_EQ(UIAlphaByte(r.alpha), r.byte) << r.alpha;

  p->SetText("ab");
  p->SetAlpha(0.5f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p->fillColors[i], 0x7FC8C8C8u);
    EXPECT_EQ(p->textColors[i], 0x7F000000u);
  }
  EXPECT_EQ(p->text.nodes[1].colors[3], 0x7F000000u) << "the text takes its colours again";
  EXPECT_EQ(p->borderColor, kGrey) << "the border keeps its alpha";
  EXPECT_EQ(p->alpha, 0.5f);

  // Shades wrap: 230 + 50 is 24, 30 - 50 is 236.
  p->panelFlags = ktUIPanel::kDrawBorder;
  // Lower draws the dark strip first, 230 - 50 = 180 (B4), along the left and top edges, then the
  // light one along the bottom and right. Both strips run from (10, 60) to (110, 20), so the order
  // decides who owns those two corners.
  p->bevel = ktUIPanel::kBevelLower;
  p->borderColor = g_RDevice.MakeColor(230, 230, 230, 255);
  Calls().clear();
  p->DrawPanel();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetTexture 0 0", "SetQuadColor FFB4B4B4",
                                               "DrawLine 10 60 0 10 20 0 110 20 0", "SetQuadColor FF181818",
                                               "DrawLine 10 60 0 110 60 0 110 20 0"}));
  p->bevel = ktUIPanel::kBevelRaise;
  // Raise swaps the order: light 30 + 50 = 80 (50 hex) comes first, then the wrapped dark 236
  // (EC). The alpha of 128 passes into both shades unchanged.
  p->borderColor = g_RDevice.MakeColor(30, 30, 30, 128);
  Calls().clear();
  p->DrawPanel();
  // The blank after the name matters: without it the filter would also match SetQuadColors.
  EXPECT_EQ(font.dev.Calls("SetQuadColor "), (std::vector<std::string>{"SetQuadColor 80505050", "SetQuadColor 80ECECEC"}));
  p->bevel = ktUIPanel::kBevelLine;
  Calls().clear();
  p->DrawPanel();
  // One strip of five points, the last repeating the first to close the outline.
  EXPECT_EQ(font.dev.Calls("DrawLine"), (std::vector<std::string>{"DrawLine 10 20 0 110 20 0 110 60 0 10 60 0 10 20 0"}));
}

TEST_F(Panel, ColouredTextAndItsClones) {
  struct Row {
    const char* why;
    std::string source;
    const char* nodes;
  } rows[] = {
      {"a code right before the end", "ab" + Code(kRed) + "cd" + Code(kBlue), "a:FF000000 b:FF000000 c:FFFF0000 d:FFFF0000"},
      {"two codes in a row", "a" + Code(kRed) + Code(kBlue) + "b", "a:FF000000 b:FF0000FF"},
      {"black is all zero bytes but its alpha", Code(kRed) + "x" + Code(kBlack) + "yz", "x:FFFF0000 y:FF000000 z:FF000000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // c_str() hides the length, so the panel has to step over each code's four bytes itself
    // instead of stopping at the first zero. A code colours the characters after it: one at the
    // end colours nothing, and of two in a row the second wins.
    p->SetColoredText(r.source.c_str());
    EXPECT_EQ(Nodes(p->text), r.nodes);
    EXPECT_EQ(p->coloredSource, r.source) << "kept whole, zero bytes included";
    // The clone is never attached to a parent, so the test deletes it.
    ktUIPanel* clone = static_cast<ktUIPanel*>(p->Clone());
    EXPECT_EQ(Nodes(clone->text), r.nodes);
    delete clone;
  }
  // A code cut short ends the text; a later plain text forgets the codes.
  std::string cut = "ab" + Code(kRed).substr(0, 3);
  // Only two colour bytes follow the 3, both zero, and the padding supplies the rest. All four
  // bytes are then zero, unlike black with its FF alpha, and a reader that fetches them stays
  // inside the string.
  p->SetColoredText((cut + std::string(8, '\0')).c_str());
  EXPECT_EQ(std::string(p->GetText()), "ab");
  p->SetText("zz");
  EXPECT_TRUE(p->coloredSource.empty());
  // Were the old codes still kept, a clone built from them would show "ab" and not two black
  // letters.
  ktUIPanel* clone = static_cast<ktUIPanel*>(p->Clone());
  EXPECT_EQ(Nodes(clone->text), "z:FF000000 z:FF000000");
  delete clone;
}

TEST_F(Panel, CloneWrapsInTheSourceFontAtOnce) {
  p->SetRectWH(0, 0, 42, 80);  // inner 40 wide: five letters a line
  p->SetMultiLine(true);
  p->SetText("abc def ghi");
  // "abc def" would need 7 * 8 = 56 units and only 40 are there, so each word takes a line of its
  // own.
  ASSERT_EQ(p->text.GetLineCount(), 3);
  ktUIPanel* clone = static_cast<ktUIPanel*>(p->Clone());
  mgr->GetRoot()->AddChild(clone);
  EXPECT_EQ(clone->text.GetLineCount(), 3);
  EXPECT_TRUE(clone->panelFlags & ktUIPanel::kMultiLine);
}

TEST_F(Panel, Keywords) {
  struct Row {
    const char* line;
    int id;
    bool parseError;
  } rows[] = {
      {"Color RGBA(255,0,0,255)", 1, false}, {"Bevel lower", 4, false},  {"Bevel Nowhere", 4, false},
      {"Text", 5, true},                     {"Image", 10, true},        {"Font", 16, true},
      {"Font 3", 16, false},                 {"ImageAlign Right Down", 12, false}, {"ImageAlignWH Left Top", 12, false},
      {"TabWidth 40", 20, false},            {"}", -1, false},           {"Nonsense", 0, false},
  };
  for (const Row& r : rows) {
    // The error flag is global, so it is cleared for each row; otherwise one bad line would mark
    // those after it.
    g_ParseError = 0;
    EXPECT_EQ(ParseLine(p, r.line), r.id) << r.line;
    EXPECT_EQ(g_ParseError != 0, r.parseError) << r.line;
  }
  // All rows act on the same panel, so what is checked here is the last line of each keyword:
  // "Font 3" after the bare "Font", ImageAlignWH after ImageAlign. Looking at corner 2 shows that
  // a single Color reaches beyond the first corner.
  EXPECT_EQ(p->fillColors[2], g_RDevice.MakeColor(255, 0, 0, 255)) << "script colours follow the device";
  EXPECT_EQ(p->bevel, ktUIPanel::kBevelNone) << "the last Bevel line named nothing known";
  EXPECT_EQ(p->font, 3);
  EXPECT_EQ(p->imageAlignW, kAlignLeft);
  EXPECT_EQ(p->imageAlignH, kAlignTop);
  EXPECT_EQ(p->text.tabWidth, 40);

  struct TextRow {
    const char* line;
    const char* text;
  } texts[] = {{"Text   two blanks", "  two blanks"}, {"Text \"quoted\" after", "quoted"}, {"Text \"\"", ""},
               {"Text a \"b", "a "}, {"Text", ""}};
  // One blank separates the keyword from its text and further blanks belong to the text. An
  // opening quote takes what stands up to the next quote, while a quote later in the line ends the
  // text.
  for (const TextRow& r : texts) {
    ParseLine(p, r.line);
    // GetText may return null, from which a std::string must not be built.
    EXPECT_EQ(std::string(p->GetText() ? p->GetText() : ""), r.text) << r.line;
  }
}

TEST_F(Panel, SaveLines) {
  // Drops the lines before the first Color. The min() covers a text without one: substr throws for
  // a position past the end, while size() gives an empty string and a readable failure.
  auto PanelLines = [](const std::string& s) { return s.substr(std::min(s.find("\tColor"), s.size())); };
  // A fresh panel writes no BorderColor, Bevel, Text, Image or Font line.
  EXPECT_EQ(PanelLines(Saved(p)),
            "\tColor RGBA(200,200,200,255)\r\n\tTextAlignW Center\r\n\tTextAlignH Center\r\n"
            "\tTextColor RGBA(0,0,0,255)\r\n\tImageAlignWH Client Client\r\n"
            "\tDrawImage false\r\n\tDrawClient true\r\n\tDrawBorder true\r\n");
  for (const char* line : {"Color[4] RGBA(255,0,0,255) RGBA(0,255,0,255) RGBA(0,0,255,255) RGBA(1,2,3,4)",
                           "BorderColor RGBA(9,9,9,255)", "Bevel raise", "Text hi there", "TextAlignW Left",
                           "TextAlignH Down", "TextColor[4] RGBA(5,5,5,5) RGBA(5,5,5,5) RGBA(5,5,5,5) RGBA(5,5,5,5)",
                           "Image rb.png", "ImageWH 2 1", "ImageAlign None Top", "DrawClient false", "Font 2"})
    ParseLine(p, line);
  // Saving normalises what was read: Down comes back as Bottom, ImageAlign as ImageAlignWH, and
  // four equal text colours shrink to one TextColor, while the differing fill corners keep
  // Color[4]. DrawImage is true although no line set it, because Image switches it on.
  EXPECT_EQ(PanelLines(Saved(p)),
            "\tColor[4] RGBA(255,0,0,255) RGBA(0,255,0,255) RGBA(0,0,255,255) RGBA(1,2,3,4)\r\n"
            "\tBorderColor RGBA(9,9,9,255)\r\n\tBevel Raise\r\n\tText hi there\r\n"
            "\tTextAlignW Left\r\n\tTextAlignH Bottom\r\n\tTextColor RGBA(5,5,5,5)\r\n"
            "\tImage rb.png\r\n\tImageWH 2 1\r\n\tImageAlignWH None Top\r\n"
            "\tDrawImage true\r\n\tDrawClient false\r\n\tDrawBorder true\r\n\tFont 2\r\n");
}

TEST_F(Panel, ImageDrawnInFillColoursWithItsAtlasRect) {
  float uv[4];
  // Loaded here as well to learn the atlas rect; the panel must get the same handle for the same
  // name.
  const int handle = mgr->LoadImage("rb.png", uv, nullptr);
  ASSERT_GT(handle, 0);
  ParseLine(p, "Image rb.png");
  EXPECT_EQ(p->imageHandle, uint32_t(handle));
  Calls().clear();
  p->DrawPanel();
  char line[128];
  snprintf(line, sizeof line, "SetQuadUVRect %g %g %g %g 0", uv[0], uv[1], uv[2], uv[3]);
  // The fill covers the whole panel, the image only the inner rect. The UV rect is reset after the
  // image so that later quads do not inherit it.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "SetTexture 0 0", "SetQuadColors FFC8C8C8 FFC8C8C8 FFC8C8C8 FFC8C8C8", "DrawRect 10 20 110 60",
                         "SetQuadColors FFC8C8C8 FFC8C8C8 FFC8C8C8 FFC8C8C8", line,
                         "SetTexture " + std::to_string(handle) + " 0", "DrawRect 11 21 109 59", "ResetQuadUV 0",
                         "SetTexture 0 0"}));
  // Swapping the left and right u mirrors the image without touching its rectangle.
  p->FlipW();
  EXPECT_EQ(p->imageUV[0], uv[2]);
  EXPECT_EQ(p->imageUV[2], uv[0]);
  ParseLine(p, "Image");
  EXPECT_FALSE(p->panelFlags & ktUIPanel::kDrawImage);
  EXPECT_EQ(p->imageHandle, 0u);
}

TEST_F(Panel, IconsKeepTheirColoursUnderTheTextColours) {
  p->SetText("a:)b");
  // The two characters ":)" collapse into one node, so node 1 is the icon and the text is laid out
  // again at once.
  ParseLine(p, "ReplaceIcon :) rb.png 12 12");
  ASSERT_EQ(p->text.icons.count, 1);
  EXPECT_TRUE(p->text.nodes[1].flags & ktText::kNodeIcon);
  // The replacement outlives a plain SetText: the new ":)" becomes an icon without another
  // ReplaceIcon line.
  p->SetText("x:)");
  EXPECT_EQ(p->text.nodes[1].colors[0], 0xFFFFFFFFu) << "the panel's black skips the icon";
  EXPECT_EQ(p->text.nodes[0].colors[0], kBlack);
  p->SetTextColor(kRed);
  EXPECT_EQ(p->text.nodes[1].colors[0], 0xFFFFFFFFu);
  EXPECT_EQ(p->text.nodes[0].colors[0], kRed);
  p->SetColoredText("x:)");
  EXPECT_EQ(p->text.icons.count, 0) << "a coloured text starts from an empty text";
}

TEST_F(Panel, HintWindowSizesItselfToItsText) {
  p->hint = "abc";
  // The point (50, 40) lies inside the panel, and this single move is enough to show the hint.
  mgr->OnMessage(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(50, 40));
  ktUIPanel* hint = mgr->GetHintWindow();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->IsVisible());
  EXPECT_EQ(std::string(hint->GetText()), "abc");
  EXPECT_EQ(hint->width, 32) << "24 wide text and a border of 4 on both sides";
  EXPECT_EQ(hint->height, 24);
  EXPECT_EQ(hint->bevel, ktUIPanel::kBevelRaise);
  // The window opens 10 to the right of the mouse, 50 + 10 = 60, and ends at 60 + 32 = 92.
  EXPECT_EQ(hint->GetScreenRect().left, 60);
  EXPECT_EQ(hint->GetScreenRect().right, 92);
}

}  // namespace

namespace {

// A skin through the real loader: every widget type by its name, their keywords inside blocks,
// nothing logged; then the manager writes it back.
TEST_F(Panel, ASkinThroughTheScriptLoader) {
  LogCapture log;
  std::string script =
      "Object Panel\n{\nName Info\nRectWH 0 0 200 40\nBevel Lower\nFont 0\nText   two  words\n"
      "\tObject Button\n\t{\n\tName Play\n\tRectWH 2 2 20 20\n\tImage rb.png\n\tStyle Flat\n\tSoundDown down.wav\n\t}\n"
      "\tObject Check\n\t{\n\tName Sound\n\tRectWH 30 2 20 20\n\tImageDown rb.png\n\t}\n}\n"
      "Object Image\n{\nName Logo\nRectWH 300 0 2 1\nImage rb.png\nBlend One One\n}\n"
      "Object Ani\n{\nName Spin\nImageList rb.png 2 1 0.5 1\nSpeed 4\nPos 50 60\n}\n";
  // The reader cuts its text into tokens in place, so the script has to be a writable string that
  // outlives it.
  ktReader reader(script.data());
  reader.name = "skin.ui";
  mgr->LoadScript(&reader);
  EXPECT_EQ(log.Texts(), "");
  // The casts give null both for a missing name and for a wrong type, so the one ASSERT below
  // covers both.
  auto* info = dynamic_cast<ktUIPanel*>(mgr->FindByName("Info"));
  auto* play = dynamic_cast<ktUIButton*>(mgr->FindByName("Play"));
  auto* sound = dynamic_cast<ktUICheck*>(mgr->FindByName("Sound"));
  auto* logo = dynamic_cast<ktUIImage*>(mgr->FindByName("Logo"));
  auto* spin = dynamic_cast<ktUIAni*>(mgr->FindByName("Spin"));
  ASSERT_TRUE(info && play && sound && logo && spin);
  EXPECT_EQ(std::string(info->GetText()), "  two  words");
  EXPECT_EQ(info->bevel, ktUIPanel::kBevelLower);
  EXPECT_GT(play->imageHandle, 0u);
  EXPECT_EQ(play->style, ktUIButton::kStyleFlat);
  EXPECT_EQ(std::string(play->downSound.text), "down.wav");
  // The script gave this check only an ImageDown, which then serves as its normal image too.
  EXPECT_EQ(sound->imageHandle, sound->pressedHandle);
  EXPECT_EQ(logo->blendSrc, 2u);
  EXPECT_EQ(spin->frames.count, 1);
  // The position is an anchor, not the corner: with a 2 x 1 frame and the fractions 0.5 and 1,
  // left is 50 - 2 * 0.5 = 49 and top is 60 - 1 * 1 = 59.
  EXPECT_EQ(spin->GetScreenRect().left, 49);
  EXPECT_EQ(spin->GetScreenRect().top, 59);

  // tmpfile opens in binary mode, so the \r\n line ends come back untranslated, and the file
  // vanishes when closed.
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  mgr->Save(f);
  // The write position after Save is the file's length, so it must be read before rewind.
  std::string saved(size_t(ftell(f)), '\0');
  rewind(f);
  // Shrinks the string to what was really read, so a short read leaves no zero bytes at its end.
  saved.resize(fread(&saved[0], 1, saved.size(), f));
  fclose(f);
  for (const char* line : {"Object Panel\r\n", "\tText   two  words\r\n", "\tBevel Lower\r\n", "Object Button\r\n",
                           "\tStyle Flat\r\n", "Object Check\r\n", "\tImageDown rb.png\r\n", "Object Image\r\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
  EXPECT_EQ(saved.find("Object Ani"), std::string::npos) << "an animation is written as an image";
}

}  // namespace
