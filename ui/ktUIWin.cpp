/*
 * Gives a window its layout, mouse handling, hit tests, particles and events. Layout runs from
 * parent to child: Arrange turns the local rect into screen, inner and clip rectangles, then
 * LayoutChildren offers each child the space that earlier siblings left. The setters for size,
 * position and alignment store their value and start this pass. Messages go to the children first,
 * and the hovered flag left by FindHoverAt decides which window takes a press. OnMessage and the
 * event methods use a ktUIWatch to stop once a handler has deleted the window.
 */
#include "ui/ktUIWin.h"

#include <cmath>

#include "core/ktIFace.h"
#include "core/ktStrUtil.h"
#include "particle/ktParticle.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "ui/ktUIMgr.h"
#include "ui/ktUIWatch.h"

namespace {

struct AlignName {
  const char* name;
  uint8_t code;
};
// AlignToName returns the first name with a matching code, so "Bottom" must stand before "Down" to
// be the name given back; both are read.
const AlignName kAligns[] = {{"None", kAlignNone},     {"Top", kAlignTop},
                             {"Left", kAlignLeft},     {"Right", kAlignRight},
                             {"Bottom", kAlignBottom}, {"Down", kAlignBottom},
                             {"Client", kAlignClient}, {"Center", kAlignCenter}};

ktRectF ScreenArea() {
  return ktRectF(0, 0, float(g_IFace.app.width), float(g_IFace.app.height));
}

// One axis of a resize: the grabbed edge (the near one when both are) goes to pos and the size
// is the span again, never below least.
void MoveEdge(float* nearEdge, float* farEdge, float* size, bool nearGrabbed, bool farGrabbed, float pos,
              float least) {
  // With the edges at 100 and 200, dragging the near one to 120 leaves a size of 80.
  if (nearGrabbed || farGrabbed) {
    *(nearGrabbed ? nearEdge : farEdge) = pos;
    *size = *farEdge - *nearEdge;
  }
  // Only the size is raised here. For an unaligned window Arrange then puts the far edge at the
  // near edge plus this size.
  if (*size < least) *size = least;
}

}  // namespace

uint8_t AlignFromName(const char* name) {
  if (!name) return kAlignNone;
  for (const AlignName& a : kAligns)
    if (ktStrICmp(a.name, name) == 0) return a.code;
  // An unknown name reads the same as "None".
  return kAlignNone;
}

const char* AlignToName(uint8_t code) {
  for (const AlignName& a : kAligns)
    if (a.code == code) return a.name;
  // A code outside the table has no name, so callers must be ready for NULL.
  return nullptr;
}

ktUIWin::ktUIWin(ktUIMgr* owner) : ktUIObject(owner) {
  if (owner) borderWidth = owner->defaultBorderWidth;
}

ktUIWin::~ktUIWin() {
  // While the window is still whole: the manager walks its tree for pointers to it.
  if (owner) {
    owner->ForgetWindow(this);
    owner->ForgetWatches(this);
  }
  // The systems go before the connections, which hold the positions they were attached to.
  particles.DeleteAll();
  connections.SetSize(0);
}

// --- Tree and copies ---

ktUIWin* ktUIWin::Clone() { return CloneAs(this); }

void ktUIWin::CopyFrom(const ktUIWin& src) {
  // The border is copied before SetRect because the layout that SetRect starts already uses it.
  // Children, popup and event delegates stay this window's own.
  borderWidth = src.borderWidth;
  SetRect(src.rect);
  SetAlign(src.align);
  SetAlpha(src.alpha);
  name = src.name;
  flags = src.flags;
  flags2 = src.flags2;
  hint = src.hint;
  for (int i = 0; i < 4; ++i) cloneOffset[i] = src.cloneOffset[i];
  soundEnter = src.soundEnter;
  soundLeave = src.soundLeave;
  // The copy loads systems of its own, by the name each was loaded under.
  for (int i = 0; i < src.particles.count && i < src.connections.count; ++i)
    AddParticle(src.connections[i].x, src.connections[i].y, src.particles[i]->name.text);
}

ktParticle* ktUIWin::AddParticle(float x, float y, const char* file) {
  ktParticle* system = LoadParticleFile(file, owner ? owner->GetTextures() : nullptr);
  // A file that fails to load leaves both lists as they were.
  if (!system) return nullptr;
  system->SetStagger(true);
  particles.Add(system);
  // connections runs parallel to particles: entry i of one belongs to entry i of the other, so
  // both must grow together.
  connections.SetSize(particles.count);
  defPrtConnect fresh;
  fresh.x = x;
  fresh.y = y;
  connections[connections.count - 1] = fresh;
  // Attaches every system again, not just the new one, as resizing the list may have moved the
  // earlier positions. The older systems restart too.
  ResetParticles();
  return system;
}

// --- Messages ---

void ktUIWin::OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A hidden window also keeps the message from its children.
  if (!IsVisible()) return;
  ktUIWatch self(owner, this);
  // By index with the count read anew: a handler below may open a popup (which reorders this
  // list) or delete a child.
  for (int i = 0; i < children.count; ++i) {
    children[i]->OnMessage(window, msg, wParam, lParam);
    if (!self.Alive()) return;
  }
  float x = LowWord(lParam), y = HighWord(lParam);
  switch (msg) {
    case WM_MOUSEMOVE:
      // Not tied to hover, so a fast pointer that has left the window still drags it.
      if ((flags & kUIDrag) && (flags & kUIDragging))
        DragTo(x, y);
      else if ((flags2 & kUIResize) && (flags2 & kUIResizing))
        ResizeTo(x, y);
      break;
    case WM_LBUTTONDOWN:
      // Visibility is asked again because a child's handler may have hidden the window since the
      // first check.
      if ((flags & kUIHovered) && IsVisible() && PtInRectF(screenRect, x, y)) {
        // A press inside the outer rectangle that HitTest refuses starts a resize when the window
        // allows one; otherwise the press may start a drag.
        if ((flags2 & kUIResize) && !HitTest(x, y))
          BeginResize(x, y);
        else if (flags & kUIDrag)
          BeginDrag(x, y);
        MouseDownCall.Invoke(this);
      }
      break;
    case WM_LBUTTONUP:
      if ((flags & kUIDrag) && (flags & kUIDragging))
        EndDrag();
      else if ((flags2 & kUIResize) && (flags2 & kUIResizing))
        EndResize();
      break;
    case WM_RBUTTONUP:
      if ((flags & kUIHovered) && IsVisible() && PtInRectF(screenRect, x, y) && HitTest(x, y) &&
          popup) {
        // The opener is stored before the popup is shown, so it is already known while ShowPopup
        // runs.
        popup->opener = this;
        if (owner) owner->ShowPopup(popup, x + 10, y - 10);
      }
      break;
    default:
      break;
  }
}

// --- Update and drawing ---

void ktUIWin::Update(float dt) {
  for (int i = 0; i < particles.count; ++i) particles[i]->Update(dt, nullptr);
  // Time stands still for hidden children.
  for (int i = 0; i < children.count; ++i)
    if (children[i]->IsVisible()) children[i]->Update(dt);
}

void ktUIWin::Draw() {
  ktRDevBase* device = g_RDevice.device;
  if (particles.count && device && owner) {
    // Particles are drawn before the window itself and with the manager's own projection and view,
    // so Begin2D has to follow before the base draws.
    device->SetProjection(&owner->projection);
    device->SetView(&owner->view);
    device->EnableClipPlanes(false);
    for (int i = 0; i < particles.count; ++i) particles[i]->Draw();
    g_IFace.Begin2D();
  }
  ktUIObject::Draw();
}

// --- Layout ---

void ktUIWin::Relayout() {
  // The order matters: Arrange sets innerRect, LayoutChildren starts from it and leaves the
  // remaining clientRect, and PlaceParticles reads the client rectangle.
  Arrange();
  LayoutChildren();
  PlaceParticles();
}

ktRectF ktUIWin::GetLayoutArea() {
  if (!parent) return ScreenArea();
  if (align == kAlignNone) return parent->GetInnerRect();
  // For an aligned child the parent's LayoutChildren has just put the free space here. Arrange
  // then replaces it with the window's own rectangle, against which a second run gives the same
  // place.
  return screenRect;
}

ktRectF ktUIWin::GetParentClipRect() { return parent ? parent->GetClipRect() : ScreenArea(); }

void ktUIWin::Arrange() {
  ktRectF area = GetLayoutArea();
  float aw = area.right - area.left, ah = area.bottom - area.top;
  switch (align) {
    case kAlignNone:
      // Without alignment the left and top edges and the size are what counts; the far edges are
      // derived from them.
      rect.right = rect.left + width;
      rect.bottom = rect.top + height;
      break;
    case kAlignTop:
      // The docked cases write the area's size back into width or height, so a window later set to
      // no alignment keeps its docked size.
      width = aw;
      rect = ktRectF(0, 0, aw, height);
      break;
    case kAlignLeft:
      height = ah;
      rect = ktRectF(0, 0, width, ah);
      break;
    case kAlignRight:
      height = ah;
      // In an area 200 wide, a width of 50 gives a rect from 150 to 200.
      rect = ktRectF(aw - width, 0, aw, ah);
      break;
    case kAlignBottom:
      width = aw;
      rect = ktRectF(0, ah - height, aw, ah);
      break;
    case kAlignClient:
      width = aw;
      height = ah;
      rect = ktRectF(0, 0, aw, ah);
      break;
    case kAlignCenter:
      rect.left = (aw - width) * 0.5f;
      rect.top = (ah - height) * 0.5f;
      rect.right = rect.left + width;
      rect.bottom = rect.top + height;
      break;
    default:
      break;
  }
  if (flags2 & kUIKeepInside) {
    float d;
    // The right and bottom checks come last and win when the window is larger than the area: in a
    // width of 100, a rect from -20 to 110 moves to 0 to 130 and then to -30 to 100.
    if (rect.left < 0) d = -rect.left, rect.left += d, rect.right += d;
    if (rect.right > aw) d = rect.right - aw, rect.left -= d, rect.right -= d;
    if (rect.top < 0) d = -rect.top, rect.top += d, rect.bottom += d;
    if (rect.bottom > ah) d = rect.bottom - ah, rect.top -= d, rect.bottom -= d;
  }
  screenRect = ktRectF(rect.left + area.left, rect.top + area.top, rect.right + area.left,
                       rect.bottom + area.top);
  float b = borderWidth;
  innerRect = ktRectF(screenRect.left + b, screenRect.top + b, screenRect.right - b,
                      screenRect.bottom - b);
  // Cuts the parent's clip to one unit outside the inner rectangle. With an inner left of 10, a
  // parent clip starting at 0 becomes 9, while one starting at 30 stays, because the parent
  // already hides that strip.
  clipRect = GetParentClipRect();
  if (clipRect.left <= innerRect.left) clipRect.left = innerRect.left - 1;
  if (clipRect.top <= innerRect.top) clipRect.top = innerRect.top - 1;
  if (clipRect.right >= innerRect.right) clipRect.right = innerRect.right + 1;
  if (clipRect.bottom >= innerRect.bottom) clipRect.bottom = innerRect.bottom + 1;
}

void ktUIWin::LayoutChildren() {
  clientRect = innerRect;
  for (int i = 0; i < children.count; ++i) {
    ktUIObject* child = children[i];
    // Read before the child's Relayout, which may change them. List order decides the corners: a
    // top child placed first takes the full width, and a left child after it gets only the height
    // below. Hidden children take their room as well.
    float w = child->GetWidth(), h = child->GetHeight();
    child->SetScreenRect(clientRect);
    DockChild(w, h, child->GetAlign());
    child->Relayout();
  }
}

void ktUIWin::DockChild(float w, float h, uint8_t a) {
  float b = borderWidth;
  switch (a) {
    case kAlignTop:
      // The border width doubles as the gap: with a border of 1, a top child 20 high moves the
      // free space down by 21.
      clientRect.top += b + h;
      break;
    case kAlignLeft:
      clientRect.left += b + w;
      break;
    case kAlignRight:
      clientRect.right -= b + w;
      break;
    case kAlignBottom:
      clientRect.bottom -= b + h;
      break;
    // Other alignments use up no space, so siblings docked after a Client child lie over it.
    default:
      break;
  }
}

void ktUIWin::LayoutWithParent() {
  // Goes through the parent because a changed size or alignment moves the siblings docked after
  // this window. The Relayout that follows serves windows without a parent and repeats the same
  // result for the others.
  if (parent) parent->LayoutChildren();
  Relayout();
}

void ktUIWin::SetPos(float x, float y) {
  rect = ktRectF(x, y, x + width, y + height);
  LayoutWithParent();
}

void ktUIWin::SetAlign(uint8_t a) {
  align = a;
  LayoutWithParent();
}

void ktUIWin::SetRectWH(float x, float y, float w, float h) {
  width = w;
  height = h;
  rect = ktRectF(x, y, x + w, y + h);
  LayoutWithParent();
}

void ktUIWin::SetRect(const ktRectF& r) {
  rect = r;
  width = r.right - r.left;
  height = r.bottom - r.top;
  LayoutWithParent();
}

void ktUIWin::SetWidth(float w) {
  width = w;
  LayoutWithParent();
}

void ktUIWin::SetHeight(float h) {
  height = h;
  LayoutWithParent();
}

void ktUIWin::SetTop(float y) {
  // Siblings depend on a window's size and alignment, not on its position, so its own layout is
  // enough. Arrange derives the bottom edge again when the window is unaligned.
  rect.top = y;
  Relayout();
}

void ktUIWin::SetLeft(float x) {
  rect.left = x;
  Relayout();
}

void ktUIWin::ScalePos(float sx, float sy) {
  rect.left *= sx;
  rect.top *= sy;
  SetPos(rect.left, rect.top);
  for (int i = 0; i < children.count; ++i) children[i]->ScalePos(sx, sy);
}

void ktUIWin::ScaleSize(float sx, float sy) {
  width *= sx;
  height *= sy;
  SetRectWH(rect.left, rect.top, width, height);
  for (int i = 0; i < children.count; ++i) children[i]->ScaleSize(sx, sy);
}

void ktUIWin::Scale(float sx, float sy) {
  rect.left *= sx;
  width *= sx;
  rect.top *= sy;
  height *= sy;
  // An unaligned rect at (10, 20) of 100 by 50, scaled by 2 and 1, ends at (20, 20) with 200 by
  // 50. Children hold positions relative to their parent, so they take the same factors.
  SetRectWH(rect.left, rect.top, width, height);
  for (int i = 0; i < children.count; ++i) children[i]->Scale(sx, sy);
}

// --- Hit tests ---

bool ktUIWin::HitTestRect(float x, float y) { return IsVisible() && PtInRectF(innerRect, x, y); }

ktUIWin* ktUIWin::FindAt(float x, float y, ktUIWin* (ktUIObject::*search)(float, float),
                         uint8_t need) {
  // A miss here rules out the whole subtree, including children that reach outside the window.
  if (!HitTest(x, y)) return nullptr;
  for (int i = children.count - 1; i >= 0; --i)
    if (ktUIWin* found = (children[i]->*search)(x, y)) return found;
  // All the bits in need must be set. Otherwise NULL lets the parent go on to earlier siblings and
  // finally to itself.
  return (flags & need) == need ? this : nullptr;
}

ktUIWin* ktUIWin::FindFocusAt(float x, float y) {
  ktUIWin* found = FindAt(x, y, &ktUIObject::FindFocusAt, kUIEnabled | kUIVisible | kUIFocusable);
  // A descendant that was found has already set its own flag on the way back.
  if (found != this) return found;
  flags |= kUIFocused;
  // This may reorder the parent's children while the parent is walking them; its loop ends as soon
  // as this window is returned.
  if ((flags & kUIDrag) && parent) BringToFront();
  return this;
}

ktUIWin* ktUIWin::FindHoverAt(float x, float y) {
  ktUIWin* found = FindAt(x, y, &ktUIObject::FindHoverAt, kUIEnabled | kUIVisible | kUINotify);
  // The search only sets the flag. ClearHover has to run first, or the window hovered before stays
  // marked.
  if (found == this) flags |= kUIHovered;
  return found;
}

void ktUIWin::ClearHover() {
  flags &= ~kUIHovered;
  for (int i = 0; i < children.count; ++i) children[i]->ClearHover();
}

void ktUIWin::ClearFocus() {
  flags &= ~kUIFocused;
  for (int i = 0; i < children.count; ++i) children[i]->ClearFocus();
}

void ktUIWin::SetAlpha(float a) {
  // Replaces the children's own alpha values rather than multiplying them.
  alpha = a;
  for (int i = 0; i < children.count; ++i) children[i]->SetAlpha(a);
}

// --- Drag and resize ---

void ktUIWin::BeginDrag(float x, float y) {
  // The next layout would put an aligned window back in its place.
  if (align != kAlignNone) return;
  // Keeps the distance from the pointer to the corner: with the left edge at 100 and the pointer
  // at 130 it is -30, so moving the pointer to 150 puts the edge at 120.
  grab[0] = screenRect.left - x;
  grab[1] = screenRect.top - y;
  flags |= kUIDragging;
}

void ktUIWin::DragTo(float x, float y) {
  ktRectF area = GetLayoutArea();
  float aw = area.right - area.left, ah = area.bottom - area.top;
  rect.left = grab[0] + x - area.left;
  rect.top = grab[1] + y - area.top;
  if (rect.left < 0) rect.left = 0;
  // Checked after the left limit, so a window wider than the area keeps its right edge at the
  // area's and hangs over on the left.
  if (rect.left > aw - width) rect.left = aw - width;
  if (rect.top < 0) rect.top = 0;
  if (rect.top > ah - height) rect.top = ah - height;
  Relayout();
}

void ktUIWin::BeginResize(float x, float y) {
  resizeEdges = 0;
  // Sides and top or bottom are tested separately, so a press on a corner grabs two edges and
  // resizes both ways.
  if (x <= innerRect.left) resizeEdges |= kEdgeLeft, grab[0] = screenRect.left - x;
  if (y <= innerRect.top) resizeEdges |= kEdgeTop, grab[1] = screenRect.top - y;
  if (x >= innerRect.right) resizeEdges |= kEdgeRight, grab[0] = screenRect.right - x;
  if (y >= innerRect.bottom) resizeEdges |= kEdgeBottom, grab[1] = screenRect.bottom - y;
  flags2 |= kUIResizing;
}

void ktUIWin::ResizeTo(float x, float y) {
  ktRectF area = GetLayoutArea();
  // Two borders at least, so that the inner rectangle can shrink to nothing but not turn inside
  // out.
  const float least = 2.0f * borderWidth;
  MoveEdge(&rect.left, &rect.right, &width, resizeEdges & kEdgeLeft, resizeEdges & kEdgeRight,
           grab[0] + x - area.left, least);
  MoveEdge(&rect.top, &rect.bottom, &height, resizeEdges & kEdgeTop, resizeEdges & kEdgeBottom,
           grab[1] + y - area.top, least);
  Relayout();
}

// --- Quad and particles ---

void ktUIWin::GetQuad(float c[12]) {
  // The anchor is a fraction of the size, and its point stays fixed under scaling and rotation.
  // With left 0, width 100, anchor 0.5 and scale 2, the point is 50 and the quad runs from -50 to
  // 150. Corners go top left, top right, bottom right, bottom left.
  float px = screenRect.left + width * anchor[0], py = screenRect.top + height * anchor[1];
  float sw = scale[0] * width, sh = scale[1] * height;
  if (rotation == 0) {
    float x0 = px - sw * anchor[0], y0 = py - sh * anchor[1];
    const float q[12] = {x0, y0, 0, x0 + sw, y0, 0, x0 + sw, y0 + sh, 0, x0, y0 + sh, 0};
    for (int i = 0; i < 12; ++i) c[i] = q[i];
    return;
  }
  float t = rotation * 0.017453292f;
  float s = std::sin(t), k = std::cos(t);
  // The directions of the turned width and height. At 90 degrees the width points up the screen,
  // as y grows downwards, so positive angles turn counter-clockwise.
  const float ax[3] = {k, -s, 0}, ay[3] = {s, k, 0};
  // Steps back from the anchor point along both turned axes to reach the top left corner.
  float o[3] = {px - ax[0] * sw * anchor[0] - ay[0] * sh * anchor[1],
                py - ax[1] * sw * anchor[0] - ay[1] * sh * anchor[1], 0};
  c[0] = o[0], c[1] = o[1], c[2] = 0;
  c[3] = o[0] + ax[0] * sw, c[4] = o[1] + ax[1] * sw, c[5] = 0;
  c[6] = c[3] + ay[0] * sh, c[7] = c[4] + ay[1] * sh, c[8] = 0;
  c[9] = o[0] + ay[0] * sh, c[10] = o[1] + ay[1] * sh, c[11] = 0;
  PlaceParticlesOnQuad(o, ax, ay);
}

void ktUIWin::PlaceParticlesOnQuad(const float origin[3], const float ax[3], const float ay[3]) {
  if (!owner) return;
  for (int i = 0; i < connections.count; ++i) {
    defPrtConnect& p = connections[i];
    // Connection points are unscaled offsets from the top left corner, carried along the turned
    // axes.
    float u = p.x * scale[0], v = p.y * scale[1];
    owner->ScreenToWorld(origin[0] + ax[0] * u + ay[0] * v, origin[1] + ax[1] * u + ay[1] * v,
                         p.pos);
  }
}

void ktUIWin::PlaceParticles() {
  if (!owner) return;
  ktRectF c = GetClientRect();
  for (int i = 0; i < connections.count; ++i) {
    defPrtConnect& p = connections[i];
    owner->ScreenToWorld(c.left + scale[0] * p.x, c.top + scale[1] * p.y, p.pos);
  }
}

void ktUIWin::ResetParticles() {
  // Attach is given the world positions, so they have to be computed first.
  PlaceParticles();
  for (int i = 0; i < connections.count && i < particles.count; ++i) {
    particles[i]->Attach(connections[i].pos, nullptr);
    particles[i]->Reset();
  }
}

// --- Events ---

void ktUIWin::OnClose() {
  // Children hear of the closing before the window's own delegate runs.
  for (int i = 0; i < children.count; ++i) children[i]->OnClose();
  CloseCall.Invoke(this);
}

void ktUIWin::OnHover() {
  if (owner) {
    ktUIWatch self(owner, this);
    // Hover runs just the manager's hook and the window's delegate, with no event scripts or
    // sound.
    owner->HoverCall.Invoke(this);
    if (!self.Alive()) return;
  }
  HoverCall.Invoke(this);
}

namespace {

// The manager's hook, the event scripts of kind and the sound, then the window's own delegate;
// each step only while the window lives.
void RunEvent(ktUIWin* w, ktUICall ktUIMgr::*managerCall, int kind, const KTSTR& sound,
              ktUICall ktUIWin::*ownCall) {
  // The manager is held in a local so that it is not read through a window that may be gone.
  // Without one, only the window's own delegate runs.
  if (ktUIMgr* owner = w->owner) {
    ktUIWatch self(owner, w);
    (owner->*managerCall).Invoke(w);
    if (!self.Alive()) return;
    owner->events.FireFor(w, kind);
    if (!self.Alive()) return;
    if (sound.text) g_IFace.sound.PlayFile(sound.text, 100, nullptr);
  }
  (w->*ownCall).Invoke(w);
}

const KTSTR kNoSound;

}  // namespace

void ktUIWin::OnClick() {
  // The numbers 1 to 4 passed by these four methods tell FireFor which event took place, so they
  // must stay distinct and in step with it.
  RunEvent(this, &ktUIMgr::ClickCall, 1, kNoSound, &ktUIWin::ClickCall);
}

void ktUIWin::OnDBClick() {
  RunEvent(this, &ktUIMgr::DBClickCall, 2, kNoSound, &ktUIWin::DBClickCall);
}

void ktUIWin::OnMouseEnter() {
  RunEvent(this, &ktUIMgr::MouseEnterCall, 3, soundEnter, &ktUIWin::MouseEnterCall);
}

void ktUIWin::OnMouseLeave() {
  RunEvent(this, &ktUIMgr::MouseLeaveCall, 4, soundLeave, &ktUIWin::MouseLeaveCall);
}
