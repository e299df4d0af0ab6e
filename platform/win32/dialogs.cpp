/*
 * Shows message boxes and opens URLs through SDL, unless a hook has been set to take the call's
 * place. Text is converted from code page 950 to UTF-8 for the SDL box only; stderr and the hook
 * get the bytes as passed.
 */
#include "platform/win32/dialogs.h"

#include <SDL.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/win32/codepage.h"
#include "platform/win32/layer.h"

namespace {
ktwin32::MessageBoxHook g_boxHook = nullptr;
ktwin32::OpenUrlHook g_urlHook = nullptr;
}  // namespace

void ktwin32::SetMessageBoxHook(MessageBoxHook hook) { g_boxHook = hook; }
void ktwin32::SetOpenUrlHook(OpenUrlHook hook) { g_urlHook = hook; }

INT MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  ktwin32::CheckMainThread("MessageBoxA");
  const char* t = text ? text : "";
  const char* c = caption ? caption : "";
  std::fprintf(stderr, "%s: %s\n", c, t);
  if (g_boxHook) {
    g_boxHook(t, c, type);
    return IDOK;
  }
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  // The icon choice is the second hex digit of `type`, so the button bits are masked off before
  // comparing.
  if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
  if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
  SDL_ShowSimpleMessageBox(flags, ktwin32::Cp950ToUtf8(c, strlen(c)).c_str(),
                           ktwin32::Cp950ToUtf8(t, strlen(t)).c_str(), nullptr);
  return IDOK;
}

HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, INT showCommand) {
  // ShellExecute reports success with a value above 32, hence 31 here and 42 below.
  const HINSTANCE failed = reinterpret_cast<HINSTANCE>(31);
  if (!file || !*file || (operation && strcasecmp(operation, "open") != 0)) return failed;
  const bool ok = g_urlHook ? g_urlHook(file) : SDL_OpenURL(file) == 0;
  return ok ? reinterpret_cast<HINSTANCE>(42) : failed;
}
