// The facade's operations that need the render device: the main window with the device's depth
// and stencil configuration, installing the device and its fonts, and screen-space drawing.
// They live in the render layer because the facade object itself sits in core, below it.
#include <algorithm>
#include <climits>
#include <cstdarg>

#include "core/KTSTR.h"
#include "core/ktIFace.h"
#include "core/ktMath.h"
#include "render/ktFontFile.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"

namespace {

// 新細明體 in Big5: the face of the start-up font.
const char kDefaultFace[] = "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9";

// Shutdown's device step: the current device releases what it holds and is deleted.
void ReleaseRenderDevice() {
  ktRDevBase* device = g_RDevice.device;
  g_RDevice.device = nullptr;
  if (!device) return;
  device->Release();
  delete device;
}

// g_TextBuffer, already formatted, at (x, y) in font 0 of the current device.
void DrawBuffer(int x, int y) {
  if (ktRDevBase* device = g_RDevice.device) device->DrawText(0, x, y, g_TextBuffer);
}

}  // namespace

bool ktIFace::Create(const char* title, int width, int height, int bpp, bool fullscreen,
                     int depthBits, int stencilBits) {
  // 24 stays the default: the device then picks a 24-bit depth format on its own.
  if (depthBits == 16) g_RDevice.depthBits = 16;
  g_RDevice.stencilBits = stencilBits;
  return app.Create(title, width, height, bpp, fullscreen, depthBits, stencilBits);
}

bool ktIFace::InitRender(ktRDevBase* device) {
  // A second device would leave the first one installed nowhere: it goes the shutdown way.
  if (g_RDevice.device && g_RDevice.device != device) ReleaseRenderDevice();
  g_RDevice.device = device;
  if (device) g_ReleaseRenderHook = ReleaseRenderDevice;
  // Current even when Init fails: every later call goes to a device that does nothing.
  if (!device || !device->Init(app.window)) {
    Log(kLogRed, "Init Render Driver failed!");
    return false;
  }
  if (ktFontBase* font = device->CreateFont(12, kDefaultFace, 0)) device->AddFont(font);
  return true;
}

int ktIFace::InitFont(const char* name, const char* packName) {
  ktRDevBase* device = g_RDevice.device;
  ktFontFile* font = new ktFontFile;
  font->device = device;
  if (!device || !font->Load(name, packName)) {
    delete font;
    Log(kLogRed, "Init Font %s failed!", name ? name : "");
    return -1;
  }
  return device->AddFont(font);
}

int ktIFace::CreateFont(const char* face, int size, int flags) {
  ktRDevBase* device = g_RDevice.device;
  if (!device) return -1;
  ktFontBase* font = device->CreateFont(size, face, flags);
  return font ? device->AddFont(font) : -1;
}

int ktIFace::GetCharHeight(int font) {
  ktRDevBase* device = g_RDevice.device;
  ktFontBase* f = device && font >= 0 ? device->GetFont(font) : nullptr;
  return f ? int(f->GetDBCSAdvance()) : 16;
}

void ktIFace::Begin2D() {
  ktRDevBase* device = g_RDevice.device;
  if (!device) return;
  // A client area one pixel wide (or none) would make a projection over zero units.
  device->SetOrtho2D(float(std::max(app.width - 1, 1)), float(std::max(app.height - 1, 1)), 0, 1);
  device->SetDepthTest(false);
  device->SetBlend(kBlendSrcAlpha, kBlendInvSrcAlpha);
  device->EnableLighting(false);
  device->SetCull(kCullNone);
}

void ktIFace::DrawTextf(const float pos[2], const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
  DrawBuffer(TruncateToInt(pos[0]), TruncateToInt(pos[1]));
}

void ktIFace::DrawTextXY(int x, int y, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
  DrawBuffer(x, y);
}
