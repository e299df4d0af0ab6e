// Buttons and check boxes: message tables fed to the widget and runs through the UI manager's
// dispatch (states, click and double-click events, sounds), state images and the drawing of
// every hover x pressed x style combination.
#include "ui/ktUIButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/media/FakeSound.h"
#include "tests/media/WavBuilder.h"
#include "tests/support/MemoryFiles.h"
#include "tests/ui/WidgetFixture.h"

namespace {

// Gathers clicks, double clicks and sounds in the order they happen.
struct Recorder {
  // One list for both sources: the delegates below add to it, and the fake sound driver gets its
  // address. That is what lets a test check whether a click came before or after a sound.
  std::vector<std::string> lines;
  void Click(ktUIWin*) { lines.push_back("click"); }
  void DBClick(ktUIWin*) { lines.push_back("dbclick"); }
  void OwnDBClick(ktUIWin*) { lines.push_back("own-dbclick"); }
};

// Gives a test buttons with two sounds, and one record of what they set off. The two waves differ
// in length, 100 and 200 samples, because the length is what Events uses to tell the press sound
// from the release sound.
class Button : public WidgetTest {
 protected:
  Recorder rec;
  MemoryFiles files;
  std::vector<uint8_t> down = WavBuilder(1, 8000, 8).Samples(std::vector<uint8_t>(100, 128)).Bytes();
  std::vector<uint8_t> up = WavBuilder(1, 8000, 8).Samples(std::vector<uint8_t>(200, 128)).Bytes();

  void SetUp() override {
    // Comes first, since the delegates further down are bound on mgr, which the base fixture
    // provides.
    WidgetTest::SetUp();
    files.files["down.wav"].assign(down.begin(), down.end());
    files.files["up.wav"].assign(up.begin(), up.end());
    g_IFace.sound.SetDriver(new FakeSoundDriver(&rec.lines));
    mgr->ClickCall.Bind<Recorder, &Recorder::Click>(&rec);
    mgr->DBClickCall.Bind<Recorder, &Recorder::DBClick>(&rec);
  }
  void TearDown() override {
    // g_IFace outlives the fixture, while its driver holds a pointer into rec. The sound side is
    // therefore cleared while rec still exists.
    g_IFace.sound.Clear();
    WidgetTest::TearDown();
  }
  // The border of 1 matters to the tests: (20, 20) lies inside the inner rectangle and counts as a
  // hit, while (10, 10) is on the button but on its border, where a press does nothing.
  ktUIButton* MakeButton(const char* type) {
    ktUIButton* b = Make<ktUIButton>(type);
    b->SetRectWH(10, 10, 40, 20);  // inner rect 11, 11 .. 49, 29
    ParseLine(b, "SoundDown down.wav");
    ParseLine(b, "SoundUp up.wav");
    return b;
  }
  // Events and sounds so far, as "down click up"; empties the record.
  std::string Events() {
    // Relies on each played sound making its own CreateFromWav call. The size is searched for with
    // a space on both sides, so that it cannot match part of a longer number.
    std::string s;
    for (const std::string& l : rec.lines) {
      std::string word = l;
      if (l.rfind("CreateFromWav", 0) == 0)
        word = l.find(" " + std::to_string(down.size()) + " ") != std::string::npos ? "down" : "up";
      else if (l != "click" && l != "dbclick" && l != "own-dbclick")
        continue;  // the buffer's own calls
      s += (s.empty() ? "" : " ") + word;
    }
    // Emptying the record makes each call report just what happened since the one before.
    rec.lines.clear();
    return s;
  }
};

struct Msg {
  UINT msg;
  int x, y;
  // Set by hand before the message is sent, because these tables go straight to the widget and no
  // manager works out the hover state.
  bool hovered;
};

// A button clicks on release, and only if the pointer is still over it; the click comes before the
// release sound. A check box clicks and toggles on the press and has no release sound. With its
// own double-click delegate, a button calls the manager's delegate and then its own, and the
// release that follows gives no click.
TEST_F(Button, MessageTables) {
  const Msg kDown{WM_LBUTTONDOWN, 20, 20, true}, kUp{WM_LBUTTONUP, 20, 20, true};
  // Windows sends this in place of the second WM_LBUTTONDOWN, so a double click is down, up,
  // double, up.
  const Msg kDouble{WM_LBUTTONDBLCLK, 20, 20, true};
  struct Row {
    const char* why;
    const char* type;
    bool ownDBClick;
    std::vector<Msg> msgs;
    const char* events;
    int pressed;
  } rows[] = {
      {"click", "Button", false, {kDown, kUp}, "down click up", 0},
      {"press, leave, release: no click", "Button", false,
       {kDown, {WM_MOUSEMOVE, 100, 100, false}, {WM_LBUTTONUP, 100, 100, false}}, "down up", 0},
      {"held while hovered", "Button", false, {kDown, {WM_MOUSEMOVE, 30, 20, true}}, "down", 1},
      {"a press on the border band misses", "Button", false, {{WM_LBUTTONDOWN, 10, 10, true}, {WM_LBUTTONUP, 10, 10, true}}, "", 0},
      {"double click", "Button", false, {kDown, kUp, kDouble, kUp}, "down click up down dbclick click up", 0},
      {"double click with the window's own delegate", "Button", true, {kDown, kUp, kDouble, kUp},
       "down click up down dbclick own-dbclick up", 0},
      {"check box toggles and clicks on the press", "Check", false, {kDown, kUp}, "click down", 1},
      {"and back", "Check", false, {kDown, kUp, kDown, kUp}, "click down click up", 0},
      {"a double click toggles twice", "Check", false, {kDown, kUp, kDouble, kUp}, "click down click up", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ktUIButton* b = MakeButton(r.type);
    if (r.ownDBClick) b->DBClickCall.Bind<Recorder, &Recorder::OwnDBClick>(&rec);
    // The result is dropped on purpose: it empties the record, so the row sees just its own
    // messages.
    Events();
    for (const Msg& m : r.msgs) {
      b->SetMouseOver(m.hovered);
      b->OnMessage(nullptr, m.msg, 0, MAKELPARAM(m.x, m.y));
    }
    EXPECT_EQ(Events(), r.events);
    EXPECT_EQ(b->pressed, r.pressed);
    // Holds after each row, so the mark of a double click must not survive the release and affect
    // the next click.
    EXPECT_EQ(b->dbClick, 0);
    delete b;
  }
}

TEST_F(Button, ThroughTheManagersDispatch) {
  ktUIButton* b = MakeButton("Button");
  auto Send = [&](UINT msg, int x, int y) { mgr->OnMessage(nullptr, msg, 0, MAKELPARAM(x, y)); };
  // The move has to come first: it is what makes the manager mark the button as hovered before the
  // press.
  Send(WM_MOUSEMOVE, 20, 20);
  EXPECT_TRUE(b->IsMouseOver());
  Send(WM_LBUTTONDOWN, 20, 20);
  Send(WM_LBUTTONUP, 20, 20);
  EXPECT_EQ(Events(), "down click up");
  EXPECT_EQ(mgr->GetFocus(), b) << "buttons take the focus";

  // Pressed and left: the move that leaves still finds the button hovered (the manager clears
  // hover after the tree saw the message); the next message releases it without a click.
  Send(WM_LBUTTONDOWN, 20, 20);
  Send(WM_MOUSEMOVE, 200, 200);
  EXPECT_EQ(b->pressed, 1);
  EXPECT_FALSE(b->IsMouseOver());
  Send(WM_MOUSEMOVE, 201, 200);
  EXPECT_EQ(b->pressed, 0);
  Send(WM_LBUTTONUP, 201, 200);
  EXPECT_EQ(Events(), "down up");

  // A check box through the same path.
  ktUIButton* c = MakeButton("Check");
  // Moved clear of the first button, which covers x from 10 to 50, so that the messages at (110,
  // 20) reach the check box.
  c->SetRectWH(100, 10, 40, 20);
  Send(WM_MOUSEMOVE, 110, 20);
  Send(WM_LBUTTONDOWN, 110, 20);
  Send(WM_LBUTTONUP, 110, 20);
  EXPECT_EQ(c->pressed, 1);
  EXPECT_EQ(Events(), "click down");
}

TEST_F(Button, StateImages) {
  AddImage(mgr, "up.png", 1, 1, {0xFF00FF00});
  AddImage(mgr, "dn.png", 1, 1, {0xFF0000FF});
  float upUV[4];
  // Loads the picture once more to learn its handle and atlas rectangle. The comparison below
  // counts on the manager giving the same ones for the same name.
  const int upHandle = mgr->LoadImage("up.png", upUV, nullptr);

  ktUIButton* b = MakeButton("Button");
  ParseLine(b, "Style Flat");
  // Despite its name, ImageUp sets the picture shown while hovered, and Image the one for the idle
  // state.
  ParseLine(b, "ImageUp up.png");
  ParseLine(b, "ImageDown dn.png");
  EXPECT_EQ(b->imageHandle, uint32_t(upHandle)) << "no normal image: the hover one stands in";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b->imageUV[i], upUV[i]) << "with its rectangle in the atlas";
  EXPECT_EQ(b->style, ktUIButton::kStyleNone) << "a Style line before the images is undone";
  EXPECT_TRUE(b->panelFlags & ktUIPanel::kDrawImage);
  EXPECT_FALSE(b->panelFlags & ktUIPanel::kDrawClient);
  // Given after the images, the style stays. The saving and cloning checks further down need it to
  // be Flat.
  ParseLine(b, "Style Flat");
  EXPECT_EQ(b->style, ktUIButton::kStyleFlat);

  ktUIButton* n = MakeButton("Button");
  ParseLine(n, "Image rb.png");
  // Image alone serves all three states until ImageUp or ImageDown replaces one of them.
  EXPECT_EQ(n->hoverHandle, n->imageHandle);
  EXPECT_EQ(n->pressedHandle, n->imageHandle);
  EXPECT_EQ(n->fillColors[0], 0xFFFFFFFFu);
  ParseLine(n, "Color RGBA(10,20,30,255)");
  const uint32_t tint = g_RDevice.MakeColor(10, 20, 30, 255);
  // Color tints all three states, not just the idle one. Index 3 is checked to show that the tint
  // goes beyond the first entry.
  EXPECT_EQ(n->fillColors[3], tint);
  EXPECT_EQ(n->pressedColors[3], tint);
  EXPECT_EQ(n->hoverColors[3], tint);
  n->SetAlpha(0.5f);
  // Alpha is the top byte, and the product is cut, not rounded: 0.5 * 255 = 127.5 becomes 127.
  EXPECT_EQ(n->pressedColors[0] >> 24, 127u);
  EXPECT_EQ(n->hoverColors[0] >> 24, 127u);
  EXPECT_EQ(n->GetColor(), n->fillColors[0]);

  ktUIButton* all = MakeButton("Button");
  ParseLine(all, "ImageAll rb.png");
  EXPECT_EQ(all->imageHandle, 0u) << "ImageAll sets flags and style only";
  EXPECT_EQ(all->style, ktUIButton::kStyleNone);

  // Saved with the style first, so a button with images reloads with style None.
  const std::string saved = Saved(b);
  EXPECT_NE(saved.find("\tStyle Flat\r\n\tImageUp up.png\r\n\tImageDown dn.png\r\n"), std::string::npos) << saved;

  // A clone has the same states.
  ktUIButton* copy = static_cast<ktUIButton*>(b->Clone());
  EXPECT_EQ(copy->hoverHandle, b->hoverHandle);
  EXPECT_EQ(copy->pressedHandle, b->pressedHandle);
  // Unlike a reload from the saved text, a clone keeps the style Flat next to its images.
  EXPECT_EQ(copy->style, ktUIButton::kStyleFlat);
  EXPECT_STREQ(copy->GetTypeName(), "Button");
  delete copy;
}

// Pressing shifts the content by the border width. With border 1 the inner left edge goes from 11
// to 12 and the bottom from 29 to 30, and the text moves along; with border 0 nothing moves.
// Releasing must undo the shift exactly, or the content would creep with each click.
TEST_F(Button, PressedContentMovesOnlyWithABorder) {
  for (int border : {1, 0}) {
    ktUIButton* b = MakeButton("Button");
    b->borderWidth = uint16_t(border);
    // Repeated after the border has changed, so that the inner rectangle and the text are laid out
    // for the new width.
    b->SetRectWH(10, 10, 40, 20);
    b->SetText("a");
    const ktRectF before = b->innerRect;
    const float textX = b->text.nodes[0].screen[0];
    b->SetPressed(true);
    EXPECT_EQ(b->innerRect.left, before.left + border) << border;
    EXPECT_EQ(b->innerRect.bottom, before.bottom + border) << border;
    EXPECT_EQ(b->text.nodes[0].screen[0], textX + border) << border;
    b->SetPressed(false);
    EXPECT_EQ(b->innerRect.left, before.left) << border;
  }
}

TEST_F(Button, DrawingByHoverPressedAndStyle) {
  AddImage(mgr, "up.png", 1, 1, {0xFF00FF00});
  AddImage(mgr, "dn.png", 1, 1, {0xFF0000FF});
  ktUIButton* b = MakeButton("Button");
  ParseLine(b, "Image rb.png");
  ParseLine(b, "ImageUp up.png");
  ParseLine(b, "ImageDown dn.png");
  // Each state gets its own colour as well as its own picture, so a row can tell whether both were
  // taken from the same state.
  b->SetPressedColor(0xFF111111);
  b->SetHoverColor(0xFF222222);
  const std::string normal = "SetTexture " + std::to_string(b->imageHandle) + " 0";
  const std::string hover = "SetTexture " + std::to_string(b->hoverHandle) + " 0";
  const std::string pressed = "SetTexture " + std::to_string(b->pressedHandle) + " 0";
  const std::string light = "SetQuadColor FFFAFAFA", dark = "SetQuadColor FF969696";
  struct Row {
    bool hovered, pressed;
    uint8_t style;
    // Refers to one of the three strings above, which have to live as long as the table.
    const std::string& image;
    uint32_t colour;
    const char* border;  // "", "lower", "raise" or "line"
  } rows[] = {
      {false, false, ktUIButton::kStyleNone, normal, 0xFFFFFFFF, ""},
      {true, false, ktUIButton::kStyleNone, hover, 0xFF222222, ""},
      {true, true, ktUIButton::kStyleNone, pressed, 0xFF111111, ""},
      {false, true, ktUIButton::kStyleNone, pressed, 0xFF111111, ""},
      {false, false, ktUIButton::kStyleNormal, normal, 0xFFFFFFFF, "raise"},
      {false, true, ktUIButton::kStyleNormal, pressed, 0xFF111111, "lower"},
      {false, false, ktUIButton::kStyleFlat, normal, 0xFFFFFFFF, ""},
      {true, false, ktUIButton::kStyleFlat, hover, 0xFF222222, "raise"},
      {true, true, ktUIButton::kStyleFlat, pressed, 0xFF111111, "lower"},
      {false, false, ktUIButton::kStyleBorder, normal, 0xFFFFFFFF, "line"},
      {false, true, ktUIButton::kStyleBorder, pressed, 0xFF111111, "line"},
      {true, true, ktUIButton::kStyleBorder, pressed, 0xFF111111, "lower"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.hovered) + std::to_string(r.pressed) + " style " + std::to_string(r.style));
    b->SetMouseOver(r.hovered);
    // Written straight to the field and not through SetPressed, so the content is not shifted from
    // row to row.
    b->pressed = r.pressed;
    b->style = r.style;
    Calls().clear();
    b->Draw();
    EXPECT_EQ(font.dev.Calls(r.image).size(), 1u);
    char colours[64];
    snprintf(colours, sizeof colours, "SetQuadColors %08X", r.colour);
    EXPECT_EQ(font.dev.Calls(colours).size(), 1u);
    const auto lines = font.dev.Calls("DrawLine");
    // The space at the end keeps out the SetQuadColors calls, which belong to the picture.
    const auto shades = font.dev.Calls("SetQuadColor ");
    std::string border;
    if (lines.size() == 1 && shades.size() == 1) border = "line";
    // A raised or sunken border takes two lines in two shades, and the first one decides: dark
    // first is sunken, light first is raised. Any other first shade gives "?", which matches no
    // row.
    if (lines.size() == 2 && shades.size() == 2) border = shades[0] == dark ? "lower" : shades[0] == light ? "raise" : "?";
    EXPECT_EQ(border, r.border);
  }
}

}  // namespace
