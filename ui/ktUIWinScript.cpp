// Reading windows from UI scripts and writing them back: the block loop, the nested-object
// commands, the plain window's keywords and its property lines.
#include <cstdio>
#include <cstring>

#include "core/ktLog.h"
#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "ui/ktScriptArgs.h"
#include "ui/ktUIMgr.h"
#include "ui/ktUIScript.h"
#include "ui/ktUIWin.h"

namespace {

// "Anchor" and "Scale": x, then y.
void NextFloats(float xy[2]) {
  xy[0] = NextFloat();
  xy[1] = NextFloat();
}

// "+Left"/"+X" and "+Top"/"+Y": the steps of script copies.
void CloneOffsetX(ktUIWin& w) { w.cloneOffset[0] = NextFloat(); }
void CloneOffsetY(ktUIWin& w) { w.cloneOffset[1] = NextFloat(); }

// Does nothing without a manager. The first window of a script object gets the call before it
// joins the tree and before its own block is read.
void RunCreateCall(ktUIMgr* manager, ktUIWin* w, int line) {
  if (manager) manager->CreateCall.Invoke(w, line);
}

// Counts w itself plus its whole subtree, so a window with two childless children gives 3.
int CountWindows(const ktUIObject* w) {
  int n = 1;
  for (int i = 0; i < w->children.count; ++i) n += CountWindows(w->children[i]);
  return n;
}

// Whether the tree of parent has room for `windows` more; logs when it has not.
bool RoomFor(const ktUIObject* parent, int windows) {
  // Climbs to the root first, because the limit holds for the whole tree and not just for the
  // branch being extended.
  const ktUIObject* top = parent;
  while (top->parent) top = top->parent;
  if (CountWindows(top) + windows <= kMaxTreeWindows) return true;
  Log(kLogRed, "UI tree full: more than %d windows", kMaxTreeWindows);
  return false;
}

int g_BlockDepth = 0;  // window blocks being read now (main thread only)

// Ties the depth count to scope, so each way out of ktUIWin::Load restores it.
struct BlockDepth {
  BlockDepth() { ++g_BlockDepth; }
  ~BlockDepth() { --g_BlockDepth; }
};

}  // namespace

bool IsObjectMultiplier(const char* token) {
  return token && !ktStrNICmp(token, "Object[", 7);
}

ktUIWin* LoadObjectLine(ktUIMgr* manager, ktUIObject* parent, ktReader* reader) {
  const char* type = NextName();
  ktUIWin* w = manager && RoomFor(parent, 1) ? manager->CreateObject(type) : nullptr;
  if (!w) return nullptr;
  RunCreateCall(manager, w, reader->line - 1);
  // Attached before its block is read: RoomFor climbs the parent links to count the whole tree
  // when the block creates children, and the geometry keywords lay out the parent.
  parent->AddChild(w);
  w->Load(reader);
  return w;
}

void LoadObjectCopies(ktUIMgr* manager, ktUIObject* parent, const char* token,
                      ktReader* reader) {
  const int n = EvalInt(token + 7);  // "Object[3]": the bracket ends the number
  // Taken before Load moves the reader on, so the first window and its copies all report the same
  // line.
  const int line = reader->line - 1;
  ktUIWin* w = nullptr;
  if (n > 0 && n <= kMaxObjectCopies && manager && RoomFor(parent, 1))
    w = manager->CreateObject(NextName());
  if (!w) {
    Log(kLogRed, "UI Create Object[%d]:%s Failed", n, token);
    return;
  }
  RunCreateCall(manager, w, line);
  parent->AddChild(w);
  w->Load(reader);
  // The copies step on from where the block left the first window: with left 10 and an x step of
  // 50, "Object[3]" puts the copies at 60 and 110.
  float x = w->rect.left, y = w->rect.top;
  const float* step = w->GetCloneOffset();
  const char* base = w->name.text ? w->name.text : "";
  char name[kScriptNameSize];
  // Measured after Load so that it includes the windows nested in the block; each copy adds that
  // many. RoomFor recounts the tree on every pass, and when room runs out the copies made so far
  // stay.
  const int size = CountWindows(w);
  for (int i = 1; i < n; ++i) {
    if (!RoomFor(parent, size)) break;
    ktUIWin* c = w->Clone();
    if (!c) break;
    RunCreateCall(manager, c, line);
    parent->AddChild(c);
    x += step[0];
    y += step[1];
    c->SetPos(x, y);
    snprintf(name, sizeof name, "%s[%d]", base, i);
    c->name = name;
  }
  // The first window is renamed last because base points into its name, which the loop still
  // reads. "Btn" with three copies becomes "Btn[0]", "Btn[1]" and "Btn[2]"; an unnamed window
  // yields "[0]" and so on.
  snprintf(name, sizeof name, "%s[0]", base);
  w->name = name;
}

void LoadCloneLine(ktUIObject* searchFrom, ktUIObject* parent, ktReader* reader) {
  const char* name = NextName();
  ktUIWin* src = searchFrom ? searchFrom->FindByName(name) : nullptr;
  if (!src) {
    Log(kLogRed, "UI Clone Object:%s not found", name);
    return;
  }
  // Checks for the source's whole subtree, since cloning copies the children too.
  if (!RoomFor(parent, CountWindows(src))) return;
  ktUIWin* c = src->Clone();
  if (!c) return;
  parent->AddChild(c);
  // The block that follows is read into the copy, so its lines override what was copied from the
  // source.
  c->Load(reader);
}

int SaturateToInt(float v) {
  // Only NaN differs from itself; it becomes 0.
  if (!(v == v)) return 0;
  // As a float this constant rounds to 2147483648, so the test catches the first value whose cast
  // to int would be undefined. The next smaller float, 2147483520, still fits.
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Handles the commands that create or load something itself and returns the first other token to
// Load, or null at the end of the input. A nested object's block is read to its end inside this
// call, through that child's own Load.
char* ktUIObject::ReadCommand(ktReader* reader) {
  while (char* t = reader->NextLine()) {
    if (!ktStrICmp(t, "Object")) {
      if (!LoadObjectLine(owner, this, reader)) Log(kLogRed, "UI Create Object:%s Failed", t);
    } else if (IsObjectMultiplier(t)) {
      LoadObjectCopies(owner, this, t, reader);
    } else if (!ktStrICmp(t, "Clone")) {
      LoadCloneLine(this, this, reader);
    } else if (!ktStrICmp(t, "Shader")) {
      const char* file = NextName();
      if (owner) owner->LoadShaderScript(file);
    } else {
      return t;
    }
    ReportParseError(reader);
  }
  return nullptr;
}

void ktUIWin::Load(ktReader* reader) {
  if (g_BlockDepth >= kMaxBlockDepth) {
    Log(kLogRed, "%s Line %d: UI blocks nested deeper than %d", reader->name ? reader->name : "",
        reader->line, kMaxBlockDepth);
    return;
  }
  // Lives until Load returns, so blocks entered through ReadCommand or LoadParam count as deeper
  // levels.
  BlockDepth level;
  for (;;) {
    char* t = ReadCommand(reader);
    if (!t || !*t) return;
    const int id = ParseCommand(t);
    if (id == 0) Log(kLogRed, "UIWin Command Unknown:%s", t);
    if (id == -1) return;
    // "Param" is handled here because it needs the reader, which the keyword handlers are not
    // given.
    if (id == -2) LoadParam(NextName(), reader);
    ReportParseError(reader);
  }
}

void ktUIWin::LoadParam(char* n, ktReader* reader) {
  // Not found: the block's lines fall to this window, and its "}" ends this window's block.
  if (ktUIWin* w = FindByName(n)) w->Load(reader);
}

int ktUIWin::ParseCommand(char* token) {
  // Looked up without regard to case, in this order; there is no id 13. "Param" (-2) is the
  // block loop's; "{" and "}" do nothing here.
  static const defKeywordOf<ktUIWin> kKeywords[] = {
      {"Rect", 1, [](ktUIWin& w) {
         // Separate initializers run left to right. Calls passed straight as arguments would have
         // no fixed order and could mix up the edges.
         float l = NextFloat(), t = NextFloat(), r = NextFloat(), b = NextFloat();
         w.SetRect(ktRectF(l, t, r, b));
       }},
      {"RectWH", 2, [](ktUIWin& w) {
         float x = NextFloat(), y = NextFloat(), wide = NextFloat(), h = NextFloat();
         // Turns the size into far edges: "RectWH 10 20 100 50" gives the rect 10, 20, 110, 70.
         w.SetRect(ktRectF(x, y, wide + x, h + y));
       }},
      {"BorderWidth", 3, [](ktUIWin& w) {
         w.borderWidth = static_cast<uint16_t>(NextInt());
         // Setting the same rect again redoes the layout, because the inner rect depends on the
         // border width.
         w.SetRect(w.rect);
       }},
      {"Top", 4, [](ktUIWin& w) { w.SetTop(NextFloat()); }},
      {"Left", 5, [](ktUIWin& w) { w.SetLeft(NextFloat()); }},
      {"Width", 6, [](ktUIWin& w) { w.SetWidth(NextFloat()); }},
      {"Height", 7, [](ktUIWin& w) { w.SetHeight(NextFloat()); }},
      {"Align", 8, [](ktUIWin& w) { w.SetAlign(AlignFromName(NextName())); }},
      {"Name", 9, [](ktUIWin& w) { w.name = NextText(); }},
      {"Notify", 10, [](ktUIWin& w) { w.SetNotify(NextBool()); }},
      {"Focus", 11, [](ktUIWin& w) { w.SetFocusable(NextBool()); }},
      {"Drag", 12, [](ktUIWin& w) { w.SetDrag(NextBool()); }},
      {"Autosize", 14, [](ktUIWin& w) { w.SetAutosize(NextBool()); }},
      {"Resize", 15, [](ktUIWin& w) { w.SetResize(NextBool()); }},
      {"Hint", 16, [](ktUIWin& w) { w.hint = NextText(); }},
      {"Visible", 17, [](ktUIWin& w) { w.SetVisible(NextBool()); }},
      {"Popup", 18, [](ktUIWin& w) {
         const char* n = NextName();
         // Looked up as the line is read, so the popup window must already exist by then. An
         // unknown name or a missing owner leaves popup null.
         w.popup = w.owner ? w.owner->FindByName(n) : nullptr;
         if (w.popup) w.popup->SetVisible(false);
       }},
      {"Param", -2, nullptr},
      {"FlipW", 21, [](ktUIWin& w) { w.FlipW(); }},
      {"FlipH", 22, [](ktUIWin& w) { w.FlipH(); }},
      {"Alpha", 23, [](ktUIWin& w) { w.SetAlpha(NextFloat()); }},
      {"Rotate", 24, [](ktUIWin& w) { w.rotation = NextFloat(); }},
      {"Anchor", 25, [](ktUIWin& w) { NextFloats(w.anchor); }},
      {"Scale", 26, [](ktUIWin& w) { NextFloats(w.scale); }},
      {"Particle", 27, [](ktUIWin& w) {
         float x = NextFloat(), y = NextFloat();
         w.AddParticle(x, y, NextName());
       }},
      {"SoundEnter", 28, [](ktUIWin& w) { w.soundEnter = NextName(); }},
      {"SoundLeave", 29, [](ktUIWin& w) { w.soundLeave = NextName(); }},
      {"+Left", 19, CloneOffsetX},
      {"+Top", 20, CloneOffsetY},
      {"+X", 19, CloneOffsetX},
      {"+Y", 20, CloneOffsetY},
      {"{", -3, nullptr},
      {"}", -1, nullptr},
  };
  return RunKeyword(*this, token, kKeywords);
}

void ktUIObject::Save(FILE* file) {
  // Writes the block form that ReadCommand and Load read. Children are saved inside the parent's
  // braces, so they load back as its children.
  fprintf(file, "Object %s\r\n{\r\n", GetTypeName());
  SaveProperties(file);
  for (int i = 0; i < children.count; ++i) children[i]->Save(file);
  fprintf(file, "}\r\n");
}

void ktUIWin::SaveProperties(FILE* file) {
  if (borderWidth != 1) fprintf(file, "\tBorderWidth %d\r\n", borderWidth);
  // Writes the size asked for, not the rect's extent, which the align rule may have changed.
  // Fractions are cut off: 10.7 is saved as 10.
  fprintf(file, "\tRectWH %d %d %d %d\r\n", SaturateToInt(rect.left), SaturateToInt(rect.top),
          SaturateToInt(width), SaturateToInt(height));
  if (align) {
    const char* a = AlignToName(align);
    fprintf(file, "\tAlign %s\r\n", a ? a : "(null)");
  }
  if (name.text) fprintf(file, "\tName %s\r\n", name.text);
  if (hint.text) fprintf(file, "\tHint %s\r\n", hint.text);
  if (popup) fprintf(file, "\tPopup %s\r\n", popup->name.text ? popup->name.text : "");
}
