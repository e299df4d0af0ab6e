// ktUIWin: the concrete base window of the UI toolkit. Geometry laid out inside the parent by an
// align rule (rect, screen, inner, free client and clip rects), state flags, the delegates through
// which it reports its events, hint, popup, alpha, rotation, anchor, scale, enter and leave
// sounds and attached particle systems. Every widget and the player's window class derive from
// it.
//
// Main thread only. A window without an owner (the player's window class) needs no manager,
// device or display: its events run only its own delegates.
#pragma once

#include <cstdint>

#include "ui/ktUIObject.h"

class ktParticle;

// flags
enum : uint8_t {
  kUINotify = 0x01,    // can become the hovered window
  kUIHovered = 0x02,
  kUIFocusable = 0x04,
  kUIFocused = 0x08,
  kUIVisible = 0x10,
  kUIEnabled = 0x20,
  kUIDrag = 0x40,      // can be dragged
  kUIDragging = 0x80,
};

// flags2
enum : uint8_t {
  kUIAutosize = 0x01,  // a panel sizes itself to its text
  kUIResize = 0x02,    // edges can be dragged
  kUIResizing = 0x04,
  kUIThumbDrag = 0x08,  // a scroll bar's thumb is being dragged
  kUIKeepInside = 0x10,  // the rect is kept inside the layout area
};

// Align codes.
enum : uint8_t {
  kAlignNone = 0,
  kAlignTop = 1,
  kAlignLeft = 2,
  kAlignRight = 3,
  kAlignBottom = 4,
  kAlignClient = 5,
  kAlignCenter = 6,
};

// Resize edges.
enum : uint8_t { kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 4, kEdgeBottom = 8 };

// The pointer position a mouse message carries: lParam's low and high 16-bit words, unsigned.
inline float LowWord(LPARAM lParam) { return float(lParam & 0xFFFF); }
inline float HighWord(LPARAM lParam) { return float((lParam >> 16) & 0xFFFF); }

// The code of the first align name ("None", "Top", "Left", "Right", "Bottom", "Down", "Client",
// "Center") that matches without regard to case; 0 when none (or NULL) does.
uint8_t AlignFromName(const char* name);
// The first name with that code; NULL when none has it.
const char* AlignToName(uint8_t code);

class ktUIWin : public ktUIObject {
 public:
  // One per particle system, same index: the anchor in window units from the free client
  // rect's corner (times the scale), and the world point it was last placed at.
  struct defPrtConnect {
    float x = 0, y = 0;
    float pos[3] = {0, 0, 0};
  };

  uint8_t flags = kUINotify | kUIVisible | kUIEnabled;
  uint8_t flags2 = 0;
  float grab[2] = {0, 0};  // drag: origin minus pointer; resize: grabbed edge minus pointer
  uint8_t resizeEdges = 0;  // kEdge* bits
  ktUICall ClickCall, DBClickCall, CloseCall, HoverCall, MouseEnterCall, MouseLeaveCall;
  ktUICall PopupCall;      // (the opener) when shown as a popup
  ktUICall MouseDownCall;  // left press inside the window
  ktUICall KillFocusCall;  // (this) when the focus moves away
  uint16_t borderWidth = 1;  // inset of the inner rect; gap after each docked child
  uint8_t align = kAlignNone;
  float width = 0, height = 0;  // the size asked for
  ktRectF rect;        // inside the layout area, relative to its corner
  ktRectF innerRect;   // screen rect inset by the border width
  ktRectF screenRect;  // before Arrange: the area the parent handed an aligned child
  ktRectF clientRect;  // the inner rect less the docked children
  ktRectF clipRect;    // what the children are clipped to
  float cloneOffset[4] = {0, 0, 0, 0};  // x and y steps of script copies, two more copied
  KTSTR hint;
  ktUIWin* popup = nullptr;   // shown on a right click; a window of the tree, not owned
  ktUIWin* opener = nullptr;  // on a popup: the window whose right click opened it
  float alpha = 1;
  float rotation = 0;  // degrees
  float anchor[2] = {0.5f, 0.5f};
  float scale[2] = {1, 1};
  KTSTR soundEnter, soundLeave;
  kt::List<ktParticle*> particles;  // owned
  kt::List<defPrtConnect> connections;

  explicit ktUIWin(ktUIMgr* owner);
  ~ktUIWin() override;

  const char* GetTypeName() override { return "Win"; }
  int ParseCommand(char* token) override;
  void LoadParam(char* name, ktReader* reader) override;
  ktUIWin* Clone() override;
  // Mouse handling: the children first (all of them, first to last), then drag, resize, mouse
  // down and the popup. Nothing for an invisible window or its subtree.
  void OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Load(ktReader* reader) override;
  void SaveProperties(FILE* file) override;
  // Particle systems, then each visible child.
  void Update(float dt) override;
  void Draw() override;
  // Arrange, LayoutChildren, PlaceParticles.
  void Relayout() override;
  void LayoutChildren() override;
  void DockChild(float w, float h, uint8_t align) override;
  ktRectF GetLayoutArea() override;
  ktRectF GetClientRect() override { return clientRect; }
  ktRectF GetInnerRect() override { return innerRect; }
  ktRectF GetFreeClientRect() override { return clientRect; }
  ktRectF GetParentClipRect() override;
  ktRectF GetClipRect() override { return clipRect; }
  ktRectF GetRect() override { return rect; }
  void ScalePos(float sx, float sy) override;
  void ScaleSize(float sx, float sy) override;
  void Scale(float sx, float sy) override;
  bool HasFocus() override { return flags & kUIFocused; }
  bool IsMouseOver() override { return flags & kUIHovered; }
  bool IsVisible() override { return flags & kUIVisible; }
  bool IsEnabled() override { return flags & kUIEnabled; }
  // The topmost enabled, visible, focusable window at (x, y) in this subtree; it marks itself
  // focused and, when draggable, raises itself.
  ktUIWin* FindFocusAt(float x, float y) override;
  // The topmost enabled, visible, Notify window at (x, y); it marks itself hovered.
  ktUIWin* FindHoverAt(float x, float y) override;
  float* GetCloneOffset() override { return cloneOffset; }
  ktRectF* GetPos() override { return &rect; }
  uint8_t GetAlign() override { return align; }
  float GetWidth() override { return width; }
  float GetHeight() override { return height; }
  const char* GetHint() override { return hint.text; }
  uint32_t GetColor() override { return 0xFFFFFFFF; }
  // The geometry setters lay out the parent first (which lays this window out too), then this
  // window again.
  void SetPos(float x, float y) override;
  void SetAlign(uint8_t align) override;
  void SetScreenRect(const ktRectF& r) override { screenRect = r; }
  void SetVisible(bool on) override { SetFlag(&flags, kUIVisible, on); }
  void SetEnabled(bool on) override { SetFlag(&flags, kUIEnabled, on); }
  void SetFocus(bool on) override { SetFlag(&flags, kUIFocused, on); }
  bool SetImage(const char* name) override { return false; }
  // Overwrites the alpha of the whole subtree.
  void SetAlpha(float alpha) override;
  void SetColor(uint32_t colour) override {}
  void ClearHover() override;
  void ClearFocus() override;
  // The children's OnClose first, then CloseCall.
  void OnClose() override;
  // With an owner: the manager's hook, the event scripts (and the sound), then the own
  // delegate. A handler may delete the window; nothing touches it afterwards.
  void OnHover() override;
  void OnClick() override;
  void OnDBClick() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  // Copies geometry, name, flag bytes (state bits included), hint, clone offset, sounds and
  // particle systems (loaded anew); not rotation, anchor, scale, popup, opener or delegates.
  virtual void CopyFrom(const ktUIWin& src);
  // The system loaded from file (textures from the owner's cache), staggered, anchored at
  // (x, y) in window units and reset with the others; NULL (window unchanged) when it does not
  // load.
  virtual ktParticle* AddParticle(float x, float y, const char* file);
  // The four drawn corners (x, y, z each): top-left, top-right, bottom-right, bottom-left before
  // rotation, scaled and rotated around the anchor.
  virtual void GetQuad(float corners[12]);
  virtual void PlaceParticlesOnQuad(const float origin[3], const float axisX[3],
                                    const float axisY[3]);
  virtual void PlaceParticles();
  // PlaceParticles, then each system attached to its anchor and reset.
  virtual void ResetParticles();
  // Aligned windows never drag.
  virtual void BeginDrag(float x, float y);
  virtual void EndDrag() { flags &= ~kUIDragging; }
  // Follows the pointer, clamped inside the layout area (the far edge wins when too large).
  virtual void DragTo(float x, float y);
  virtual void BeginResize(float x, float y);
  // Moves the grabbed edges; the size never falls below two border widths.
  virtual void ResizeTo(float x, float y);
  virtual void EndResize() {
    flags2 &= ~kUIResizing;
    resizeEdges = 0;
  }
  virtual void SetRectWH(float x, float y, float w, float h);
  virtual void SetRect(const ktRectF& r);
  virtual void SetWidth(float w);
  virtual void SetHeight(float h);
  // These two lay out only this window, not the parent.
  virtual void SetTop(float y);
  virtual void SetLeft(float x);
  virtual void SetDrag(bool on) { SetFlag(&flags, kUIDrag, on); }
  virtual void SetFocusable(bool on) { SetFlag(&flags, kUIFocusable, on); }
  virtual void SetMouseOver(bool on) { SetFlag(&flags, kUIHovered, on); }
  virtual void SetNotify(bool on) { SetFlag(&flags, kUINotify, on); }
  virtual void SetAutosize(bool on) { SetFlag(&flags2, kUIAutosize, on); }
  virtual void SetResize(bool on) { SetFlag(&flags2, kUIResize, on); }
  virtual void SetKeepInside(bool on) { SetFlag(&flags2, kUIKeepInside, on); }
  virtual void FlipW() {}
  virtual void FlipH() {}
  virtual bool IsDragging() { return flags & kUIDragging; }
  virtual bool IsAutosize() { return flags2 & kUIAutosize; }
  virtual bool IsResizable() { return flags2 & kUIResize; }
  virtual bool HitTest(float x, float y) { return HitTestRect(x, y); }
  // rect, screen, inner and clip rects from the align rule and the layout area.
  virtual void Arrange();
  // Inner rect, all four edges inclusive; never for an invisible window.
  virtual bool HitTestRect(float x, float y);

  // For the application: the window's rect on screen.
  const ktRectF& GetScreenRect() const { return screenRect; }

 protected:
  // The search of FindFocusAt and FindHoverAt: the topmost hit child's own search, else this
  // window when every bit of `need` is set in its flags.
  ktUIWin* FindAt(float x, float y, ktUIWin* (ktUIObject::*search)(float, float), uint8_t need);
  static void SetFlag(uint8_t* bits, uint8_t bit, bool on) {
    if (on)
      *bits |= bit;
    else
      *bits &= ~bit;
  }
  // The parent's LayoutChildren (when there is a parent), then Relayout: what every geometry
  // setter that may change the size or the alignment ends with.
  void LayoutWithParent();
};

// What every class's Clone does: a new T of the same owner, CopyFrom (this), CopyChildren (this).
template <class T>
ktUIWin* CloneAs(T* self) {
  T* copy = new T(self->owner);
  copy->CopyFrom(*self);
  copy->CopyChildren(self);
  return copy;
}
