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

// Looked up without regard to case, in this order.
const defKeyword kWinKeywords[] = {
    {"Rect", 1},        {"RectWH", 2},      {"BorderWidth", 3}, {"Top", 4},
    {"Left", 5},        {"Width", 6},       {"Height", 7},      {"Align", 8},
    {"Name", 9},        {"Notify", 10},     {"Focus", 11},      {"Drag", 12},
    {"Autosize", 14},   {"Resize", 15},     {"Hint", 16},       {"Visible", 17},
    {"Popup", 18},      {"Param", -2},      {"FlipW", 21},      {"FlipH", 22},
    {"Alpha", 23},      {"Rotate", 24},     {"Anchor", 25},     {"Scale", 26},
    {"Particle", 27},   {"SoundEnter", 28}, {"SoundLeave", 29}, {"+Left", 19},
    {"+Top", 20},       {"+X", 19},         {"+Y", 20},         {"{", -3},
    {"}", -1},
};

void RunCreateCall(ktUIMgr* manager, ktUIWin* w, int line) {
  if (manager) manager->CreateCall.Invoke(w, line);
}

int CountWindows(const ktUIObject* w) {
  int n = 1;
  for (int i = 0; i < w->children.count; ++i) n += CountWindows(w->children[i]);
  return n;
}

// Whether the tree of parent has room for `windows` more; logs when it has not.
bool RoomFor(const ktUIObject* parent, int windows) {
  const ktUIObject* top = parent;
  while (top->parent) top = top->parent;
  if (CountWindows(top) + windows <= kMaxTreeWindows) return true;
  Log(kLogRed, "UI tree full: more than %d windows", kMaxTreeWindows);
  return false;
}

int g_BlockDepth = 0;  // window blocks being read now (main thread only)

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
  parent->AddChild(w);
  w->Load(reader);
  return w;
}

void LoadObjectCopies(ktUIMgr* manager, ktUIObject* parent, const char* token,
                      ktReader* reader) {
  const int n = EvalInt(token + 7);  // "Object[3]": the bracket ends the number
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
  float x = w->rect.left, y = w->rect.top;
  const float* step = w->GetCloneOffset();
  const char* base = w->name.text ? w->name.text : "";
  char name[kScriptNameSize];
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
  if (!RoomFor(parent, CountWindows(src))) return;
  ktUIWin* c = src->Clone();
  if (!c) return;
  parent->AddChild(c);
  c->Load(reader);
}

int SaturateToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(v);
}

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
  BlockDepth level;
  for (;;) {
    char* t = ReadCommand(reader);
    if (!t || !*t) return;
    const int id = ParseCommand(t);
    if (id == 0) Log(kLogRed, "UIWin Command Unknown:%s", t);
    if (id == -1) return;
    if (id == -2) LoadParam(NextName(), reader);
    ReportParseError(reader);
  }
}

void ktUIWin::LoadParam(char* n, ktReader* reader) {
  // Not found: the block's lines fall to this window, and its "}" ends this window's block.
  if (ktUIWin* w = FindByName(n)) w->Load(reader);
}

int ktUIWin::ParseCommand(char* token) {
  const int id = FindKeyword(token, kWinKeywords);
  switch (id) {
    case 1: {
      float l = NextFloat(), t = NextFloat(), r = NextFloat(), b = NextFloat();
      SetRect(ktRectF(l, t, r, b));
      break;
    }
    case 2: {
      float x = NextFloat(), y = NextFloat(), w = NextFloat(), h = NextFloat();
      SetRect(ktRectF(x, y, w + x, h + y));
      break;
    }
    case 3:
      borderWidth = static_cast<uint16_t>(NextInt());
      SetRect(rect);
      break;
    case 4: SetTop(NextFloat()); break;
    case 5: SetLeft(NextFloat()); break;
    case 6: SetWidth(NextFloat()); break;
    case 7: SetHeight(NextFloat()); break;
    case 8: SetAlign(AlignFromName(NextName())); break;
    case 9: name = NextText(); break;
    case 10: SetNotify(NextBool()); break;
    case 11: SetFocusable(NextBool()); break;
    case 12: SetDrag(NextBool()); break;
    case 14: SetAutosize(NextBool()); break;
    case 15: SetResize(NextBool()); break;
    case 16: hint = NextText(); break;
    case 17: SetVisible(NextBool()); break;
    case 18: {
      const char* n = NextName();
      popup = owner ? owner->FindByName(n) : nullptr;
      if (popup) popup->SetVisible(false);
      break;
    }
    case 19: cloneOffset[0] = NextFloat(); break;
    case 20: cloneOffset[1] = NextFloat(); break;
    case 21: FlipW(); break;
    case 22: FlipH(); break;
    case 23: SetAlpha(NextFloat()); break;
    case 24: rotation = NextFloat(); break;
    case 25:
      anchor[0] = NextFloat();
      anchor[1] = NextFloat();
      break;
    case 26:
      scale[0] = NextFloat();
      scale[1] = NextFloat();
      break;
    case 27: {
      float x = NextFloat(), y = NextFloat();
      AddParticle(x, y, NextName());
      break;
    }
    case 28: soundEnter = NextName(); break;
    case 29: soundLeave = NextName(); break;
    default: break;  // "Param" (-2) is the block loop's; "{" and "}" do nothing here
  }
  return id;
}

void ktUIObject::Save(FILE* file) {
  fprintf(file, "Object %s\r\n{\r\n", GetTypeName());
  SaveProperties(file);
  for (int i = 0; i < children.count; ++i) children[i]->Save(file);
  fprintf(file, "}\r\n");
}

void ktUIWin::SaveProperties(FILE* file) {
  if (borderWidth != 1) fprintf(file, "\tBorderWidth %d\r\n", borderWidth);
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
