// DXRDev: the shared quad and immediate drawing, mesh buffers and stencil shadows. Every draw is
// a user-pointer draw from static memory: nothing is allocated or locked per draw.
#include <cstring>

#include "core/ktLog.h"
#include "render/DXRDev.h"
#include "render/mesh/ktMeshBase.h"

namespace {

// No texture-size bits are set, so the eight coordinate sets have two floats each: 12 bytes of
// position, 4 of colour and 8 * 8 of coordinates make the 80 bytes asserted below.
const DWORD kQuadFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX8;  // 0x842
const UINT kQuadStride = sizeof(DXQuadVertex);
static_assert(sizeof(DXQuadVertex) == 80, "the quad vertex is 80 bytes");

// Matches the eight coordinate sets of a quad vertex; SetQuadUV would write past uv[] without it.
bool ValidStage(int stage) { return stage >= 0 && stage < 8; }

// A stride of zero or less means tightly packed positions: three floats, 12 bytes.
UINT Stride(int stride) { return stride > 0 ? UINT(stride) : 12; }

}  // namespace

void DXRDev::SetQuadColors(const uint32_t colours[4]) {
  for (int i = 0; i < 4; ++i) quad[i].colour = colours[i];
}

void DXRDev::SetQuadColor(uint32_t colour) {
  for (DXQuadVertex& v : quad) v.colour = colour;
}

// Corner order is (0,0), (1,0), (1,1), (0,1), the same walk round the edge as the corners in
// DrawRect, so the texture covers the rectangle once.
void DXRDev::ResetQuadUV(int stage) {
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  SetQuadUV(uv, stage);
}

// The rectangle is two opposite corners: {0, 0, 0.5, 0.25} gives (0,0), (0.5,0), (0.5,0.25),
// (0,0.25).
void DXRDev::SetQuadUVRect(const float r[4], int stage) {
  const float uv[8] = {r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3]};
  SetQuadUV(uv, stage);
}

// The coordinates stay in the shared quad until this stage is written again, so later draws reuse
// them.
void DXRDev::SetQuadUV(const float uv[8], int stage) {
  if (!ValidStage(stage)) return;
  for (int i = 0; i < 4; ++i) {
    quad[i].uv[stage][0] = uv[2 * i];
    quad[i].uv[stage][1] = uv[2 * i + 1];
  }
}

// Draws the quad as it stands: positions, colours and coordinates must be written first.
// User-pointer draws leave stream 0 and the index buffer unset on the device, so code that draws
// from buffers must bind them again afterwards.
void DXRDev::DrawQuadFan() {
  if (!device) return;
  device->SetFVF(kQuadFVF);
  device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLEFAN, 0, 4, 2, quadIndices, D3DFMT_INDEX16, quad,
                                 kQuadStride);
}

// Replaces positions only; colours and coordinates come from earlier SetQuadColor and SetQuadUV
// calls.
void DXRDev::DrawRect(const float r[4]) {
  const float corners[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
  for (int i = 0; i < 4; ++i) {
    quad[i].x = corners[i][0];
    quad[i].y = corners[i][1];
    quad[i].z = 0;
  }
  DrawQuadFan();
}

void DXRDev::DrawQuad(const KTVEC3 p[4], uint32_t colour) {
  for (int i = 0; i < 4; ++i) {
    quad[i].x = p[i].x, quad[i].y = p[i].y, quad[i].z = p[i].z;
    quad[i].colour = colour;  // stays for later draws
  }
  DrawQuadFan();
}

// Like DrawQuad, this leaves its colours in the shared quad.
void DXRDev::DrawQuadColors(const KTVEC3 p[4], const uint32_t colours[4]) {
  for (int i = 0; i < 4; ++i) {
    quad[i].x = p[i].x, quad[i].y = p[i].y, quad[i].z = p[i].z;
    quad[i].colour = colours[i];
  }
  DrawQuadFan();
}

// Overwrites the first three corners of the shared quad, even without a device; colours and
// coordinates are the ones already there.
void DXRDev::DrawTriangle(const KTVEC3 p[3]) {
  for (int i = 0; i < 3; ++i) quad[i].x = p[i].x, quad[i].y = p[i].y, quad[i].z = p[i].z;
  if (!device) return;
  device->SetFVF(kQuadFVF);
  device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, triangleIndices, D3DFMT_INDEX16,
                                 quad, kQuadStride);
}

// Each segment is its own draw through the first two quad corners, so 4 points cost 3 draws. The
// colours already in those corners apply to every segment afresh and do not run along the whole
// line.
void DXRDev::DrawLine(const float* points, int count, int stride, float width) {
  if (!device || !points || count < 2) return;
  const char* base = reinterpret_cast<const char*>(points);
  UINT step = Stride(stride);
  device->SetFVF(kQuadFVF);
  for (int i = 0; i + 1 < count; ++i) {
    const float* a = reinterpret_cast<const float*>(base + size_t(i) * step);
    const float* b = reinterpret_cast<const float*>(base + size_t(i + 1) * step);
    quad[0].x = a[0], quad[0].y = a[1], quad[0].z = a[2];
    quad[1].x = b[0], quad[1].y = b[1], quad[1].z = b[2];
    device->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 2, 1, quadIndices, D3DFMT_INDEX16, quad,
                                   kQuadStride);
  }
}

// Two vertices make a line: 5 vertices draw 2 lines and the last one is ignored.
void DXRDev::DrawLineList(const void* vertices, int count, int stride) {
  if (!device || !vertices || count / 2 < 1) return;
  device->SetFVF(D3DFVF_XYZ);
  device->DrawPrimitiveUP(D3DPT_LINELIST, UINT(count / 2), vertices, Stride(stride));
}

// Neighbouring vertices share a point, so 5 vertices draw 4 lines. The format names a position
// only; the stride steps over whatever else a vertex holds.
void DXRDev::DrawLineStrip(const void* vertices, int count, int stride) {
  if (!device || !vertices || count < 2) return;
  device->SetFVF(D3DFVF_XYZ);
  device->DrawPrimitiveUP(D3DPT_LINESTRIP, UINT(count - 1), vertices, Stride(stride));
}

void DXRDev::DrawPoints(const void* vertices, int count, int stride, float size) {
  if (!device) return;
  // Sizes above 1 draw as scaled sprites, others as plain points.
  DWORD sprites = size > 1.0f ? TRUE : FALSE;
  SetRS(D3DRS_POINTSPRITEENABLE, sprites);
  SetRS(D3DRS_POINTSCALEENABLE, sprites);
  // The size goes to the device too: without it, scaled points would take the default size.
  DWORD bits;
  // Render states are DWORDs, so the float travels as its bit pattern: 1.0f is sent as 0x3F800000,
  // not as 1.
  memcpy(&bits, &size, sizeof(bits));
  SetRS(D3DRS_POINTSIZE, bits);
  // Tested after the states are set: a call with no vertices still changes the point size and
  // sprite states.
  if (!vertices || count < 1) return;
  device->SetFVF(D3DFVF_XYZ);
  device->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(count), vertices, Stride(stride));
}

void DXRDev::DrawMeshBuffer(ktMeshBase* mesh) {
  if (!device || !mesh) return;
  // A mesh in device buffers keeps no arrays: it draws from its buffers.
  if (mesh->state & kMeshDeviceBuffers) {
    mesh->Draw();
    return;
  }
  // The count comes from the indices, not the vertices; too few indices for one primitive must not
  // reach the device as an empty draw.
  uint32_t count = PrimitiveCount(mesh->primitiveType, mesh->indexCount);
  if (!count || !mesh->vertices.data || !mesh->indices.data) return;
  // The engine keeps bits of its own in fvf, which have no place in a Direct3D vertex format.
  device->SetFVF(mesh->fvf & ~uint32_t(kMeshEngineBits));
  if (FAILED(device->DrawIndexedPrimitiveUP(
          D3DPRIMITIVETYPE(mesh->primitiveType), 0, mesh->vertexCount, count, mesh->indices.data,
          mesh->indexSize == 4 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, mesh->vertices.data, mesh->stride)))
    Log(255, "DXRDev.DrawMeshBuffer: the device refused the draw (an index past %u vertices?)",
        mesh->vertexCount);
}

// --- Stencil shadow volumes ---

void DXRDev::BeginShadowVolume() {
  // The volume is tested against the depth already drawn but writes none, so the scene's depth
  // stays valid for the next volume.
  SetRS(D3DRS_ZENABLE, TRUE);
  SetRS(D3DRS_ZWRITEENABLE, FALSE);
  SetRS(D3DRS_STENCILENABLE, TRUE);
  SetRS(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  // Only the stencil buffer is to change; the volume itself must stay invisible.
  SetRS(D3DRS_COLORWRITEENABLE, 0);
  SetRS(D3DRS_STENCILREF, 1);
  SetRS(D3DRS_STENCILMASK, 0xFFFFFFFF);
  SetRS(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
  // The stencil test lets everything through, so the depth test alone decides which pixels are
  // counted.
  SetRS(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  SetRS(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
  // With two-sided stencil one draw adds for one facing and subtracts for the other. Culling must
  // be off, or one of the two would never arrive.
  if (g_D3DCaps.StencilCaps & D3DSTENCILCAPS_TWOSIDED) {
    SetRS(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    SetRS(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    SetRS(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_DECR);
    SetRS(D3DRS_CULLMODE, D3DCULL_NONE);
  }
}

void DXRDev::DrawShadowVolume(ktMeshBase* mesh) {
  if (g_D3DCaps.StencilCaps & D3DSTENCILCAPS_TWOSIDED) {
    DrawMeshBuffer(mesh);
    return;
  }
  // Without two-sided stencil the volume is drawn twice with opposite culling, the first draw
  // adding and the second subtracting. Culling and operation must change together between the
  // draws.
  SetRS(D3DRS_CULLMODE, D3DCULL_CW);
  SetRS(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
  DrawMeshBuffer(mesh);
  SetRS(D3DRS_CULLMODE, D3DCULL_CCW);
  SetRS(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
  DrawMeshBuffer(mesh);
}

// Sets fixed values, not the states in force before BeginShadowVolume; a caller that had others
// must set them again.
void DXRDev::EndShadowVolume() {
  SetRS(D3DRS_COLORWRITEENABLE, 0xFFFFFFFF);
  SetRS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  SetRS(D3DRS_CULLMODE, D3DCULL_CW);
  SetRS(D3DRS_ZWRITEENABLE, TRUE);
  SetRS(D3DRS_STENCILENABLE, FALSE);
  SetRS(D3DRS_ALPHABLENDENABLE, FALSE);
  if (g_D3DCaps.StencilCaps & D3DSTENCILCAPS_TWOSIDED) SetRS(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
}

void DXRDev::DrawShadow() {
  if (!device) return;
  // Depth is ignored because the quad is laid over the finished picture; the stencil count picks
  // the pixels.
  SetRS(D3DRS_ZENABLE, FALSE);
  SetRS(D3DRS_STENCILENABLE, TRUE);
  SetRS(D3DRS_FOGENABLE, FALSE);
  SetRS(D3DRS_ALPHABLENDENABLE, TRUE);
  SetRS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  SetRS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  SetColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  SetAlphaOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  SetRS(D3DRS_STENCILREF, 1);
  // Direct3D compares reference with stencil value, so the test is 1 <= count: a count of 0 stays
  // as it is, 1 or more is shaded.
  SetRS(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
  SetRS(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  SetRS(D3DRS_CULLMODE, D3DCULL_NONE);
  if (shadowQuad) {
    // Vertices are already in screen space, so no matrix applies. Four floats and a colour make
    // the 20-byte stride given below.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetStreamSource(0, shadowQuad, 0, 20);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  }
  // Depth testing, stencil and blending are switched back here; the other states stay as the draw
  // set them.
  SetRS(D3DRS_ZENABLE, TRUE);
  SetRS(D3DRS_STENCILENABLE, FALSE);
  SetRS(D3DRS_ALPHABLENDENABLE, FALSE);
}
