// ktUIEdit: the single-line text entry ("Edit"). A panel whose text the user edits with the
// keyboard and the mouse: a blinking caret, a selection, Big5 double-byte characters kept whole
// (a byte >= 0x80 takes the next byte, the text layout's one rule), a byte limit, a password
// character, the clipboard, and the input method's window kept beside the caret.
//
// Positions are byte offsets into the text and never rest on a trail byte. Typed text arrives
// one byte per WM_CHAR, a double-byte character as its lead then its trail.
#pragma once

#include "ui/ktText.h"
#include "ui/ktUIPanel.h"

class ktUIEdit : public ktUIPanel {
 public:
  enum : uint8_t { kCaretShown = 0x01, kAutoHeight = 0x02, kIsTab = 0x04 };

  ktUICall EnterCall;    // (this) on Enter
  ktUICall EscapeCall;   // on Escape
  ktUICall TabCall;      // on Tab while IsTab is on
  ktUICall ChangeCall;   // after a typed character was inserted
  ktUICall SetTextCall;  // at the end of every SetText
  ktText passwordText;   // the text with every byte replaced, shown instead of it
  int anchor = 0;        // where a mouse selection started
  int pendingLead = 0;   // first byte of a typed double-byte character; 0 = none
  uint8_t passwordChar = 0;
  uint8_t editFlags = 0;
  int maxLength = 20;  // bytes; 0 or less: no limit
  int caret = 0;
  int selStart = 0;
  int selLength = 0;
  uint32_t selectColor;

  explicit ktUIEdit(ktUIMgr* owner);

  const char* GetTypeName() override { return "Edit"; }
  int ParseCommand(char* token) override;
  ktUIWin* Clone() override { return CloneAs(this); }
  void OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void SaveProperties(FILE* file) override;
  void Relayout() override;
  void SetFocus(bool on) override;
  void PlaceText() override;
  void DrawText() override;
  // Stores a copy (text may be this box's own), cut to the limit on a character boundary;
  // NULL is the empty text. Ends with SetTextCall.
  void SetText(const char* text) override;
  // An edit source also gives its limit, password character, AutoHeight, caret and selection.
  void CopyFrom(const ktUIWin& src) override;

  virtual void OnKeyDown(WPARAM key);
  virtual void OnChar(WPARAM code);
  virtual void SetMaxLength(int n) { maxLength = n; }
  virtual void SetPasswordChar(char c);
  virtual void SetAutoHeight(bool on);
  virtual void SetCaret(int position);
  virtual void UpdateImeWindow();
  virtual void MouseDown(float x, float y);
  virtual void MouseDrag(float x, float y);
  virtual void DeleteSelection();
  virtual void SelectWordAt(float x, float y);
  virtual void Copy();
  virtual void Paste();
  virtual uint16_t GetLastCode() { return text.GetLastCode(); }
  virtual void Backspace();

  // What is shown: the password text while a password character is set.
  ktText& Shown() { return passwordChar ? passwordText : text; }

 protected:
  void InsertTyped(int code);
  // The byte position at a screen point among the shown characters; false when none.
  bool PositionAt(float x, float y, int* position);
  // The caret's reference rectangle in the shown text; lineHeight: an empty text's rect is one
  // line high.
  void CaretReference(float r[4], bool lineHeight);
  // SetText of the text as it stands after an edit.
  void Retext();
};

ktUIWin* CreateUIEdit(ktUIMgr* owner);
