// Scroll bars: the range rules, the track mapping (also on a bar no longer than its arrows),
// auto-repeat on the UI timer, thumb drags through the manager's dispatch, the arrows' mask
// images, and what Save writes and reads back.
#include "ui/ktUIScroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/win32/messages.h"
#include "tests/ui/UITestKit.h"
#include "tests/ui/WidgetFixture.h"

namespace {

// Msg and Tick hand raw window messages to the manager instead of calling the bar, so hovering,
// pressing, dragging and repeating run in the order a user would cause. Tests of the range
// arithmetic call the bar's setters directly.
class Scroll : public WidgetTest {
 protected:
  void Msg(UINT msg, int x, int y, WPARAM wParam = 0) { mgr->OnMessage(nullptr, msg, wParam, XY(x, y)); }
  void Tick(WPARAM id = kUITimerId) { mgr->OnMessage(nullptr, WM_TIMER, id, 0); }
  // A vertical bar at (10, 10), 16 x h: inner rect from y 11, track from 27 to h - 7.
  ktUIScrollH* Vertical(float h = 100) {
    ktUIScrollH* s = Make<ktUIScrollH>("ScrollH");
    s->SetRectWH(10, 10, 16, h);
    return s;
  }
  // The mask of a cached image as rows of '#' (opaque) and '.', read from its atlas.
  std::string Mask(const char* name) {
    // The name leads to a record index, and the record holds an atlas handle and a uv rectangle.
    // Multiplying uv by the atlas size gives the pixel bounds; lround is needed because a product
    // such as 7.9999 would otherwise be cut to 7 and shift the mask by a pixel.
    ktTexture& t = mgr->shaders.texture;
    int index = -1;
    if (!t.imageMap.Find(name, &index)) return "(absent)";
    const defImagePack& r = t.records.data[index];
    for (int i = 0; i < t.atlases.count; ++i) {
      ImgPack* a = t.atlases.data[i];
      if (a->handle != r.handle) continue;
      int x0 = int(std::lround(r.uv[0] * a->width)), y0 = int(std::lround(r.uv[1] * a->height));
      int x1 = int(std::lround(r.uv[2] * a->width)), y1 = int(std::lround(r.uv[3] * a->height));
      std::string rows;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const uint8_t* p = a->pixels + 4 * (y * a->width + x);
          // A '?' marks a pixel that is neither, such as the opaque green 0xFF00FF00 used below:
          // its alpha is 0xFF but its first byte is 0.
          rows += p[3] == 0xFF && p[0] == 0xFF ? '#' : p[3] == 0 ? '.' : '?';
        }
        rows += '|';
      }
      return rows;
    }
    return "(no atlas)";
  }
};

TEST_F(Scroll, RangeRules) {
  struct Row {
    const char* what;
    // Applied in order, and the order decides the result: with Max already 50, Min 60 is pulled to
    // 50 - 1 = 49, and Value is lifted from 0 to 49 with it.
    std::vector<const char*> lines;
    bool enabled;
    float min, max, value;
  };
  const Row rows[] = {
      {"Min at or above Max is Max - ChangeValue", {"Max 50", "Min 60"}, true, 49, 50, 49},
      {"Max at or below Min is Min", {"Min 20", "Max 10"}, true, 20, 20, 20},
      {"values are clamped", {"Value 150"}, true, 0, 100, 100},
      {"values are clamped below", {"Min 5", "Value -3"}, true, 5, 100, 5},
      {"a step of 0 makes Max == Min", {"ChangeValue 0", "Min 100", "Value 30"}, true, 100, 100, 100},
      {"a non-finite value is ignored", {"Value 40", "Value 1e39", "Value -1e39"}, true, 0, 100, 40},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ktUIScrollH* s = Vertical();
    for (const char* l : row.lines) ParseLine(s, l);
    EXPECT_EQ(s->Min, row.min);
    EXPECT_EQ(s->Max, row.max);
    EXPECT_EQ(s->Value, row.value);
    // With Max equal to Min the range is 0, so a thumb position computed by dividing by it would
    // be infinite or not a number.
    EXPECT_TRUE(std::isfinite(s->Bar->rect.top));
    delete s;
  }
  // Max == Min: the thumb rests at the track start.
  ktUIScrollH* flat = Vertical();
  flat->ChangeValue = 0;
  flat->SetMin(100);
  EXPECT_EQ(flat->Bar->screenRect.top, 27) << "the first arrow ends at 27";
  flat->SetValue(std::nanf(""));
  EXPECT_EQ(flat->Value, 100);

  // A disabled bar ignores SetValue, but the steps store their unclamped value.
  ktUIScrollH* off = Vertical();
  off->SetEnabled(false);
  off->SetValue(30);
  EXPECT_EQ(off->Value, 0);
  off->SetValue(100);
  off->StepUp(nullptr);
  off->StepUp(nullptr);
  EXPECT_EQ(off->Value, 2);
  off->SetValue(0);
  // Written to the field directly because SetValue does nothing on a disabled bar; the next step
  // then passes Max by 1.
  off->Value = 100;
  off->StepUp(nullptr);
  EXPECT_EQ(off->Value, 101) << "stored without the clamp";
}

TEST_F(Scroll, TrackMapsPositionsAndTheThumbFollows) {
  ktUIScrollH* s = Vertical();  // track 27 .. 93
  EXPECT_EQ(s->Arrow1->screenRect.bottom, 27);
  EXPECT_EQ(s->Arrow2->screenRect.top, 93);
  EXPECT_EQ(s->ValueFromPos(0, 0), 0) << "above the track";
  EXPECT_EQ(s->ValueFromPos(0, 500), 100) << "below it";
  // The track is 93 - 27 = 66 long and 60 lies 33 into it, so the result is half of 0 .. 100.
  EXPECT_FLOAT_EQ(s->ValueFromPos(0, 60), 50);
  s->SetValue(100);
  EXPECT_EQ(s->Bar->screenRect.bottom, 93) << "the thumb touches the second arrow";
  EXPECT_EQ(s->Bar->screenRect.left, s->innerRect.left);
  EXPECT_EQ(s->Bar->screenRect.right, s->innerRect.right) << "as wide as the bar inside";
  s->SetValue(0);
  EXPECT_EQ(s->Bar->screenRect.top, 27);

  // Bars no longer than their two arrows have no track: every point maps to Min (at 34 the
  // track is empty, at 32 and 33 it ends before it starts).
  for (float h : {32.0f, 33.0f, 34.0f, 20.0f}) {
    ktUIScrollH* shortBar = Vertical(h);
    // Min is moved off 0 so that an answer of 10 can be told from a plain zero. At height 34 the
    // track length is 0, and dividing by it would give no usable value.
    shortBar->SetMin(10);
    for (int y : {0, 20, 27, 40, 1000}) {
      float v = shortBar->ValueFromPos(0, y);
      EXPECT_EQ(v, 10) << "height " << h << " y " << y;
    }
  }
  ktUIScrollW* w = Make<ktUIScrollW>("ScrollW");
  w->SetRectWH(0, 0, 100, 16);
  EXPECT_FLOAT_EQ(w->ValueFromPos(50, 0), 50) << "the horizontal bar reads x";
  EXPECT_EQ(w->ValueFromPos(50, 1000), 50);
}

TEST_F(Scroll, HeldArrowRepeatsFromTheFourthTick) {
  ktUIScrollH* s = Vertical();
  std::vector<float> seen;
  struct Watch {
    std::vector<float>* seen;
    void Changed(ktUIWin* w) { seen->push_back(static_cast<ktUIScroll*>(w)->Value); }
  } watch{&seen};
  s->ChangeCall.Bind<Watch, &Watch::Changed>(&watch);
  s->SetValue(50);
  seen.clear();
  // The move marks the arrow hovered; without it the press would not reach the arrow, as the
  // unhovered row of the drag test shows for the thumb.
  Msg(WM_MOUSEMOVE, 15, 15);
  Msg(WM_LBUTTONDOWN, 15, 15);
  ASSERT_TRUE(s->Arrow1->pressed);
  // If these two counted as ticks, the first step below would come at tick 2 instead of 4.
  Tick(WPARAM(0xFFFFFFFFFBAB0001ull));  // not the UI timer: nothing
  Tick(WPARAM(0xFBAB0002));
  for (int tick = 1; tick <= 6; ++tick) {
    Tick();
    // Ticks 1 to 3 are the delay and keep 50; ticks 4, 5 and 6 give 49, 48 and 47.
    EXPECT_EQ(s->Value, tick < 4 ? 50 : 50 - (tick - 3)) << "tick " << tick;
  }
  Msg(WM_LBUTTONUP, 15, 15);
  EXPECT_EQ(s->Value, 46) << "the release clicks once more";
  EXPECT_EQ(seen, (std::vector<float>{49, 48, 47, 46}));
  Tick();
  EXPECT_EQ(s->repeatTime, 0) << "reset once no arrow is held";
  // The second arrow steps up.
  Msg(WM_MOUSEMOVE, 15, 100);
  Msg(WM_LBUTTONDOWN, 15, 100);
  Msg(WM_LBUTTONUP, 15, 100);
  EXPECT_EQ(s->Value, 47);
}

TEST_F(Scroll, ThumbDragsOnlyWithTheLeftButtonAlone) {
  struct Row {
    WPARAM buttons;
    bool hoverFirst;
    float value;
  };
  // The drag asks for the left button and nothing else in wParam, so an added Shift bit stops it.
  // In the last row the press lands on a thumb that was not hovered and starts no drag.
  const Row rows[] = {{MK_LBUTTON, true, 50}, {MK_LBUTTON | 0x4 /* Shift */, true, 0}, {MK_LBUTTON, false, 0}};
  for (const Row& row : rows) {
    ktUIScrollH* s = Vertical();
    if (row.hoverFirst) Msg(WM_MOUSEMOVE, 18, 40);
    Msg(WM_LBUTTONDOWN, 18, 40);
    EXPECT_EQ(s->Value, 0) << "the press alone changes nothing";
    Msg(WM_MOUSEMOVE, 18, 60, row.buttons);
    EXPECT_FLOAT_EQ(s->Value, row.value) << row.buttons << " " << row.hoverFirst;
    Msg(WM_LBUTTONUP, 18, 60);
    Msg(WM_MOUSEMOVE, 18, 80, MK_LBUTTON);
    EXPECT_FLOAT_EQ(s->Value, row.value) << "the release ends the drag";
    delete s;
  }
}

TEST_F(Scroll, ArrowMasksAndAPreloadedImage) {
  // Has to come before the bars are made: they register an arrow image only under a name that is
  // still free, so this one-pixel image keeps IMG_LEFT.
  AddImage(mgr, "IMG_LEFT", 1, 1, {0xFF00FF00});
  ktUIScrollW* w = Make<ktUIScrollW>("ScrollW");
  ktUIScrollH* h = Make<ktUIScrollH>("ScrollH");
  EXPECT_EQ(Mask("IMG_RIGHT"), "..#.....|..##....|..###...|..####..|..###...|..##....|..#.....|........|");
  EXPECT_EQ(Mask("IMG_LEFT"), "?|") << "the skin's own image stays";
  EXPECT_EQ(Mask("IMG_UP"), "...#....|..###...|.#####..|#######.|");
  EXPECT_EQ(Mask("IMG_DOWN"), "#######.|.#####..|..###...|...#....|");
  float uv[4];
  int left = mgr->shaders.texture.AddImage("IMG_LEFT", nullptr, uv, 0);
  EXPECT_EQ(w->Arrow1->imageHandle, uint32_t(left));
  EXPECT_EQ(w->Arrow1->imageUV[2], uv[2]);
  EXPECT_EQ(w->Arrow1->align, kAlignLeft);
  EXPECT_EQ(w->Arrow2->align, kAlignRight);
  EXPECT_EQ(h->Arrow1->align, kAlignTop);
  EXPECT_EQ(h->Arrow2->imageSize[1], 4);
  EXPECT_EQ(h->Arrow2->style, ktUIButton::kStyleNormal);
}

TEST_F(Scroll, SaveWritesPartsAsParamBlocksAndReadsBack) {
  ktUIScrollW* w = Make<ktUIScrollW>("ScrollW");
  ParseLine(w, "Min 10");
  ParseLine(w, "ChangeValue 2.5");
  ktUIPanel* extra = Make<ktUIPanel>("Panel");
  // Make has put the panel under Root. It must leave that list and lose its parent before
  // AddChild, or two parents would hold the same window.
  mgr->GetRoot()->children.Remove(extra);
  extra->parent = nullptr;
  w->AddChild(extra);
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  w->Save(f);
  // The position after writing is the file's length, so it must be read before rewind. The later
  // resize trims the string if fewer bytes come back.
  std::string s(size_t(ftell(f)), '\0');
  rewind(f);
  s.resize(fread(&s[0], 1, s.size(), f));
  fclose(f);
  EXPECT_EQ(s.rfind("Object ScrollW\r\n{\r\n", 0), 0u) << s;
  size_t min = s.find("\tMin 10.00\r\n"), change = s.find("\tChangeValue 2.50\r\n");
  size_t a1 = s.find("Param Arrow1\r\n{\r\n"), a2 = s.find("Param Arrow2\r\n{\r\n"), bar = s.find("Param Bar\r\n{\r\n");
  size_t panel = s.find("Object Panel\r\n");
  EXPECT_NE(min, std::string::npos);
  EXPECT_LT(change, a1);
  EXPECT_EQ(s.find("\tMax "), std::string::npos) << "defaults are not written";
  EXPECT_LT(a1, a2);
  EXPECT_LT(a2, bar);
  EXPECT_LT(bar, panel) << "children in list order";
  // A new bar already has its three parts, so a part saved as an Object would come back as an
  // extra child; a Param block configures the part that is there.
  EXPECT_EQ(s.find("Object Button"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 6), "}\r\n}\r\n");

  ktReader r(s.data());
  r.name = "saved.ui";
  mgr->LoadScript(&r);
  ktUIScroll* back = nullptr;
  for (int i = 0; i < mgr->GetRoot()->children.count; ++i)
    if (auto* c = dynamic_cast<ktUIScrollW*>(mgr->GetRoot()->children[i]); c && c != w) back = c;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Min, 10);
  EXPECT_EQ(back->ChangeValue, 2.5f);
  EXPECT_EQ(back->children.count, 4) << "three parts and the extra panel";

  // A clone: the extra child comes first, the parts after it; ChangeValue is not copied.
  ktUIWin* c = w->Clone();
  auto* clone = dynamic_cast<ktUIScrollW*>(c);
  ASSERT_NE(clone, nullptr);
  ASSERT_EQ(clone->children.count, 4);
  EXPECT_NE(dynamic_cast<ktUIPanel*>(clone->children[0]), nullptr);
  EXPECT_EQ(clone->children[1], clone->Arrow1);
  EXPECT_EQ(clone->children[3], clone->Bar);
  EXPECT_EQ(clone->Min, 10);
  EXPECT_EQ(clone->ChangeValue, 1);
  delete c;
}

}  // namespace
