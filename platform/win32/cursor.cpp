/*
 * Hands out cursor and icon handles and shows them through SDL. A cursor handle is the address of
 * either a slot in a fixed table or an object in the list of live loaded cursors, and code works
 * out which before reading through it. Loading only parses bytes; SDL cursors are made and kept
 * when first shown. One shared state holds the current handle, show count and animation step:
 * SetCursor and ShowCursor change it, Apply passes it to SDL, and StepCursorAnimation advances it
 * on the caller's clock. The pointer, button and clip calls translate between screen and display
 * pixels.
 */
#include "platform/win32/cursor.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/cursorfile.h"
#include "platform/win32/layer.h"
#include "platform/win32/resources.h"
#include "platform/win32/sdlwindow.h"
#include "platform/win32/window.h"

namespace {

struct Cursor {
  WORD id;
  SDL_SystemCursor kind;
  // Null until Apply first needs it, then kept; if SDL fails to make it, the next Apply tries
  // again.
  SDL_Cursor* sdl;
};

// The arrow must stay first: LoadCursorA falls back to slot 0 for an unknown id.
Cursor g_cursors[] = {
    {32512, SDL_SYSTEM_CURSOR_ARROW, nullptr},    {32513, SDL_SYSTEM_CURSOR_IBEAM, nullptr},
    {32514, SDL_SYSTEM_CURSOR_WAIT, nullptr},     {32515, SDL_SYSTEM_CURSOR_CROSSHAIR, nullptr},
    {32642, SDL_SYSTEM_CURSOR_SIZENWSE, nullptr}, {32643, SDL_SYSTEM_CURSOR_SIZENESW, nullptr},
    {32644, SDL_SYSTEM_CURSOR_SIZEWE, nullptr},   {32645, SDL_SYSTEM_CURSOR_SIZENS, nullptr},
    {32646, SDL_SYSTEM_CURSOR_SIZEALL, nullptr},  {32648, SDL_SYSTEM_CURSOR_NO, nullptr},
    {32649, SDL_SYSTEM_CURSOR_HAND, nullptr},
};

// Compares addresses only and never reads through the handle, so NULL or a stale handle simply
// gives false.
bool IsSystem(HCURSOR c) {
  const Cursor* p = reinterpret_cast<const Cursor*>(c);
  return p >= std::begin(g_cursors) && p < std::end(g_cursors);
}

// A cursor made from a file or a resource: its frames, and their SDL cursors once shown.
struct OwnCursor {
  ktwin32::CursorData data;
  // Empty until first shown, then one slot per frame, null until that frame is needed.
  std::vector<SDL_Cursor*> sdl;
};

// Leaked on purpose: engine globals destroy their cursors from their destructors at exit.
std::vector<OwnCursor*>& Live() {
  static auto* live = new std::vector<OwnCursor*>;
  return *live;
}

// Finds the handle by address without reading it, so a destroyed or foreign one gives nullptr.
OwnCursor* Own(HCURSOR c) {
  auto& live = Live();
  auto it = std::find(live.begin(), live.end(), reinterpret_cast<OwnCursor*>(c));
  return it == live.end() ? nullptr : *it;
}

struct State {
  HCURSOR current = nullptr;
  int count = 0;
  size_t step = 0;          // the animation step shown
  bool startPending = false;  // the animation's clock starts at the next step check
  uint64_t startMs = 0;
};
State g_state;  // plain data: usable before and after main

// SDL hands a colour cursor's pixels to Xcursor as they are, which reads them as premultiplied.
SDL_Cursor* MakeSDLCursor(const ktwin32::CursorImage& image) {
  // Works on a copy, because the stored picture must keep its straight alpha.
  std::vector<uint8_t> px(image.bgra);
  // Adding 127 rounds to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
  for (size_t i = 0; i < px.size(); i += 4)
    for (int k = 0; k < 3; ++k) px[i + k] = uint8_t((px[i + k] * px[i + 3] + 127) / 255);
  // The surface borrows px instead of copying it, so it has to be freed before px goes out of
  // scope.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), image.width, image.height, 32,
                                                      image.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  SDL_Cursor* c = SDL_CreateColorCursor(s, image.hotX, image.hotY);
  if (!c) std::fprintf(stderr, "win32: SetCursor: %s\n", SDL_GetError());
  SDL_FreeSurface(s);
  return c;
}

// Steps that name the same frame share one SDL cursor: with sequence {0, 1, 0}, step 2 reuses what
// step 0 made. For an animation, `step` must be below the sequence's length, which is not checked
// here.
SDL_Cursor* FrameCursor(OwnCursor* own, size_t step) {
  const size_t frame = own->data.Animated() ? own->data.sequence[step] : 0;
  if (own->sdl.empty()) own->sdl.assign(own->data.frames.size(), nullptr);
  if (!own->sdl[frame]) own->sdl[frame] = MakeSDLCursor(own->data.frames[frame]);
  return own->sdl[frame];
}

// Brings SDL in line with g_state. Before video runs it does nothing, and the state stays recorded
// for a later call.
void Apply() {
  if (!ktwin32::VideoRunning()) return;
  HCURSOR current = g_state.current;
  const bool show = g_state.count >= 0 && current;
  // The image is set even while the count hides the pointer, so that it is already right when the
  // pointer shows again.
  if (current && IsSystem(current)) {
    Cursor* c = reinterpret_cast<Cursor*>(current);
    if (!c->sdl) c->sdl = SDL_CreateSystemCursor(c->kind);
    if (c->sdl) SDL_SetCursor(c->sdl);
  } else if (OwnCursor* own = Own(current)) {
    if (SDL_Cursor* c = FrameCursor(own, g_state.step)) SDL_SetCursor(c);
  }
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// The side Windows calls the system's cursor size: the desktop's (XCURSOR_SIZE) when it names
// one, else Windows' own 32.
int SystemCursorSide() {
  const char* env = std::getenv("XCURSOR_SIZE");
  // Text that is not a number becomes 0 and so falls back: "48" gives 48, while "512" or "big"
  // gives 32.
  const int side = env ? std::atoi(env) : 0;
  return side >= 1 && side <= ktwin32::kMaxCursorSide ? side : 32;
}

// Cursor and icon files are small: anything larger is refused before it is read.
const long kMaxFileBytes = 16L << 20;

// Parses the bytes and registers the cursor only on success, so Live() never holds a half-read
// one. `call` and `what` serve the log line alone.
HCURSOR MakeCursor(const char* call, const std::string& what, const void* bytes, size_t size) {
  auto* own = new OwnCursor;
  std::string why;
  if (!ktwin32::ReadCursorFile(bytes, size, SystemCursorSide(), &own->data, &why)) {
    std::fprintf(stderr, "win32: %s: %s: %s\n", call, what.c_str(), why.c_str());
    delete own;
    return nullptr;
  }
  Live().push_back(own);
  return reinterpret_cast<HCURSOR>(own);
}

// A resource's bytes by integer id, trying the types in order; false when none holds it.
bool FindBytes(LPCSTR name, std::initializer_list<LPCSTR> types, const void** bytes, DWORD* size) {
  // Names given as strings are not looked up; they count as not found.
  if (!IS_INTRESOURCE(name)) return false;
  for (LPCSTR type : types) {
    if (HRSRC r = FindResourceA(nullptr, name, type)) {
      *bytes = LockResource(LoadResource(nullptr, r));
      *size = SizeofResource(nullptr, r);
      return true;
    }
  }
  return false;
}

// Icons are shared, as on Windows: one picture per resource, kept for the process (leaked, like
// the cursors' list).
std::map<ULONG_PTR, ktwin32::CursorImage*>& Icons() {
  static auto* icons = new std::map<ULONG_PTR, ktwin32::CursorImage*>;
  return *icons;
}

// An integer id is not a readable pointer, so it must be printed as a number and never as text.
std::string ResourceName(LPCSTR name) {
  return IS_INTRESOURCE(name) ? "resource " + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                              : std::string("resource \"") + name + "\"";
}

}  // namespace

namespace ktwin32 {

// Moves the current animation to the step due at nowMs. Calls must keep to one clock, since the
// start time is taken from an earlier call.
void StepCursorAnimation(uint64_t nowMs) {
  OwnCursor* own = Own(g_state.current);
  if (!own || !own->data.Animated() || !VideoRunning()) return;
  // SetCursor has no clock, so the first check after it supplies the start time, and step 0 gets
  // its full duration from then.
  if (g_state.startPending) {
    g_state.startPending = false;
    g_state.startMs = nowMs;
  }
  const size_t step = CursorStepAt(own->data, nowMs - g_state.startMs);
  // SDL is touched only when the step changes. Visibility is left alone, so a hidden cursor stays
  // hidden while it animates.
  if (step == g_state.step) return;
  g_state.step = step;
  if (SDL_Cursor* c = FrameCursor(own, step)) SDL_SetCursor(c);
}

size_t CursorStepShown() { return g_state.step; }

void SetSDLWindowIcon(SDL_Window* window, HICON icon) {
  if (!window || !icon) return;
  const CursorImage* found = nullptr;
  // The handle is matched against the loaded icons before use, so an unknown one is ignored and
  // not read.
  for (const auto& loaded : Icons())
    if (reinterpret_cast<HICON>(loaded.second) == icon) found = loaded.second;
  if (!found) return;  // not an icon of ours
  const CursorImage& image = *found;
  // The surface borrows the icon's pixels, which stay for the whole process. Unlike in
  // MakeSDLCursor, alpha is left straight.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(image.bgra.data()), image.width, image.height, 32, image.width * 4,
      SDL_PIXELFORMAT_ARGB8888);
  if (!s) return;
  SDL_SetWindowIcon(window, s);
  SDL_FreeSurface(s);
}

}  // namespace ktwin32

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (instance) {
    const void* bytes = nullptr;
    DWORD size = 0;
    // The still type is tried first, so it wins if both types hold the same id.
    if (!FindBytes(name, {RT_GROUP_CURSOR, RT_ANICURSOR}, &bytes, &size)) {
      std::fprintf(stderr, "win32: LoadCursorA: no cursor %s\n", ResourceName(name).c_str());
      return nullptr;
    }
    return MakeCursor("LoadCursorA", ResourceName(name), bytes, size);
  }
  const WORD id = WORD(reinterpret_cast<ULONG_PTR>(name));
  for (Cursor& c : g_cursors)
    if (c.id == id) return reinterpret_cast<HCURSOR>(&c);
  return reinterpret_cast<HCURSOR>(&g_cursors[0]);
}

HCURSOR LoadCursorFromFileA(LPCSTR fileName) {
  if (!fileName) return nullptr;
  std::FILE* f = std::fopen(fileName, "rb");
  if (!f) {
    std::fprintf(stderr, "win32: LoadCursorFromFileA: cannot open %s\n", fileName);
    return nullptr;
  }
  std::vector<char> bytes;
  // Stays or becomes -1 on a failed seek, tell or short read, so that one test after the close
  // covers them all. An empty file passes that test and is refused by ReadCursorFile.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size >= 0 && size <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
    bytes.resize(size_t(size));
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) size = -1;
  }
  std::fclose(f);
  if (size < 0 || size > kMaxFileBytes) {
    std::fprintf(stderr, "win32: LoadCursorFromFileA: %s: %s\n", fileName,
                 size < 0 ? "cannot be read" : "larger than 16 MB");
    return nullptr;
  }
  return MakeCursor("LoadCursorFromFileA", fileName, bytes.data(), bytes.size());
}

BOOL DestroyCursor(HCURSOR cursor) {
  if (!cursor || IsSystem(cursor)) return TRUE;
  OwnCursor* own = Own(cursor);
  // Destroying the same handle twice ends here, as the first call took it off the list.
  if (!own) return FALSE;
  auto& live = Live();
  live.erase(std::find(live.begin(), live.end(), own));
  // SDL shows its default cursor when the one it shows is freed; SetCursor's record forgets it.
  if (g_state.current == cursor) g_state.current = nullptr;
  // Frames that were never shown have null slots.
  for (SDL_Cursor* c : own->sdl)
    if (c) SDL_FreeCursor(c);
  delete own;
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  ktwin32::CheckMainThread("SetCursor");
  HCURSOR old = g_state.current;
  g_state.current = cursor;
  // Setting the current cursor again changes nothing, so repeated calls do not restart its
  // animation.
  if (cursor != old) {
    g_state.step = 0;
    g_state.startPending = true;
    Apply();
  }
  return old;
}

INT ShowCursor(BOOL show) {
  ktwin32::CheckMainThread("ShowCursor");
  // Hides and shows must balance: from 0, two hides give -2, and the pointer returns only after
  // two shows.
  g_state.count += show ? 1 : -1;
  Apply();
  return g_state.count;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (!instance) return nullptr;
  auto& loaded = Icons();
  const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
  if (IS_INTRESOURCE(name) && loaded.count(id)) return reinterpret_cast<HICON>(loaded[id]);
  const void* bytes = nullptr;
  DWORD size = 0;
  if (!FindBytes(name, {RT_GROUP_ICON}, &bytes, &size)) {
    std::fprintf(stderr, "win32: LoadIconA: no icon %s\n", ResourceName(name).c_str());
    return nullptr;
  }
  ktwin32::CursorData data;
  std::string why;
  // Asking for the largest side picks the biggest image in the directory.
  if (!ktwin32::ReadCursorFile(bytes, size, ktwin32::kMaxCursorSide, &data, &why) ||
      data.Animated()) {
    std::fprintf(stderr, "win32: LoadIconA: %s: %s\n", ResourceName(name).c_str(),
                 why.empty() ? "an animation is no icon" : why.c_str());
    return nullptr;
  }
  auto* image = new ktwin32::CursorImage(std::move(data.frames[0]));
  // Only integer ids get this far, since FindBytes refuses the rest. Failures are not remembered,
  // so a later call looks again.
  loaded[id] = image;
  return reinterpret_cast<HICON>(image);
}

BOOL ClipCursor(const RECT* rect) {
  ktwin32::CheckMainThread("ClipCursor");
  if (!ktwin32::VideoRunning()) return rect ? FALSE : TRUE;
  // Takes the window under the mouse, then the one with the keyboard, then whatever
  // WindowInfoForSDL(0) yields. With none, releasing still succeeds, as there is no clip to undo.
  SDL_Window* w = SDL_GetMouseFocus();
  if (!w) w = SDL_GetKeyboardFocus();
  if (!w) {
    ktwin32::WindowInfo* info = ktwin32::WindowInfoForSDL(0);
    w = info ? ktwin32::GetSDLWindow(info->hwnd) : nullptr;
  }
  if (!w) return rect ? FALSE : TRUE;
  if (!rect) return SDL_SetWindowMouseRect(w, nullptr) == 0;
  int x = 0, y = 0;
  SDL_GetWindowPosition(w, &x, &y);
  // SDL wants the rectangle relative to the window: with the window at (100, 50), {150, 80, 350,
  // 280} becomes x 50, y 30, 200 by 200. Only then is it mapped to display pixels.
  SDL_Rect r = {rect->left - x, rect->top - y, rect->right - rect->left, rect->bottom - rect->top};
  ktwin32::DisplayFromClient(w, &r);
  return SDL_SetWindowMouseRect(w, &r) == 0;
}

BOOL GetCursorPos(LPPOINT point) {
  ktwin32::CheckMainThread("GetCursorPos");
  if (!point || !ktwin32::VideoRunning()) return FALSE;
  int x = 0, y = 0;
  // SDL's own answer is used only when the X11 query gives none.
  if (!ktwin32::QueryX11Pointer(&x, &y, nullptr)) SDL_GetGlobalMouseState(&x, &y);
  ktwin32::ScreenFromDisplay(&x, &y);
  point->x = x;
  point->y = y;
  return TRUE;
}

SHORT GetAsyncKeyState(INT key) {
  ktwin32::CheckMainThread("GetAsyncKeyState");
  if (!ktwin32::VideoRunning()) return 0;
  unsigned held = 0;
  int x, y;
  if (ktwin32::QueryX11Pointer(&x, &y, &held)) {
    // X's Button1Mask, Button2Mask (middle) and Button3Mask (right).
    held = ((held >> 8) & 1 ? SDL_BUTTON_LMASK : 0) | ((held >> 9) & 1 ? SDL_BUTTON_MMASK : 0) |
           ((held >> 10) & 1 ? SDL_BUTTON_RMASK : 0);
  } else {
    held = SDL_GetGlobalMouseState(&x, &y);
  }
  Uint32 mask = key == VK_LBUTTON ? SDL_BUTTON_LMASK
                : key == VK_RBUTTON ? SDL_BUTTON_RMASK
                : key == VK_MBUTTON ? SDL_BUTTON_MMASK
                                    : 0;
  // 0x8000 is the sign bit of a SHORT, so callers may test either that bit or a negative value.
  return (held & mask) ? SHORT(0x8000) : SHORT(0);
}
