// The test hooks (testhooks.h): the library kt_d3d9_testhooks, which tests link and the shipped
// programs do not.
#include <cmath>
#include <cstring>

#include "platform/d3d9/resources.h"
#include "platform/d3d9/testhooks.h"

namespace ktd3d9 {

namespace {
// Lets tests reach into a device and its surfaces: the functions arm failure switches, read
// counters and turn surface pixels into numbers. They cast the public interface pointers straight
// to the layer's own classes, so a pointer made by another Direct3D implementation must not be
// passed in. ReadSurface is built on ReadSurfaceFloat, which takes the raw bytes from memory or GL
// and decodes them by format. Hooks that depend on recorded draws call MakeCurrent before they
// touch their field, so that held work is carried out first.
Device* Dev(IDirect3DDevice9* d) { return static_cast<Device*>(d); }

// Half float to float.
float Half(uint16_t h) {
  int s = h >> 15, e = (h >> 10) & 31, m = h & 1023;
  // Exponent 0 marks zero and the subnormals, m * 2^-24. Otherwise the hidden bit adds 1024, and
  // the 25 is the exponent bias of 15 plus the ten mantissa bits. 0x3C00 has e = 15 and m = 0,
  // which gives 1024 * 2^-10 = 1.
  float v = e == 0 ? std::ldexp((float)m, -24) : e == 31 ? INFINITY : std::ldexp((float)(m + 1024), e - 25);
  return s ? -v : v;
}
}  // namespace

std::vector<float> ReadSurfaceFloat(IDirect3DSurface9* surface) {
  Surface* s = static_cast<Surface*>(surface);
  std::vector<float> out;
  // A surface kept in memory needs nothing else, but one that lives in GL needs both its GL name
  // and its device to be read. Callers see an empty vector when either is gone.
  if (!s || s->fmt->depth || (!s->InMemory() && (!s->name || !s->device))) return out;
  const FormatInfo* f = s->fmt;
  const size_t n = (size_t)s->width * s->height;
  std::vector<uint8_t> raw(n * f->bytes);
  RECT r = {0, 0, (LONG)s->width, (LONG)s->height};
  if (s->InMemory()) {
    // The loop below steps through raw with no gap between rows, so this copy relies on the
    // surface's memory being packed at width * bytes a row.
    raw = s->memory;
  } else if (s->samples != D3DMULTISAMPLE_NONE) {
    // Resolve through a plain target of the same size.
    Surface tmp(s->device, f->format, s->width, s->height, D3DUSAGE_RENDERTARGET, D3DMULTISAMPLE_NONE, true);
    s->device->StretchRect(s, nullptr, &tmp, nullptr, D3DTEXF_NONE);
    tmp.Download(r, raw.data(), (int)(s->width * f->bytes));
  } else {
    s->Download(r, raw.data(), (int)(s->width * f->bytes));
  }
  out.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &raw[i * f->bytes];
    float c[4] = {0, 0, 0, 1};  // r g b a
    // The second byte is read only when the format has one. With a one-byte format, p[1] of the
    // last pixel would lie past the end of raw.
    uint16_t w16 = (uint16_t)(p[0] | (f->bytes > 1 ? p[1] << 8 : 0));
    switch (f->format) {
      case D3DFMT_R8G8B8: c[0] = p[2] / 255.f; c[1] = p[1] / 255.f; c[2] = p[0] / 255.f; break;
      case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8:
        c[0] = p[2] / 255.f; c[1] = p[1] / 255.f; c[2] = p[0] / 255.f; c[3] = p[3] / 255.f; break;
      case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8:
        c[0] = p[0] / 255.f; c[1] = p[1] / 255.f; c[2] = p[2] / 255.f; c[3] = p[3] / 255.f; break;
      case D3DFMT_R5G6B5:
        c[0] = ((w16 >> 11) & 31) / 31.f; c[1] = ((w16 >> 5) & 63) / 63.f; c[2] = (w16 & 31) / 31.f; break;
      case D3DFMT_A1R5G5B5: case D3DFMT_X1R5G5B5:
        c[0] = ((w16 >> 10) & 31) / 31.f; c[1] = ((w16 >> 5) & 31) / 31.f; c[2] = (w16 & 31) / 31.f;
        c[3] = (float)(w16 >> 15); break;
      case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
        c[0] = ((w16 >> 8) & 15) / 15.f; c[1] = ((w16 >> 4) & 15) / 15.f; c[2] = (w16 & 15) / 15.f;
        c[3] = (w16 >> 12) / 15.f; break;
      case D3DFMT_L8: c[0] = c[1] = c[2] = p[0] / 255.f; break;
      case D3DFMT_A8: c[0] = c[1] = c[2] = 0; c[3] = p[0] / 255.f; break;
      case D3DFMT_A8L8: c[0] = c[1] = c[2] = p[0] / 255.f; c[3] = p[1] / 255.f; break;
      case D3DFMT_R16F: c[0] = Half(w16); c[1] = c[2] = 1; break;
      case D3DFMT_G16R16F: {
        uint16_t h[2];
        // Copied instead of cast, because a byte pointer promises no alignment for wider types.
        std::memcpy(h, p, 4);
        c[0] = Half(h[0]); c[1] = Half(h[1]); c[2] = 1; break;
      }
      case D3DFMT_A16B16G16R16F: {
        uint16_t h[4];
        std::memcpy(h, p, 8);
        for (int k = 0; k < 4; ++k) c[k] = Half(h[k]);
        break;
      }
      case D3DFMT_R32F: std::memcpy(&c[0], p, 4); c[1] = c[2] = 1; break;
      case D3DFMT_G32R32F: std::memcpy(c, p, 8); c[2] = 1; break;
      case D3DFMT_A32B32G32R32F: std::memcpy(c, p, 16); break;
      default: break;
    }
    // X8, X1 and X4 formats put their filler bits into c[3] above, and this sets their alpha back
    // to 1.
    if (!f->hasAlpha) c[3] = 1;
    std::memcpy(&out[i * 4], c, 16);
  }
  return out;
}

std::vector<uint32_t> ReadSurface(IDirect3DSurface9* surface) {
  std::vector<float> f = ReadSurfaceFloat(surface);
  std::vector<uint32_t> out(f.size() / 4);
  // Halves round up here: 0.5 becomes 127.5 and then 128.
  auto b = [](float v) { return (uint32_t)std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f); };
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = b(f[i * 4 + 3]) << 24 | b(f[i * 4]) << 16 | b(f[i * 4 + 1]) << 8 | b(f[i * 4 + 2]);
  return out;
}

void FailCreateDeviceAttempts(uint32_t mask) {
  // The counter goes back to 0 together with the new mask, so the bits count from this call: mask
  // 5 (binary 101) fails attempts 0 and 2 and lets attempt 1 through.
  g_failCreateMask = mask;
  g_createAttempt = 0;
}
void ClearHardwareTnL(bool clear) { g_clearTnL = clear; }

void SetSpecialisation(bool on) { g_specialise.store(on ? 1 : 0); }

void FailPresents(IDirect3DDevice9* d, int count) { Dev(d)->failPresents = count; }

void SetCooperativeLevelResult(IDirect3DDevice9* d, HRESULT result) {
  Dev(d)->forcedCoop = result != D3D_OK;
  Dev(d)->forcedCoopResult = result;
}

void FailResets(IDirect3DDevice9* d, int count) { Dev(d)->failResets = count; }

int LiveDefaultPoolObjects(IDirect3DDevice9* d) {
  int n = 0;
  for (Tracked* t : Dev(d)->tracked) n += t->pool == D3DPOOL_DEFAULT && !t->implicit;
  return n;
}

void CheckGLErrors(IDirect3DDevice9* d, bool on) {
  Dev(d)->checkErrors = on;
  // Errors raised before checking was turned on are drained, or the first check would count them.
  if (on) while (glGetError() != GL_NO_ERROR) {}
}

int TakeGLErrors(IDirect3DDevice9* d) {
  Device* dev = Dev(d);
  dev->MakeCurrent();  // recorded commands are executed and checked
  // Picks up whatever is still queued in GL before the count is taken and set to zero, so that no
  // error is left over for the next call.
  dev->Check("TakeGLErrors");
  int n = dev->glErrors;
  dev->glErrors = 0;
  return n;
}

int Readbacks(IDirect3DDevice9* d) { return Dev(d)->readbacks; }

int ProgramsBuilt(IDirect3DDevice9* d) {
  Dev(d)->MakeCurrent();  // recorded draws build theirs
  return Dev(d)->programsBuilt;
}
int LivePrograms(IDirect3DDevice9* d) {
  Dev(d)->MakeCurrent();
  return static_cast<int>(Dev(d)->programs.size());
}

void SetBatching(IDirect3DDevice9* d, bool on) {
  Dev(d)->MakeCurrent();
  Dev(d)->batching = on;
}
int GLDraws(IDirect3DDevice9* d) {
  Dev(d)->MakeCurrent();  // a held batch is drawn and counted
  return Dev(d)->glDraws;
}

double PresentWaitSeconds(IDirect3DDevice9* d) { return double(Dev(d)->pacer.waitedNs) * 1e-9; }

void SetFrameSkipping(IDirect3DDevice9* d, bool on) { Dev(d)->SetSkipping(on); }
int SkippedFrames(IDirect3DDevice9* d) { return Dev(d)->frames.skipped; }
int ClippedFrames(IDirect3DDevice9* d) { return Dev(d)->frames.clipped; }
int SkippedTails(IDirect3DDevice9* d) { return Dev(d)->frames.skippedTails; }
int HiddenDraws(IDirect3DDevice9* d) { return Dev(d)->frames.hiddenDraws; }
int WindowCopies(IDirect3DDevice9* d) { return Dev(d)->frames.copies; }

}  // namespace ktd3d9
