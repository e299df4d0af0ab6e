/*
 * Owns a set of coloured text lines and feeds them to the shared line view. Lines arrive one at a
 * time from the program or script, each measured and optionally scrolled to, or in bulk from a
 * file or another memo, measured once at the end. The panel's own text object serves here as the
 * store of icons for later lines, while DrawText paints the view's lines in its place. The scroll
 * bar is shared with the view, so moving it places the visible lines again without measuring.
 */
#include "ui/ktUIMemo.h"

#include "core/ktFile.h"
#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "ui/ktScriptArgs.h"

ktUIWin* CreateUIMemo(ktUIMgr* owner) { return new ktUIMemo(owner); }

ktUIMemo::ktUIMemo(ktUIMgr* owner) : ktUIComposite(owner) {
  SetMultiLine(true);
  ktUIScrollH* scroll = new ktUIScrollH(owner);
  scroll->SetWidth(16);
  scroll->SetAlign(kAlignRight);
  scroll->ChangeCall.Bind<ktUIMemo, &ktUIMemo::LayoutVisibleLines>(this);
  ScrollH = scroll;
  view.scroll = scroll;
  AddChild(ScrollH);
}

ktUIMemo::~ktUIMemo() {
  view.visible.SetSize(0);
  for (int i = 0; i < view.lines.count; ++i) delete view.lines[i];
  view.lines.SetSize(0);
}

// --- Lines ---

ktUIMemo::UILine* ktUIMemo::Append(const char* s) {
  // The line is not measured here and its height stays 0; the caller has to measure it and update
  // the scroll range.
  UILine* line = new UILine;
  view.lines.Add(line);
  float box[4];
  view.Box(box);
  line->text.SetText(s ? s : "", font, box, panelFlags & kMultiLine);
  return line;
}

int ktUIMemo::AddLineColor4(const uint32_t colours[4], const char* s) {
  UILine* line = Append(s);
  const int index = view.lines.count - 1;
  SetLineColor4(index, colours);
  // The panel's icons are copied in before the line is measured, just as AddIconUV lays out again
  // after adding one.
  for (int i = 0; i < text.icons.count; ++i) {
    const ktText::defTextIcon* icon = text.icons[i];
    line->text.AddIconUV(icon->key.text, icon->image, icon->w, icon->h, icon->uv);
  }
  view.MeasureLine(*line);
  view.UpdateScroll();
  Relayout();  // measures every line again
  // Runs after the range update, so Max already counts the new line.
  if (memoFlags & kAutoScroll) ScrollH->SetValue(ScrollH->Max);
  return index;
}

int ktUIMemo::AddLineColor(uint32_t colour, const char* s) {
  const uint32_t four[4] = {colour, colour, colour, colour};
  return AddLineColor4(four, s);
}

int ktUIMemo::AddLine(const char* s) { return AddLineColor4(textColors, s); }

void ktUIMemo::SetLineColor4(int index, const uint32_t colours[4]) {
  if (index < 0 || index >= view.lines.count) return;
  ktText& t = view.lines[index]->text;
  t.SetRangeColor4(colours, 0, t.GetLength());
}

void ktUIMemo::SetLineColor(int index, uint32_t colour) {
  const uint32_t four[4] = {colour, colour, colour, colour};
  SetLineColor4(index, four);
}

// Takes the line out of both lists before deleting it. Later indices move down by one: after
// deleting index 1 of four lines, old 2 and 3 are 1 and 2.
void ktUIMemo::DeleteLine(int index) {
  if (index < 0 || index >= view.lines.count) return;
  UILine* line = view.lines[index];
  view.lines.Remove(line);
  view.visible.Remove(line);
  delete line;
  view.UpdateScroll();
}

void ktUIMemo::Clear() {
  view.visible.SetSize(0);
  for (int i = 0; i < view.lines.count; ++i) delete view.lines[i];
  view.lines.SetSize(0);
  view.UpdateScroll();
}

void ktUIMemo::LoadFile(const char* name) {
  // Kept even when the file does not open; the lines shown then stay as they were.
  fileName = name;
  ktFile* f = OpenFile(name);
  if (!f) return;
  {
    // The reader's scope ends before the file it reads is deleted.
    ktReader reader(f);
    while (char* l = reader.ReadLine()) Append(l)->text.SetColor4(textColors);
  }
  delete f;
  RelayoutLines();
  view.UpdateScroll();
}

// --- Icons ---

void ktUIMemo::ReplaceIcon(const char* key, const char* image, int w, int h) {
  float uv[4] = {0, 0, 1, 1};
  const uint32_t handle = UILoadImage(owner, image, uv, nullptr);
  AddIconUV(key, handle, w, h, uv);
}

void ktUIMemo::AddIconUV(const char* key, uint32_t handle, int w, int h, const float uv[4]) {
  // The panel's text remembers the icon for lines added later; the loop gives it to those already
  // here.
  text.AddIconUV(key, handle, float(w), float(h), uv);
  for (int i = 0; i < view.lines.count; ++i) view.lines[i]->text.AddIconUV(key, handle, float(w), float(h), uv);
  Relayout();
}

void ktUIMemo::AddIcon(const char* key, uint32_t handle, int w, int h) {
  text.AddIcon(key, handle, float(w), float(h));
  for (int i = 0; i < view.lines.count; ++i) view.lines[i]->text.AddIcon(key, handle, float(w), float(h));
  Relayout();
}

// --- Layout and drawing ---

void ktUIMemo::Relayout() {
  ktUIPanel::Relayout();
  view.Relayout(innerRect, ScrollH, nullptr);
}

void ktUIMemo::DrawText() { view.Draw(); }

// --- Script and copies ---

namespace {

// "Line" and "Text": a colour, then one token (the rest of the line is not read).
void AddScriptLine(ktUIMemo& m) {
  // Read in its own statement, because C++ leaves the order of two reads inside one argument list
  // open.
  const uint32_t colour = ParseDeviceColor(NextName());
  m.AddLineColor(colour, NextName());
}

}  // namespace

defUIPartTable ktUIMemo::Parts() {
  static const defUIPart kParts[] = {{"ScrollH", PartOf<&ktUIMemo::ScrollH>}};
  return kParts;
}

int ktUIMemo::ParseCommand(char* token) {
  static const defKeywordOf<ktUIMemo> kKeywords[] = {
      {"Line", 1, AddScriptLine},
      {"Text", 1, AddScriptLine},
      {"File", 2, [](ktUIMemo& m) { m.LoadFile(NextName()); }},
      {"LineColor", 3, [](ktUIMemo& m) {
         const int index = NextInt();
         m.SetLineColor(index, ParseDeviceColor(NextName()));
       }},
      {"LineColor[4]", 4, [](ktUIMemo& m) {
         const int index = NextInt();
         uint32_t four[4];
         for (uint32_t& c : four) c = ParseDeviceColor(NextName());
         m.SetLineColor4(index, four);
       }},
      {"AutoScroll", 5, [](ktUIMemo& m) { m.memoFlags = NextBool() ? m.memoFlags | kAutoScroll : m.memoFlags & ~kAutoScroll; }},
  };
  // A keyword matched above does not reach the panel, so "Text" adds a line here.
  if (const int id = RunKeyword(*this, token, kKeywords)) return id;
  return ktUIPanel::ParseCommand(token);
}

void ktUIMemo::CopyFrom(const ktUIWin& src) {
  ktUIPanel::CopyFrom(src);
  const ktUIMemo* m = CopyParts(this, src, Parts());
  if (!m) return;
  Clear();
  for (int i = 0; i < m->view.lines.count; ++i) {
    UILine* line = new UILine;
    line->text.CopyFrom(m->view.lines[i]->text);
    line->height = m->view.lines[i]->height;
    view.lines.Add(line);
  }
  // Copied heights belong to the source's area; measuring again fits the wrapping to this one.
  RelayoutLines();
  view.UpdateScroll();
}

void ktUIMemo::CopyExtraChildren(const ktUIMemo& src) { CopyChildrenAroundParts(this, src, Parts(), true); }
