// Edit boxes and lists on a real window and device: typed text, Ctrl codes and Delete that SDL
// delivers reach a focused edit box through the window layer and the desktop clipboard (SDL's);
// the caret, the selection fill and the list's selection overlay read back from the device.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ktApp.h"
#include "platform/win32/sdlwindow.h"
#include "render/ktFontFile.h"
#include "tests/render/FontBuilder.h"
#include "tests/ui/RealWindow.h"
#include "tests/ui/TestFont.h"
#include "tests/ui/WidgetProbe.h"
#include "ui/ktUIEdit.h"
#include "ui/ktUIList.h"

namespace {

class RealEdit : public RealWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open("EditInput"));
    edit = static_cast<ktUIEdit*>(mgr->CreateObject("Edit"));
    ASSERT_NE(edit, nullptr);
    mgr->AddWindow(edit);
    edit->SetRectWH(20, 20, 200, 20);
  }

  ktUIEdit* edit = nullptr;
};

TEST_F(RealEdit, TypedTextAndTheClipboardThroughTheWindowLayer) {
  Motion(30, 30);
  Button(true, 30, 30);
  Button(false, 30, 30);
  ASSERT_TRUE(edit->HasFocus()) << "a click focuses the box";
  Text("\xE4\xB8\xAD" "a");  // 中a
  ASSERT_EQ(std::string(edit->GetText() ? edit->GetText() : ""), ZHONG "a");
  Key(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
  EXPECT_EQ(edit->selLength, 3);
  Key(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL);
  char* board = SDL_GetClipboardText();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(std::string(board), "\xE4\xB8\xAD" "a") << "UTF-8 on the desktop";
  SDL_free(board);
  Key(SDLK_DELETE, SDL_SCANCODE_DELETE, 0);
  EXPECT_EQ(edit->GetText() ? std::string(edit->GetText()) : "", "");
  Key(SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL);
  EXPECT_EQ(std::string(edit->GetText() ? edit->GetText() : ""), "\xA4\xA4\x61");
  EXPECT_EQ(edit->caret, 3);
}

class EditProbe : public WidgetProbe {
 protected:
  void SetUp() override {
    WidgetProbe::SetUp();
    // 'a', 'b' and 中 without coverage: only the fills show.
    std::vector<FontRecord> records = {{'a', 8, 16, std::string(8 * 16, '\0')},
                                       {'b', 8, 16, std::string(8 * 16, '\0')},
                                       {0xA4A4, 16, 16, std::string(16 * 16, '\0')}};
    const std::string bytes = FonBytes(records, 16, 16, [](int) { return 8u; });
    ktFontFile* f = new ktFontFile;
    ASSERT_TRUE(f->Create(bytes.data(), int(bytes.size())));
    font = dev->AddFont(f);
    dev->EnableBlend(true);
    dev->SetBlend(5, 6);  // as Begin2D
  }
  int font = 0;
};

TEST_F(EditProbe, CaretColumnsAndSelectionFill) {
  ktUIEdit* e = static_cast<ktUIEdit*>(mgr->CreateObject("Edit"));
  mgr->AddWindow(e);
  e->font = font;
  e->SetRectWH(4, 4, 40, 20);  // inner from (5, 5); "ab" at 5..13 and 13..21
  ParseLine(e, "Color RGB(0,0,0)");
  ParseLine(e, "TextColor RGB(255,0,0)");
  e->SetTextAlign(kAlignLeft, kAlignTop);
  e->SetText("ab");
  e->flags |= kUIFocused;
  e->editFlags |= ktUIEdit::kCaretShown;
  e->SetCaret(2);
  ClearTo(0xFF000000);
  mgr->Draw();
  Picture pic = BackBuffer();
  ASSERT_EQ(pic.width, kW);
  EXPECT_EQ(Hex(pic.At(19, 10)), Hex(0xFF000000));
  EXPECT_EQ(Hex(pic.At(20, 10)), Hex(0xFFFF0000)) << "the caret's first column" << pic.Map();
  EXPECT_EQ(Hex(pic.At(21, 10)), Hex(0xFFFF0000)) << "and its second";
  EXPECT_EQ(Hex(pic.At(22, 10)), Hex(0xFF000000));

  e->editFlags &= ~ktUIEdit::kCaretShown;
  e->selStart = 1, e->selLength = 1;  // "b"
  ClearTo(0xFF000000);
  mgr->Draw();
  pic = BackBuffer();
  // (100, 100, 100) at alpha 100 over black: 100 x 100 / 255.
  EXPECT_NEAR(pic.R(16, 10), 39, 1);
  EXPECT_NEAR(pic.B(16, 10), 39, 1);
  EXPECT_EQ(Hex(pic.At(10, 10)), Hex(0xFF000000)) << "'a' is not selected";
  EXPECT_EQ(Hex(pic.At(22, 10)), Hex(0xFF000000));
}

TEST_F(EditProbe, ListSelectionBlendsOverItsItem) {
  ktUIList* l = static_cast<ktUIList*>(mgr->CreateObject("List"));
  mgr->AddWindow(l);
  l->SetRectWH(2, 2, 50, 40);
  ktUIPanel* item = new ktUIPanel(mgr);
  item->SetRectWH(0, 0, 10, 20);
  l->AddItem(item);
  ParseLine(item, "Color RGB(255,255,255)");
  l->selectedIndex = 0;
  ClearTo(0xFF000000);
  mgr->Draw();
  Picture pic = BackBuffer();
  const ktRectF& r = item->GetScreenRect();
  const int x = int(r.left) + 4, top = int(r.top), bottom = int(r.bottom) - 1;
  // Top corners (0, 0, 100) at alpha 50, bottom (50, 0, 100) at 100, source alpha over white.
  EXPECT_NEAR(pic.R(x, top), 255 - 255 * 50 / 255, 3) << pic.Map();
  EXPECT_NEAR(pic.B(x, top), 255 - (255 - 100) * 50 / 255, 3);
  EXPECT_NEAR(pic.R(x, bottom), 50 * 100 / 255 + 255 * 155 / 255, 4);
  EXPECT_NEAR(pic.G(x, bottom), 255 * 155 / 255, 4);
  l->selectedIndex = -1;
  ClearTo(0xFF000000);
  mgr->Draw();
  pic = BackBuffer();
  EXPECT_EQ(Hex(pic.At(x, top)), Hex(0xFFFFFFFF)) << "no overlay without a selection";
}

}  // namespace

namespace {

// A scroll bar and a form from a small script, read back: the thumb follows the value and the
// caption bar shades from dark to light blue.
TEST_F(EditProbe, ScrollThumbAndFormCaptionFromAScript) {
  std::string script =
      "Object ScrollH\n{\nName S\nRectWH 2 2 12 44\nColor RGB(0,0,0)\nMax 10\n"
      "Param Bar\n{\nColor RGB(255,0,0)\nBevel None\n}\n}\n"
      "Object Form\n{\nName F\nRectWH 20 2 40 30\nCaption \"\"\n}\n";
  ktReader r(script.data());
  r.name = "probe.ui";
  mgr->LoadScript(&r);
  auto* s = dynamic_cast<ktUIScroll*>(mgr->FindByName("S"));
  ASSERT_NE(s, nullptr);
  // Inner rect 3..13 x 3..45; arrows 3..19 and 29..45: the 16-high thumb fills the track.
  s->Arrow2->SetHeight(8);  // now 37..45: the track runs 19..37
  auto Thumb = [&](float value) {
    s->SetValue(value);
    ClearTo(0xFF000000);
    mgr->Draw();
    Picture pic = BackBuffer();
    std::string column;
    for (int y = 19; y < 37; ++y) column += pic.R(8, y) > 200 && pic.G(8, y) < 50 ? '#' : '.';
    return column;
  };
  EXPECT_EQ(Thumb(0), "################..");
  EXPECT_EQ(Thumb(10), "..################");
  EXPECT_EQ(Thumb(5), ".################.");

  Picture pic = BackBuffer();
  // Caption bar 21..59 x 3..19: corners (0, 0, 150) on top, (0, 100, 250) below.
  EXPECT_NEAR(pic.B(30, 3), 153, 6) << pic.Map();
  EXPECT_LT(pic.G(30, 3), 8);
  EXPECT_NEAR(pic.G(30, 18), 94, 8);
  EXPECT_NEAR(pic.B(30, 18), 244, 8);
}

}  // namespace
