// ktUILineView: the line view consoles and memos share. Lines of wrapped text are measured to
// a text area, counted in wrapped rows, and laid out from the row a vertical scroll bar chooses:
// the bar's Max is the number of rows that do not fit with the newest line at the bottom, its
// Value the first row shown. The view owns no line.
#pragma once

#include "core/ktList.h"
#include "ui/ktText.h"
#include "ui/ktUIScroll.h"

// One line of a console or memo.
struct ktUILine {
  ktText text;
  float height = 0;  // measured
};

class ktUILineView {
 public:
  ktRectF area;  // the inner rect less the docked parts
  float areaW = 0, areaH = 0;
  ktUIScrollH* scroll = nullptr;
  kt::List<ktUILine*> lines;    // oldest first
  kt::List<ktUILine*> visible;  // laid out, top first

  // What the widget's Relayout does for its lines: area := inner, less each visible part's width
  // (aligned Left or Right) or height (Top or Bottom), parts may be NULL; then every line is
  // measured again and the scroll range follows.
  void Relayout(const ktRectF& inner, ktUIWin* part1, ktUIWin* part2);
  // The area as a text box.
  void Box(float box[4]) const;
  // Layout in the area; an empty line is one line of its font high.
  void MeasureLine(ktUILine& line);
  void MeasureAll();
  // The bar's Max := rows that do not fit (an empty line always counts one), then the layout.
  void UpdateScroll();
  // The line holding row Value (its row in *row); the line count when Value passes them all.
  int LineAtRow(int* row);
  void LayoutVisibleLines();
  void Draw();
};
