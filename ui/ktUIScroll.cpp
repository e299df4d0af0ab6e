/*
 * Keeps a scroll bar's value, its thumb and its followers in step. Arrow clicks, timer ticks with
 * an arrow held and thumb drags all end in SetValue, which clamps, lays out again and then calls
 * ChangeCall. Relayout runs the panel's layout and then PlaceBar, which maps the value onto the
 * track between the arrows. The two subclasses set axis_ and dress the arrows; the base leaves
 * axis_ at -1 and so has no track and no drag.
 */
#include "ui/ktUIScroll.h"

#include <cmath>
#include <cstdio>

#include "core/ktReader.h"
#include "render/ktRDevice.h"
#include "ui/ktScriptArgs.h"
#include "ui/ktUIMgr.h"
#include "ui/ktUIWatch.h"

namespace {

// Arrow masks, rows from the top: '#' white and opaque, '.' transparent.
const char kRight[] = "..#....." "..##...." "..###..." "..####.." "..###..." "..##...." "..#....." "........";
const char kLeft[] = ".....#.." "....##.." "...###.." "..####.." "...###.." "....##.." ".....#.." "........";
// Four rows of eight, so these two are registered as 8 by 4, the sideways ones as 8 by 8.
const char kDown[] = "#######." ".#####.." "..###..." "...#....";
const char kUp[] = "...#...." "..###..." ".#####.." "#######.";

}  // namespace

ktUIWin* CreateUIScrollW(ktUIMgr* owner) { return new ktUIScrollW(owner); }
ktUIWin* CreateUIScrollH(ktUIMgr* owner) { return new ktUIScrollH(owner); }

// Arrow1 steps by minus ChangeValue and Arrow2 by plus, on either axis; which side each one lies
// on is settled later by the subclass through DressArrows.
ktUIScroll::ktUIScroll(ktUIMgr* owner) : ktUIComposite(owner) {
  bevel = kBevelLower;
  Arrow1 = new ktUIButton(owner);
  Arrow1->SetRectWH(0, 0, 16, 16);
  Arrow1->ClickCall.Bind<ktUIScroll, &ktUIScroll::StepDown>(this);
  AddChild(Arrow1);
  Arrow2 = new ktUIButton(owner);
  Arrow2->SetRectWH(0, 0, 16, 16);
  Arrow2->ClickCall.Bind<ktUIScroll, &ktUIScroll::StepUp>(this);
  AddChild(Arrow2);
  Bar = new ktUIPanel(owner);
  // The pointer over the thumb hovers the bar itself, which is what starts a drag.
  Bar->SetNotify(false);
  Bar->SetRectWH(20, 0, 16, 16);
  Bar->bevel = kBevelRaise;
  AddChild(Bar);
}

void ktUIScroll::DressArrows(uint8_t align1, uint8_t align2, const char* image1, const char* image2, int w,
                             int h) {
  Arrow1->SetAlign(align1);
  Arrow2->SetAlign(align2);
  ktUIButton* arrows[2] = {Arrow1, Arrow2};
  const char* images[2] = {image1, image2};
  for (int i = 0; i < 2; ++i) {
    ktUIButton* a = arrows[i];
    a->SetImage(images[i]);
    a->panelFlags |= kDrawBorder;
    a->SetColor(g_RDevice.MakeColor(0, 0, 0, 255));
    a->borderWidth = 1;
    a->SetImageWH(w, h);
    a->SetImageAlign(kAlignCenter, kAlignCenter);
    a->style = ktUIButton::kStyleNormal;
  }
}

ktUIScrollW::ktUIScrollW(ktUIMgr* owner) : ktUIScroll(owner) {
  axis_ = 0;
  RegisterMaskImage(owner, "IMG_RIGHT", kRight, 8, 8);
  RegisterMaskImage(owner, "IMG_LEFT", kLeft, 8, 8);
  DressArrows(kAlignLeft, kAlignRight, "IMG_LEFT", "IMG_RIGHT", 8, 8);
}

ktUIScrollH::ktUIScrollH(ktUIMgr* owner) : ktUIScroll(owner) {
  axis_ = 1;
  RegisterMaskImage(owner, "IMG_UP", kUp, 8, 4);
  RegisterMaskImage(owner, "IMG_DOWN", kDown, 8, 4);
  DressArrows(kAlignTop, kAlignBottom, "IMG_UP", "IMG_DOWN", 8, 4);
}

// --- Script ---

defUIPartTable ktUIScroll::Parts() {
  // In the order a copy takes them and a clone puts them last.
  static const defUIPart kParts[] = {{"Arrow1", PartOf<&ktUIScroll::Arrow1>},
                                     {"Arrow2", PartOf<&ktUIScroll::Arrow2>},
                                     {"Bar", PartOf<&ktUIScroll::Bar>}};
  // The array is static because the returned table only points at it.
  return kParts;
}

int ktUIScroll::ParseCommand(char* token) {
  static const defKeywordOf<ktUIScroll> kKeywords[] = {
      {"Min", 1, [](ktUIScroll& s) { s.SetMin(NextFloat()); }},
      {"Max", 2, [](ktUIScroll& s) { s.SetMax(NextFloat()); }},
      {"Value", 3, [](ktUIScroll& s) { s.SetValue(NextFloat()); }},
      {"ChangeValue", 4, [](ktUIScroll& s) { s.ChangeValue = NextFloat(); }},
  };
  // A result of 0 means the token is none of these, and the panel gets its turn.
  if (const int id = RunKeyword(*this, token, kKeywords)) return id;
  return ktUIPanel::ParseCommand(token);
}

void ktUIScroll::SaveProperties(FILE* file) {
  ktUIPanel::SaveProperties(file);
  // A line left out stands for the value a new bar starts with, so these comparisons must match
  // the initial values in the class. Two decimals are kept; finer fractions are rounded away.
  if (Min != 0) fprintf(file, "\tMin %3.2f\r\n", Min);
  if (Max != 100) fprintf(file, "\tMax %3.2f\r\n", Max);
  if (Value != 0) fprintf(file, "\tValue %3.2f\r\n", Value);
  if (ChangeValue != 1) fprintf(file, "\tChangeValue %3.2f\r\n", ChangeValue);
}

// --- Copies ---

ktUIWin* ktUIScrollW::Clone() { return CloneWithParts(this); }
// The inherited Clone would make a plain ktUIScroll without a track, so each subclass clones as
// its own type.
ktUIWin* ktUIScrollH::Clone() { return CloneWithParts(this); }

void ktUIScroll::CopyFrom(const ktUIWin& src) {
  ktUIPanel::CopyFrom(src);
  const ktUIScroll* s = CopyParts(this, src, Parts());
  if (!s) return;
  // The range goes in before the value, so that SetValue clamps against the new limits.
  SetMin(s->Min);
  SetMax(s->Max);
  SetValue(s->Value);
}

void ktUIScroll::CopyExtraChildren(const ktUIScroll& src) {
  CopyChildrenAroundParts(this, src, Parts(), true);
}

// --- Value ---

void ktUIScroll::SetValue(float v) {
  // NaN has to be turned away here: it would pass both comparisons below.
  if (!IsEnabled() || !std::isfinite(v)) return;
  Value = v;
  // Max is applied last and so wins when SetRange has stored a reversed range: with Min 10 and Max
  // 5, a value of 7 becomes 10 and then 5.
  if (Value < Min) Value = Min;
  if (Max < Value) Value = Max;
  Relayout();
  // Comes last because a handler may delete the bar; nothing of it is touched afterwards.
  ChangeCall.Invoke(this);
}

void ktUIScroll::SetMin(float v) {
  Min = v;
  // Keeps Min one step below Max: with Max 100 and ChangeValue 1, a Min of 150 is stored as 99.
  // Value follows without a ChangeCall.
  if (Min >= Max) Min = Max - ChangeValue;
  if (Min > Value) Value = Min;
  Relayout();
}

void ktUIScroll::SetMax(float v) {
  Max = v;
  // Unlike SetMin, this lets the range become empty: with Min 10, a Max of 5 is stored as 10.
  if (Max <= Min) Max = Min;
  if (Max < Value) Value = Max;
  Relayout();
}

void ktUIScroll::SetRange(float min, float max, float value) {
  Min = min;
  Max = max;
  Value = value;
  // One layout for all three values and no ChangeCall, so a widget that follows the bar is not
  // called back by its own update.
  Relayout();
}

void ktUIScroll::StepDown(ktUIWin*) {
  Value -= ChangeValue;
  SetValue(Value);
}

void ktUIScroll::StepUp(ktUIWin*) {
  Value += ChangeValue;
  SetValue(Value);
}

// --- Track and thumb ---

void ktUIScroll::Track(float* s, float* e) {
  if (axis_ == 0) {
    *s = Arrow1->screenRect.right;
    *e = Arrow2->screenRect.left;
  } else {
    *s = Arrow1->screenRect.bottom;
    *e = Arrow2->screenRect.top;
  }
}

float ktUIScroll::ValueFromPos(int x, int y) {
  if (axis_ < 0) return Value;
  float s, e;
  Track(&s, &e);
  // A bar no longer than its arrows has no track to map.
  if (!(e > s)) return Min;
  float p = static_cast<float>(axis_ == 0 ? x : y);
  if (p > e) p = e;
  if (p < s) p = s;
  // A track from 16 to 116 with the range 0 to 100 maps position 66 to 50. The pointer then lies
  // as far along the thumb as the value lies along the range, since PlaceBar takes the thumb's
  // length off the track.
  return Min + (Max - Min) * (p - s) / (e - s);
}

void ktUIScroll::PlaceBar() {
  if (axis_ < 0) return;
  float s, e;
  Track(&s, &e);
  // With Max == Min (nothing to scroll) the thumb rests at the track start.
  float f = Max != Min ? (Value - Min) / (Max - Min) : 0.0f;
  // SetMin, SetMax and SetRange can store non-finite numbers, so the quotient is checked again.
  if (!std::isfinite(f)) f = 0;
  if (axis_ == 0) {
    // The size is set directly because SetPos builds the rectangle from it. The thumb's position
    // is relative to innerRect, hence the subtraction from the screen position. SetPos comes back
    // to this bar through LayoutChildren, not Relayout, so PlaceBar is not entered again.
    Bar->height = innerRect.bottom - innerRect.top;
    Bar->SetPos(s + (e - s - Bar->width) * f - innerRect.left, 0);
  } else {
    Bar->width = innerRect.right - innerRect.left;
    Bar->SetPos(0, s + (e - s - Bar->height) * f - innerRect.top);
  }
}

void ktUIScroll::Relayout() {
  // Must run first: PlaceBar reads the screen rectangles of the arrows that it lays out.
  ktUIPanel::Relayout();
  PlaceBar();
}

// --- Messages ---

void ktUIScroll::OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  ktUIWatch self(owner, this);
  ktUIPanel::OnMessage(window, msg, wParam, lParam);
  // The base passes the message to the children, and a handler run from there may have deleted the
  // bar.
  if (!self.Alive()) return;
  if (msg == WM_TIMER && wParam == kUITimerId) {
    // Float on purpose: 0.1f three times reaches the 0.3f delay exactly, so a held arrow
    // repeats from the fourth tick.
    ktUIButton* held = Arrow1->pressed ? Arrow1 : Arrow2->pressed ? Arrow2 : nullptr;
    if (held) {
      if (repeatDelay > repeatTime)
        repeatTime += 0.1f;
      else if (held == Arrow1)
        StepDown(Arrow1);
      else
        StepUp(Arrow2);
    } else if (repeatTime > 0) {
      // With no arrow held the count starts over, so the next hold waits out the full delay.
      repeatTime = 0;
    }
    return;
  }
  if (axis_ < 0) return;
  const int x = int(LowWord(lParam)), y = int(HighWord(lParam));
  switch (msg) {
    case WM_LBUTTONDOWN:
      // Each press sets or clears the flag, so a press elsewhere also drops a drag whose release
      // was missed.
      SetFlag(&flags2, kUIThumbDrag, IsMouseOver() && HitTest(float(x), float(y)));
      break;
    case WM_MOUSEMOVE:
      // Exactly the left button: with Shift, Ctrl or another button held the thumb stays.
      if (wParam == MK_LBUTTON && (flags2 & kUIThumbDrag)) {
        Value = ValueFromPos(x, y);
        SetValue(Value);
      }
      break;
    case WM_LBUTTONUP:
      flags2 &= ~kUIThumbDrag;
      break;
    default:
      break;
  }
}
