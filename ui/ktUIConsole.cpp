/*
 * Keeps a fixed set of reusable text lines and shows them through a line view, with a scroll bar
 * and a command box docked beside it. Enter in the command box reaches ExecuteCommand, which logs
 * the typed text with AddLine, calls CommandCall and then empties the box. The ring owns the lines
 * while view.lines only points at them in display order, so the view's lists are emptied before
 * the ring changes size.
 */
#include "ui/ktUIConsole.h"

#include <string>

#include "ui/ktScriptArgs.h"
#include "ui/ktUIWatch.h"

ktUIWin* CreateUIConsole(ktUIMgr* owner) { return new ktUIConsole(owner); }

ktUIConsole::ktUIConsole(ktUIMgr* owner) : ktUIComposite(owner) {
  SetMultiLine(true);
  ktUIEdit* command = new ktUIEdit(owner);
  command->SetAlign(kAlignBottom);
  command->SetHeight(20);
  command->SetTextAlignW(kAlignLeft);
  command->EnterCall.Bind<ktUIConsole, &ktUIConsole::ExecuteCommand>(this);
  command->SetMaxLength(80);
  ktUIScrollH* scroll = new ktUIScrollH(owner);
  scroll->SetAlign(kAlignRight);
  scroll->SetWidth(16);
  scroll->ChangeCall.Bind<ktUIConsole, &ktUIConsole::LayoutVisibleLines>(this);
  Command = command;
  ScrollH = scroll;
  view.scroll = scroll;
  AddChild(Command);
  AddChild(ScrollH);
  SetMaxLine(24);
}

void ktUIConsole::SetMaxLine(int n) {
  // The lists point into the ring: they go first.
  view.lines.SetSize(0);
  view.visible.SetSize(0);
  ring.resize(size_t(n > 0 ? n : 0));
  for (auto& entry : ring)
    if (!entry) entry.reset(new UILine);
}

ktUIConsole::UILine* ktUIConsole::AddLine(const char* s, const uint32_t* colours, int lineFont) {
  if (ring.empty()) return nullptr;
  UILine* line;
  // Until the ring is full, the view holds exactly ring[0] to ring[count - 1], so the count is
  // also the index of the next free entry. With 24 entries and 24 lines listed, the front line is
  // taken off and goes back on the end with the new text.
  if (size_t(view.lines.count) < ring.size()) {
    line = ring[size_t(view.lines.count)].get();
  } else {
    line = view.lines[0];
    view.lines.Remove(line);
  }
  view.lines.Add(line);
  float box[4];
  view.Box(box);
  line->text.SetText(s ? s : "", lineFont, box, panelFlags & kMultiLine);
  line->text.SetColor4(colours ? colours : textColors);
  view.MeasureLine(*line);
  view.UpdateScroll();
  // Max is read after UpdateScroll, so that the new line is counted in it.
  ScrollH->SetValue(ScrollH->Max);
  return line;
}

void ktUIConsole::Clear() {
  view.lines.SetSize(0);
  view.UpdateScroll();
  ScrollH->SetValue(ScrollH->Max);
}

void ktUIConsole::ExecuteCommand(ktUIWin*) {
  const char* typed = Command->GetText();
  if (!typed || !*typed) return;
  const std::string command = typed;
  AddLine(command.c_str(), nullptr, 0);
  // The box still holds the command while CommandCall runs. The handler may delete the console, so
  // the box is cleared only if the watch says it is still there.
  ktUIWatch self(owner, this);
  CommandCall.Invoke(this);
  if (self.Alive()) Command->SetText(nullptr);
}

void ktUIConsole::Relayout() {
  ktUIPanel::Relayout();
  view.Relayout(innerRect, ScrollH, Command);
}

void ktUIConsole::DrawText() { view.Draw(); }

// --- Script and copies ---

defUIPartTable ktUIConsole::Parts() {
  // A clone docks the scroll bar before the command line, the reverse of a new console.
  static const defUIPart kParts[] = {{"ScrollH", PartOf<&ktUIConsole::ScrollH>},
                                     {"Command", PartOf<&ktUIConsole::Command>}};
  return kParts;
}

int ktUIConsole::ParseCommand(char* token) {
  static const defKeywordOf<ktUIConsole> kKeywords[] = {
      {"MaxLine", 1, [](ktUIConsole& c) { c.SetMaxLine(NextInt()); }},
  };
  if (const int id = RunKeyword(*this, token, kKeywords)) return id;
  return ktUIPanel::ParseCommand(token);
}

void ktUIConsole::CopyFrom(const ktUIWin& src) {
  ktUIPanel::CopyFrom(src);
  if (const ktUIConsole* c = CopyParts(this, src, Parts())) SetMaxLine(int(c->ring.size()));
}

void ktUIConsole::CopyExtraChildren(const ktUIConsole& src) {
  CopyChildrenAroundParts(this, src, Parts(), true);
}
