// Test hooks of the d3d9 layer: for tests only, never for engine code. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace ktd3d9 {

// The pixels of any colour surface (texture level, cube face, target, back buffer) as 32-bit
// 0xAARRGGBB values, row 0 = the top row, width x height of them; channels the format lacks read
// as the sampler would (1). Float formats are clamped to 0..1 and rounded to bytes. Empty for
// depth-stencil surfaces and NULL.
std::vector<uint32_t> ReadSurface(IDirect3DSurface9* surface);
// The raw float values (r,g,b,a per pixel, top row first) of a colour surface, unclamped.
std::vector<float> ReadSurfaceFloat(IDirect3DSurface9* surface);

// CreateDevice: attempts are counted from 0 from the moment this is called; each attempt whose
// number has its bit set in `mask` fails with D3DERR_NOTAVAILABLE. 0 ends the failing.
void FailCreateDeviceAttempts(uint32_t mask);
// Clears D3DDEVCAPS_HWTRANSFORMANDLIGHT from the reported capabilities (until called false).
void ClearHardwareTnL(bool clear);
// The next `count` Presents of the device return D3DERR_DEVICELOST and lose the device: Present
// keeps failing and TestCooperativeLevel reports DEVICENOTRESET until a Reset succeeds.
void FailPresents(IDirect3DDevice9* device, int count);
// Forces TestCooperativeLevel's result (D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET); D3D_OK ends
// the forcing.
void SetCooperativeLevelResult(IDirect3DDevice9* device, HRESULT result);
// The next `count` Resets fail with D3DERR_INVALIDCALL (leaving the device not reset).
void FailResets(IDirect3DDevice9* device, int count);
// Live DEFAULT-pool objects of the device: textures, surfaces, buffers and additional swap chains
// (the implicit back buffer and auto depth-stencil do not count).
int LiveDefaultPoolObjects(IDirect3DDevice9* device);
// Turns on a glGetError check after every call that touches GL (off by default: it costs).
void CheckGLErrors(IDirect3DDevice9* device, bool on);
// GL errors seen by those checks since the last call.
int TakeGLErrors(IDirect3DDevice9* device);
// Number of surface images read back from GL so far (locks, test read-backs).
int Readbacks(IDirect3DDevice9* device);
// Turns the specialisation of pixel programs on their constants on or off for every device
// (on by default, unless KT_D3D9_SPECIALISE=0); while off, every program draws with its uniforms.
void SetSpecialisation(bool on);
// Number of GL programs built so far (fixed-function variants and shader programs).
int ProgramsBuilt(IDirect3DDevice9* device);
// Number of GL programs the device holds now.
int LivePrograms(IDirect3DDevice9* device);
// Turns the batching of consecutive draws that differ only in stage 0's texture on or off (on
// unless KT_D3D9_BATCH=0), drawing what is held first.
void SetBatching(IDirect3DDevice9* device, bool on);
// Draw calls given to GL so far (a batch of several draws counts once), held draws drawn first.
int GLDraws(IDirect3DDevice9* device);
// Seconds the device's Present has spent holding frames to the display's refresh so far.
double PresentWaitSeconds(IDirect3DDevice9* device);
// Turns the skipping of frames that repeat the frame before on or off (on unless
// KT_D3D9_SKIP=0), executing what is recorded first; the next Present executes and copies.
void SetFrameSkipping(IDirect3DDevice9* device, bool on);
// Frames Present found equal to the frame before and did not execute, so far.
int SkippedFrames(IDirect3DDevice9* device);
// Frames executed clipped to where they differ from the frame before, so far.
int ClippedFrames(IDirect3DDevice9* device);
// Frames whose last run of draws into one target (their picture, after the passes that made its
// inputs) drew what the frame before's did and was not executed, so far.
int SkippedTails(IDirect3DDevice9* device);
// Draws of a frame's last run into one target not executed because later opaque rectangles of the
// run cover them, so far.
int HiddenDraws(IDirect3DDevice9* device);
// Copies of the back buffer to the window so far (Presents to a visible window that showed
// something new or found the window's pixels lost).
int WindowCopies(IDirect3DDevice9* device);

}  // namespace ktd3d9
