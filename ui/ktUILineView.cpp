/*
 * Turns a list of wrapped lines into the stretch a scroll bar shows. Relayout fixes the area and
 * measures every line, UpdateScroll derives the bar's range from those heights, and
 * LayoutVisibleLines places the lines Draw then paints. Each stage uses the results of the one
 * before, so a changed line needs measuring before UpdateScroll. The visible list borrows its
 * pointers and must drop a line before the owner deletes it.
 */
#include "ui/ktUILineView.h"

#include "ui/ktUIScript.h"

void ktUILineView::Relayout(const ktRectF& inner, ktUIWin* part1, ktUIWin* part2) {
  area = inner;
  for (ktUIWin* part : {part1, part2}) {
    if (!part || !part->IsVisible()) continue;
    switch (part->GetAlign()) {
      case kAlignLeft: area.left += part->GetWidth(); break;
      case kAlignRight: area.right -= part->GetWidth(); break;
      case kAlignTop: area.top += part->GetHeight(); break;
      case kAlignBottom: area.bottom -= part->GetHeight(); break;
      default: break;
    }
  }
  areaW = area.right - area.left;
  areaH = area.bottom - area.top;
  MeasureAll();
  UpdateScroll();
}

void ktUILineView::Box(float box[4]) const {
  box[0] = area.left, box[1] = area.top, box[2] = area.right, box[3] = area.bottom;
}

void ktUILineView::MeasureLine(ktUILine& line) {
  line.text.Layout(areaW, areaH, false);
  float w, h;
  line.text.GetTextSize(&w, &h);
  line.height = h != 0 ? h : line.text.GetLineHeight();
}

void ktUILineView::MeasureAll() {
  for (int i = 0; i < lines.count; ++i) MeasureLine(*lines[i]);
}

// With an area 50 high and four one-row lines of 20, the walk from the newest leaves 30, 10, then
// -10: the third does not fit whole and the fourth is past the top, so Max is 2.
void ktUILineView::UpdateScroll() {
  int hidden = 0;
  float remaining = areaH;
  for (int i = lines.count - 1; i >= 0; --i) {
    ktUILine* line = lines[i];
    const int rows = line->text.GetLineCount();
    if (rows == 0) {
      // An empty line always counts, so the range runs one row long per empty line.
      ++hidden;
      if (remaining > 0) remaining -= line->height;
    } else if (remaining <= 0) {
      hidden += rows;
    } else {
      for (int r = rows - 1; r >= 0; --r) {
        const float before = remaining;
        if (remaining > 0) remaining -= line->text.lines[r].height;
        if (before <= 0 || remaining < 0) ++hidden;
      }
    }
  }
  if (scroll) scroll->SetMax(float(hidden));
  LayoutVisibleLines();
}

// With lines of 2, 1 and 3 rows and Value 4, 2 and 1 are taken off, and line index 2 is returned
// with *row 1.
int ktUILineView::LineAtRow(int* row) {
  int r = scroll ? SaturateToInt(scroll->Value) : 0;
  for (int i = 0; i < lines.count; ++i) {
    int n = lines[i]->text.GetLineCount();
    if (n == 0) n = 1;
    if (r < n) {
      *row = r;
      return i;
    }
    r -= n;
  }
  return lines.count;
}

void ktUILineView::LayoutVisibleLines() {
  visible.SetSize(0);
  float y = area.top;
  int row = 0;
  const int first = LineAtRow(&row);
  if (first < lines.count && row > 0) {
    const ktText& t = lines[first]->text;
    // Starts above the area by the height of the rows scrolled off; the clip rect cuts them away.
    for (int r = 0; r < row && r < t.lines.count; ++r) y -= t.lines[r].height;
  }
  const float clip[4] = {area.left, area.top, area.right, area.bottom};
  for (int i = first; i < lines.count; ++i) {
    ktUILine* line = lines[i];
    line->text.SetPos(area.left, y);
    line->text.SetClipRect(clip);
    visible.Add(line);
    y += line->height;
    if (y >= area.bottom) break;
  }
}

void ktUILineView::Draw() {
  for (int i = 0; i < visible.count; ++i) visible[i]->text.Draw();
}
