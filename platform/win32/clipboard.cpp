/*
 * Carries clipboard text and input-method calls to SDL or to an installed backend, and supplies
 * the heap blocks the text travels in. Setting text converts a block's CP950 bytes to UTF-8 for
 * the backend; getting it runs the other way into a fresh block. Both need OpenClipboard first.
 * The shared g_clip holds the backend, the open flag and the block last lent out, which the next
 * GetClipboardData or CloseClipboard frees.
 */
#include "platform/win32/clipboard.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/win32/codepage.h"
#include "platform/win32/layer.h"

namespace {

// Header in front of each block's bytes. An HGLOBAL points at this header, not at the data, so
// callers must go through GlobalLock to reach the bytes.
struct Block {
  size_t size;
  // the bytes follow
};

unsigned char* Bytes(HGLOBAL h) {
  return h ? reinterpret_cast<unsigned char*>(reinterpret_cast<Block*>(h) + 1) : nullptr;
}

bool SdlSet(const std::string& utf8) {
  return ktwin32::StartVideo() && SDL_SetClipboardText(utf8.c_str()) == 0;
}

// Copies SDL's string before releasing it with SDL_free. An empty string counts as no text.
bool SdlGet(std::string* utf8) {
  if (!ktwin32::StartVideo() || !SDL_HasClipboardText()) return false;
  char* t = SDL_GetClipboardText();
  if (!t) return false;
  *utf8 = t;
  SDL_free(t);
  return !utf8->empty();
}

const ktwin32::ClipboardBackend g_sdlBackend = {SdlSet, SdlGet};

struct Clip {
  const ktwin32::ClipboardBackend* backend = &g_sdlBackend;
  bool open = false;
  HGLOBAL given = nullptr;  // GetClipboardData's block, freed on close
};
Clip g_clip;  // plain data: usable before and after main

// Only its address matters: it serves as the non-null context handle.
char g_imcTag;

}  // namespace

void ktwin32::SetClipboardBackend(const ClipboardBackend* backend) {
  g_clip.backend = backend ? backend : &g_sdlBackend;
}

// The flags change nothing: every block is zeroed and stays where it was allocated.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  if (bytes > SIZE_MAX / 2) return nullptr;  // the header and the spare zero must not wrap
  Block* b = static_cast<Block*>(std::malloc(sizeof(Block) + bytes + 1));
  if (!b) return nullptr;
  b->size = bytes;
  std::memset(b + 1, 0, bytes + 1);  // one spare zero: text blocks always end
  return reinterpret_cast<HGLOBAL>(b);
}

LPVOID GlobalLock(HGLOBAL block) { return Bytes(block); }
BOOL GlobalUnlock(HGLOBAL block) { return TRUE; }
HGLOBAL GlobalFree(HGLOBAL block) {
  std::free(block);
  return nullptr;
}
// The size asked for, without the header or the spare zero.
size_t GlobalSize(HGLOBAL block) { return block ? reinterpret_cast<Block*>(block)->size : 0; }

BOOL OpenClipboard(HWND owner) {
  ktwin32::CheckMainThread("OpenClipboard");
  if (g_clip.open) return FALSE;
  g_clip.open = true;
  return TRUE;
}

BOOL CloseClipboard() {
  ktwin32::CheckMainThread("CloseClipboard");
  if (!g_clip.open) return FALSE;
  // GlobalFree returns null, so this frees the lent block and clears the pointer in one step; a
  // null block is fine.
  g_clip.given = GlobalFree(g_clip.given);
  g_clip.open = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  ktwin32::CheckMainThread("EmptyClipboard");
  if (!g_clip.open) return FALSE;
  g_clip.backend->set(std::string());
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE block) {
  ktwin32::CheckMainThread("SetClipboardData");
  HGLOBAL h = static_cast<HGLOBAL>(block);
  if (!g_clip.open || format != CF_TEXT || !h) return nullptr;
  const char* text = reinterpret_cast<const char*>(Bytes(h));
  // Bounded by the block's size, so text that fills the block without a zero is still read
  // correctly.
  const size_t n = strnlen(text, GlobalSize(h));
  // On failure the block has not been freed, so the caller still owns it. After success the
  // returned handle only signals that it worked and must not be used to reach the bytes.
  if (!g_clip.backend->set(ktwin32::Cp950ToUtf8(text, n))) return nullptr;
  GlobalFree(h);  // the clipboard owns it now
  return block;
}

HANDLE GetClipboardData(UINT format) {
  ktwin32::CheckMainThread("GetClipboardData");
  if (!g_clip.open || format != CF_TEXT) return nullptr;
  std::string utf8;
  if (!g_clip.backend->get(&utf8) || utf8.empty()) return nullptr;
  const std::string big5 = ktwin32::Utf8ToCp950(utf8);
  // A second call while the clipboard is open invalidates the block from the first.
  GlobalFree(g_clip.given);
  // The terminator is part of the size: "abc" gives a block whose GlobalSize is 4.
  g_clip.given = GlobalAlloc(GMEM_MOVEABLE, big5.size() + 1);
  if (!g_clip.given) return nullptr;
  std::memcpy(Bytes(g_clip.given), big5.c_str(), big5.size() + 1);
  return g_clip.given;
}

// Needs no open clipboard. It fetches the whole text just to learn whether there is any.
BOOL IsClipboardFormatAvailable(UINT format) {
  ktwin32::CheckMainThread("IsClipboardFormatAvailable");
  std::string utf8;
  return format == CF_TEXT && g_clip.backend->get(&utf8) && !utf8.empty();
}

namespace {
const ktwin32::ImeBackend* g_ime = nullptr;  // NULL: SDL
}  // namespace

void ktwin32::SetImeBackend(const ImeBackend* backend) { g_ime = backend; }

HIMC ImmGetContext(HWND window) {
  ktwin32::CheckMainThread("ImmGetContext");
  // With a backend installed, neither the window nor SDL video is consulted.
  if (g_ime) return g_ime->context() ? reinterpret_cast<HIMC>(&g_imcTag) : nullptr;
  if (!ktwin32::VideoRunning() || !ktwin32::FindWindowInfo(window)) return nullptr;
  return reinterpret_cast<HIMC>(&g_imcTag);
}

BOOL ImmReleaseContext(HWND window, HIMC context) { return TRUE; }

BOOL ImmGetOpenStatus(HIMC context) {
  ktwin32::CheckMainThread("ImmGetOpenStatus");
  if (g_ime) return context && g_ime->open() ? TRUE : FALSE;
  return context && ktwin32::VideoRunning() && SDL_IsTextInputActive() ? TRUE : FALSE;
}

// ImeBackend has no entry for switching, so this acts on SDL even when one is installed.
BOOL ImmSetOpenStatus(HIMC context, BOOL open) {
  ktwin32::CheckMainThread("ImmSetOpenStatus");
  if (!context || !ktwin32::VideoRunning()) return FALSE;
  if (open) SDL_StartTextInput(); else SDL_StopTextInput();
  return TRUE;
}

BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form) {
  ktwin32::CheckMainThread("ImmSetCompositionWindow");
  if (g_ime) {
    if (!context || !form) return FALSE;
    if (form->dwStyle & CFS_POINT) g_ime->point(form->ptCurrentPos.x, form->ptCurrentPos.y);
    return TRUE;
  }
  if (!context || !form || !ktwin32::VideoRunning()) return FALSE;
  // Other styles are accepted and move nothing.
  if (form->dwStyle & CFS_POINT) {
    SDL_Rect r = {form->ptCurrentPos.x, form->ptCurrentPos.y, 1, 16};
    SDL_SetTextInputRect(&r);
  }
  return TRUE;
}
