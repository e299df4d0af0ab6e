/*
 * Edits a panel's text by byte offset. OnMessage passes input on: key and character handlers
 * change the text in place and finish through Retext, while mouse handlers only move the caret and
 * the selection. Retext leads to SetText, which applies the limit, lays the text out, corrects
 * caret and selection and rebuilds the password copy before SetTextCall. That copy has as many
 * bytes as the real text, so one caret and one selection serve both. An edit that shifts the caret
 * does so before Retext, because SetText corrects the caret it finds.
 */
#include "ui/ktUIEdit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/ktIFace.h"
#include "core/ktMath.h"
#include "platform/win32/clipboard.h"
#include "render/ktFontBase.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "ui/ktScriptArgs.h"
#include "ui/ktUIMgr.h"
#include "ui/ktUIWatch.h"

ktUIWin* CreateUIEdit(ktUIMgr* owner) { return new ktUIEdit(owner); }

ktUIEdit::ktUIEdit(ktUIMgr* owner) : ktUIPanel(owner) {
  selectColor = g_RDevice.MakeColor(100, 100, 100, 100);
  flags |= kUIFocusable;
}

// --- Script ---

int ktUIEdit::ParseCommand(char* token) {
  static const defKeywordOf<ktUIEdit> kKeywords[] = {
      {"MaxLength", 1, [](ktUIEdit& e) { e.SetMaxLength(NextInt()); }},
      // A missing token reads as "" (no password character) and is reported.
      {"PWChar", 2, [](ktUIEdit& e) { e.SetPasswordChar(NextName()[0]); }},
      {"AutoHeight", 3, [](ktUIEdit& e) { e.SetAutoHeight(NextBool()); }},
      {"IsTab", 4, [](ktUIEdit& e) { e.editFlags = uint8_t(NextBool() ? e.editFlags | kIsTab : e.editFlags & ~kIsTab); }},
  };
  // A nonzero id means the keyword was handled here; anything else is left to the panel's own
  // keywords.
  if (const int id = RunKeyword(*this, token, kKeywords)) return id;
  return ktUIPanel::ParseCommand(token);
}

void ktUIEdit::SaveProperties(FILE* file) {
  ktUIPanel::SaveProperties(file);
  fprintf(file, "\tMaxLength %d\r\n", maxLength);
  if (passwordChar) fprintf(file, "\tPWChar %c\r\n", passwordChar);
  fprintf(file, "\tAutoHeight %s\r\n", (editFlags & kAutoHeight) ? "true" : "false");
}

void ktUIEdit::CopyFrom(const ktUIWin& src) {
  ktUIPanel::CopyFrom(src);
  const ktUIEdit* e = dynamic_cast<const ktUIEdit*>(&src);
  if (!e || e == this) return;
  SetMaxLength(e->maxLength);
  // This builds the password copy from the current text, so it has to follow the panel's copy.
  // Caret and selection come last, as they are offsets into that text.
  SetPasswordChar(static_cast<char>(e->passwordChar));
  SetAutoHeight(e->editFlags & kAutoHeight);
  SetCaret(e->caret);
  selStart = e->selStart;
  selLength = e->selLength;
}

// --- Setters ---

void ktUIEdit::SetAutoHeight(bool on) {
  if (on) {
    editFlags |= kAutoHeight;
    // Turning the option off again leaves this alignment as it is.
    SetTextAlign(kAlignLeft, kAlignTop);
  } else {
    editFlags &= ~kAutoHeight;
  }
}

void ktUIEdit::SetCaret(int position) {
  caret = position;
  UpdateImeWindow();
}

void ktUIEdit::SetFocus(bool on) {
  ktUIPanel::SetFocus(on);
  if (on) UpdateImeWindow();
}

void ktUIEdit::SetPasswordChar(char c) {
  passwordChar = static_cast<uint8_t>(c);
  if (passwordChar) {
    passwordText.CopyFrom(text);
    // One character per byte, not per letter: a double-byte character shows as two, which keeps
    // the offsets of both texts equal.
    passwordText.FillChars(c, 0, passwordText.GetLength());
    PlaceTextOf(&passwordText);
  } else {
    passwordText.SetText("", font, nullptr, false);
  }
}

void ktUIEdit::SetText(const char* s) {
  // A copy first: callers pass this panel's own text, which the layout rewrites.
  std::string t = s ? s : "";
  // Cut on a character boundary: a double-byte character across the limit goes whole, and so
  // does a lead byte the text ends on (a script's), which the next typed byte would complete.
  const size_t limit = maxLength > 0 ? size_t(maxLength) : t.size();
  // With a limit of 5, four single bytes and then a double-byte character stop at end = 4, since 4
  // + 2 is over the limit.
  size_t end = 0;
  while (end < t.size()) {
    const size_t step = uint8_t(t[end]) >= 0x80 ? 2 : 1;
    if (end + step > t.size() || end + step > limit) break;
    end += step;
  }
  t.resize(end);
  ktUIPanel::SetText(t.c_str());
  if (editFlags & kAutoHeight) Relayout();
  // New text can put a trail byte under the old caret; stepping past it restores the rule that the
  // caret stands between characters.
  if (text.IsTrailByte(caret)) SetCaret(caret + 1);
  const int length = text.GetLength();
  if (caret > length) {
    SetCaret(length);
    selStart = caret;
    selLength = 0;
  }
  // A shorter text keeps no selection beyond its end.
  selStart = std::clamp(selStart, 0, length);
  // For example, a selection of 5 bytes from offset 3 in a text now 6 bytes long shrinks to 3.
  selLength = std::clamp(selLength, 0, length - selStart);
  // Without this the box would go on showing the stars of the previous text.
  if (passwordChar) SetPasswordChar(static_cast<char>(passwordChar));
  SetTextCall.Invoke(this);
}

// Edits made directly on the text object come here so that they get the same limit, layout,
// corrections and SetTextCall as a text set from outside.
void ktUIEdit::Retext() {
  std::string copy(text.text.text ? text.text.text : "");
  SetText(copy.c_str());
}

// --- Layout ---

void ktUIEdit::PlaceText() {
  // The real text is placed too: word selection hit-tests it also behind a password.
  PlaceTextOf(&text);
  if (passwordChar) PlaceTextOf(&passwordText);
}

void ktUIEdit::Relayout() {
  // The first pass lays the text out so that it can be measured; the second, at the end, applies
  // the height found. A text 16 high with a border of 2 gives a height of 20.
  ktUIPanel::Relayout();
  if (!(editFlags & kAutoHeight)) return;
  float w, h;
  text.GetTextSize(&w, &h);
  // An empty text would give no useful height, so one line of the font is used, or 20 without a
  // device or font.
  if (text.GetLength() == 0) {
    ktFontBase* f = g_RDevice.device ? g_RDevice.device->GetFont(font) : nullptr;
    h = f ? f->GetLineHeight() : 20;
  }
  height = h + 2.0f * borderWidth;
  ktUIPanel::Relayout();
}

// --- Messages ---

void ktUIEdit::OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The panel's handling can run callbacks that delete this box, so no member is touched
  // afterwards until the watch has been asked.
  ktUIWatch self(owner, this);
  ktUIPanel::OnMessage(window, msg, wParam, lParam);
  if (!self.Alive()) return;
  const float x = LowWord(lParam), y = HighWord(lParam);
  switch (msg) {
    case WM_TIMER:
      if (wParam == kUITimerId && HasFocus()) {
        // Each tick flips the caret between shown and hidden. The input method's window is moved
        // along too, which catches a layout change that did not go through SetCaret.
        editFlags ^= kCaretShown;
        UpdateImeWindow();
      }
      break;
    case WM_KEYDOWN:
      if (HasFocus() && (wParam == VK_END || wParam == VK_HOME || wParam == VK_LEFT || wParam == VK_RIGHT ||
                         wParam == VK_DELETE))
        OnKeyDown(wParam);
      break;
    case WM_CHAR:
      if (HasFocus()) OnChar(wParam);
      break;
    case WM_MOUSEMOVE:
      // The comparison is exact: a drag with Shift, Ctrl or another button held as well does not
      // extend the selection.
      if (wParam == MK_LBUTTON && HitTest(x, y)) MouseDrag(x, y);
      break;
    case WM_LBUTTONDOWN:
      if (HitTest(x, y)) MouseDown(x, y);
      break;
    case WM_LBUTTONUP:
      // A release with nothing selected settles the caret, and selects if the pointer left the
      // anchor without a move being seen. The length test keeps a word just selected by a double
      // click from being replaced.
      if (selLength == 0 && HitTest(x, y)) MouseDrag(x, y);
      break;
    case WM_LBUTTONDBLCLK:
      if (HitTest(x, y)) SelectWordAt(x, y);
      break;
    default:
      break;
  }
}

void ktUIEdit::OnKeyDown(WPARAM key) {
  const int length = text.GetLength();
  switch (key) {
    case VK_END:
      SetCaret(length);
      break;
    case VK_HOME:
      SetCaret(0);
      break;
    case VK_LEFT:
      // The caret stands after a whole character, so the byte before it may be a trail byte. With
      // a size of 2, caret 4 goes to 2. The minimum of 1 makes the key move the caret even if no
      // size is reported.
      if (caret > 0) SetCaret(caret - std::max(text.GetCharBytes(caret - 1), 1));
      selLength = 0;
      break;
    case VK_RIGHT:
      if (caret < length) SetCaret(caret + std::max(text.GetCharBytes(caret), 1));
      selLength = 0;
      break;
    case VK_DELETE:
      if (selLength) {
        DeleteSelection();
      } else if (caret < length) {
        text.DeleteChars(caret, std::max(text.GetCharBytes(caret), 1));
        Retext();
      }
      break;
    default:
      break;
  }
}

void ktUIEdit::OnChar(WPARAM code) {
  // A zero would end the text early and a code above a byte is none of ours.
  if (code == 0 || code > 0xFF) return;
  // These are the ASCII control codes that WM_CHAR delivers: 1, 3, 22 and 24 are Ctrl+A, C, V and
  // X; 8, 9, 13 and 27 are Backspace, Tab, Enter and Escape.
  switch (code) {
    case 1:
      selStart = 0;
      selLength = text.GetLength();
      break;
    case 3:
      if (selLength) Copy();
      break;
    case 8:
      Backspace();
      break;
    case 9:
      if (editFlags & kIsTab)
        TabCall.Invoke(this);
      else
        InsertTyped(int(code));
      break;
    case 13:
      EnterCall.Invoke(this);
      break;
    case 22:
      Paste();
      break;
    case 24:
      if (selLength) {
        Copy();
        DeleteSelection();
      }
      break;
    case 27:
      EscapeCall.Invoke(this);
      break;
    default:
      InsertTyped(int(code));
  }
}

void ktUIEdit::InsertTyped(int c) {
  if (selLength) DeleteSelection();
  char bytes[2];
  int size;
  // The lead byte waits in pendingLead and goes in together with its trail, so the text never
  // holds half a character between two messages.
  if (pendingLead) {
    bytes[0] = char(pendingLead), bytes[1] = char(c);
    pendingLead = 0;
    size = 2;
  } else if (c >= 0x80) {
    pendingLead = c;  // shown once its trail arrives
    return;
  } else {
    bytes[0] = char(c);
    size = 1;
  }
  // Refusing the new character here keeps SetText from cutting the end of the text instead. At 19
  // of 20 bytes a single byte still fits, but a double-byte character is dropped whole.
  if (maxLength > 0 && text.GetLength() + size > maxLength) return;
  text.InsertChars(caret, bytes, size);
  SetCaret(caret + size);
  Retext();
  ChangeCall.Invoke(this);
}

void ktUIEdit::Backspace() {
  if (selLength) {
    DeleteSelection();
    return;
  }
  if (caret <= 0) return;
  const int length = text.GetLength();
  int size = caret >= length ? text.GetLastCharBytes() : text.GetCharBytes(caret - 1);
  // At least one byte goes, and never more than stand before the caret, so the start of the
  // deletion cannot become negative.
  size = std::clamp(size, 1, caret);
  text.DeleteChars(caret - size, size);
  SetCaret(caret - size);
  Retext();
}

void ktUIEdit::DeleteSelection() {
  text.DeleteChars(selStart, selLength);
  SetCaret(selStart);
  // Cleared before Retext, so that SetTextCall does not see a selection over bytes that are gone.
  selLength = 0;
  Retext();
}

// --- Mouse ---

bool ktUIEdit::PositionAt(float x, float y, int* position) {
  // A point on a character gives the offset before it. Beside the row, the outermost character
  // decides: with single-byte characters at 10 to 18 and 18 to 26, x = 5 gives 0 and x = 40 gives
  // 2. Characters not level with y are passed over; if none is left the result is false and the
  // position is not written.
  ktText& t = Shown();
  bool found = false;
  float minLeft = 0, maxRight = 0;
  for (int i = 0; i < t.visible.count; ++i) {
    const ktText::defTextNode* n = t.visible[i];
    const float* r = n->screen;
    if (x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]) {
      *position = n->charIndex;
      found = true;
      break;
    }
    if (y < r[1] || y > r[3]) continue;
    if (x < r[0] && (!found || r[0] < minLeft)) {
      minLeft = r[0];
      *position = n->charIndex;
      found = true;
    } else if (x > r[2] && (!found || r[2] > maxRight)) {
      maxRight = r[2];
      *position = n->charIndex + n->bytes;
      found = true;
    }
  }
  // The password text has a node per byte: a point on the second star of a double-byte
  // character means the position after it.
  if (found && text.IsTrailByte(*position)) ++*position;
  return found;
}

void ktUIEdit::MouseDown(float x, float y) {
  // The old caret is the anchor when the press meets no character, so a drag that follows still
  // has a fixed end.
  anchor = selStart = caret;
  selLength = 0;
  int p;
  if (PositionAt(x, y, &p)) {
    SetCaret(p);
    selStart = anchor = p;
  }
}

void ktUIEdit::MouseDrag(float x, float y) {
  int p;
  if (!PositionAt(x, y, &p)) return;
  SetCaret(p);
  // The anchor stays put while the caret follows the pointer, so dragging left works too: anchor 5
  // and position 2 select 3 bytes from offset 2.
  selStart = std::min(anchor, p);
  selLength = std::abs(anchor - p);
}

void ktUIEdit::SelectWordAt(float x, float y) {
  int start = 0;
  const int n = text.WordAtPoint(x, y, &start);
  // A point on no word drops the selection but leaves the caret where it was.
  selLength = n;
  if (n) {
    SetCaret(start + n);
    selStart = start;
  }
}

// --- Clipboard ---

void ktUIEdit::Copy() {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  const int length = text.GetLength();
  const int from = std::clamp(selStart, 0, length);
  const int to = std::clamp(selStart + selLength, from, length);
  const size_t n = size_t(to - from);
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n + 1)) {
    if (char* p = static_cast<char*>(GlobalLock(block))) {
      memcpy(p, text.text.text + from, n);  // the real bytes, also behind a password
      p[n] = 0;
      GlobalUnlock(block);
      // Once SetClipboardData succeeds the block belongs to the system; only a refused block is
      // freed here.
      if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    } else {
      GlobalFree(block);
    }
  }
  CloseClipboard();
}

void ktUIEdit::Paste() {
  // The selection goes even if the clipboard turns out to have no text. Its Retext is left to the
  // one at the end, which covers deletion and insertion together.
  if (selLength) {
    text.DeleteChars(selStart, selLength);
    caret = selStart;
    selLength = 0;
  }
  if (OpenClipboard(nullptr)) {
    HANDLE data = GetClipboardData(CF_TEXT);
    const char* p = data ? static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(data))) : nullptr;
    if (p) {
      int n = int(strnlen(p, 0x7FFFFFFF));
      const int length = text.GetLength();
      if (maxLength > 0) {
        // Cuts the pasted part rather than the text already there: 18 bytes with a limit of 20
        // leave room for 2. A text already over the limit makes n negative, and the loop inserts
        // nothing.
        if (length + n > maxLength) n = maxLength - length;
        // One character at a time; a double-byte one goes in only with both bytes inside n.
        for (int i = 0; i < n;) {
          const int size = uint8_t(p[i]) >= 0x80 ? 2 : 1;
          if (i + size > n) break;
          text.InsertChars(caret, p + i, size);
          SetCaret(caret + size);
          i += size;
        }
      } else if (n > 0) {
        text.InsertChars(caret, p, n);
        SetCaret(caret + n);
      }
      // The clipboard keeps its block, so it is unlocked but not freed.
      GlobalUnlock(static_cast<HGLOBAL>(data));
    }
    CloseClipboard();
  }
  Retext();
}

// --- Drawing and the input method ---

void ktUIEdit::CaretReference(float r[4], bool lineHeight) {
  ktText& t = Shown();
  const int length = t.GetLength();
  // Callers use the left edge as the caret's place. Behind the last character that is its right
  // edge: a last character from 30 to 38 gives 38, and DrawText draws a bar from 37 to 39. An
  // empty text falls back to the layout's origin.
  if (caret < length && t.GetCharRect(caret, r)) return;
  if (length > 0 && t.GetCharRect(length - 1, r)) {
    r[0] = r[2];
    return;
  }
  r[0] = r[2] = t.origin[0];
  r[1] = r[3] = t.origin[1];
  if (lineHeight) r[3] = r[1] + t.GetLineHeight();
}

void ktUIEdit::DrawText() {
  ktRDevBase* dev = g_RDevice.device;
  if (!dev) return;
  ktText& shown = Shown();
  // Drawn before the text, so that the characters lie on top of the selection colour.
  if (selLength) {
    dev->SetQuadColor(selectColor);
    dev->ResetQuadUV(0);
    dev->SetTexture(0, 0);
    const int end = std::min(selStart + selLength, shown.GetLength());
    for (int b = std::max(selStart, 0); b < end; ++b) {
      float r[4];
      if (shown.GetCharRect(b, r) && r[0] >= 0) dev->DrawRect(r);
    }
  }
  shown.Draw();
  if (HasFocus() && (editFlags & kCaretShown)) {
    dev->SetTexture(0, 0);
    dev->SetQuadColors(textColors);
    float r[4];
    CaretReference(r, true);
    const float bar[4] = {r[0] - 1, r[1], r[0] + 1, r[3]};
    dev->DrawRect(bar);
  }
}

void ktUIEdit::UpdateImeWindow() {
  // The window handle is the application's main window, shared by all boxes, so a box without
  // focus must not move the composition window.
  if (!HasFocus()) return;
  HWND main = g_IFace.app.window;
  HIMC context = ImmGetContext(main);
  if (!context) return;
  if (ImmGetOpenStatus(context)) {
    float r[4];
    CaretReference(r, false);
    COMPOSITIONFORM form = {};
    form.dwStyle = CFS_POINT;
    // Geometry from a script may be anything: clamp rather than convert out of range.
    form.ptCurrentPos.x = TruncateToInt(r[0] + float(g_IFace.GetCharHeight(font)));
    form.ptCurrentPos.y = TruncateToInt(r[1]);
    ImmSetCompositionWindow(context, &form);
  }
  // Reached whether the input method is open or not, since each context obtained has to be given
  // back.
  ImmReleaseContext(main, context);
}
