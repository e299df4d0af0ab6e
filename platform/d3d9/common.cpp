// Small things every file of the layer uses: the GL-thread check, diagnostics, matrices,
// colours.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/device.h"
#include "platform/win32/layer.h"

namespace ktd3d9 {

void CheckGLThread(const char* call) { ktwin32::CheckMainThread(call); }

HRESULT HandOutDevice(Device* device, IDirect3DDevice9** out) {
  // On a null argument the call fails before `*out` is written, so the caller's pointer keeps its
  // old value.
  if (!out || !device) return D3DERR_INVALIDCALL;
  HandOut(out, device);
  return D3D_OK;
}

// Takes a printf format without a trailing newline, which is added here.
void Warn(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::fprintf(stderr, "d3d9: ");
  std::vfprintf(stderr, fmt, ap);
  std::fprintf(stderr, "\n");
  va_end(ap);
}

// Reorders the packed 0xAARRGGBB into r, g, b, a: 0x80FF0000 gives (1, 0, 0, 0.502).
void ColorToFloats(D3DCOLOR c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

D3DMATRIX Identity() {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

void MatMul(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
  // The product is built in a local, so `out` may point at `a` or `b`.
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  *out = r;
}

bool MatInverse(const D3DMATRIX& mat, D3DMATRIX* out) {
  // Gauss-Jordan in double precision.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = mat.m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    int p = c;
    // The largest remaining entry becomes the pivot, which avoids dividing by a zero or tiny
    // diagonal.
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (std::fabs(a[p][c]) < 1e-30) {
      *out = Identity();
      return false;
    }
    if (p != c)
      for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
    double inv = 1.0 / a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] *= inv;
    for (int r = 0; r < 4; ++r)
      if (r != c && a[r][c] != 0.0) {
        // Saved first, because the loop zeroes `a[r][c]` on its way along the row.
        double f = a[r][c];
        for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
      }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = (float)a[i][j + 4];
  return true;
}

// Registration is paired with the destructor's Forget, so a non-null device must outlive this
// object.
Tracked::Tracked(Device* d, D3DPOOL p, bool imp) : device(d), pool(p), implicit(imp) {
  if (device) device->Remember(this);
}

Tracked::~Tracked() {
  if (device) device->Forget(this);
}

}  // namespace ktd3d9
