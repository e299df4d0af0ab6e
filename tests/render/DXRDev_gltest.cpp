// The Direct3D 9 device on a real GL context: creation with its fallback chain, the frame,
// device loss and reset, resizing, texture handles, render targets across resets, swap chains.
#include <pthread.h>

#include <thread>

#include "render/DXSwapChain.h"
#include "tests/render/DeviceFixture.h"
#include "tests/render/RenderLog.h"

namespace {

// Drives DXRDev against a working Direct3D 9 layer and checks the results through log texts,
// public fields and pixels read back. The Creation tests own only a window and build their devices
// themselves, after the ktd3d9 switches have said which CreateDevice attempts are to fail. The
// Frame tests start from the device of DeviceTest, inject a failed present or reset, and then
// follow the recovery through BeginScene. Order matters throughout: a fault has to be set before
// the call that should meet it, and a read-back comes after the frame that drew the picture.
const uint32_t kRed = 0xFFFF0000, kBlack = 0xFF000000;

// --- Creation: the device name records every attempt ---

class Creation : public ::testing::Test {
 protected:
  ktApp app;
  // Devices receive its address, not a copy: the wrong-adapter test sees Init write the corrected
  // adapter back into it. Tests change its fields before they construct a device.
  ktRDevice config;
  void SetUp() override { ASSERT_TRUE(app.Create("CreationTest", 32, 32, 32, false, 24, 8)); }
  void TearDown() override {
    // An ASSERT that fails returns from the test body at once and skips the resets written there.
    // The switches are not tied to a device, so without this a failed test would pass its faults
    // on to the next one.
    ktd3d9::FailCreateDeviceAttempts(0);
    ktd3d9::ClearHardwareTnL(false);
    app.Destroy();
  }
  // The adapter's description, with which the name ends.
  static std::string Renderer(DXRDev& dev) {
    // The zeroed struct makes the description an empty string when there is no d3d, and the
    // caller's check for an empty name then reports that.
    D3DADAPTER_IDENTIFIER9 id{};
    if (dev.d3d) dev.d3d->GetAdapterIdentifier(0, 0, &id);
    return id.Description;
  }
};

TEST_F(Creation, DeviceNameRecordsTheAttempts) {
  struct Case {
    const char* name;
    bool noHardwareTnL;
    // Bit i makes attempt i + 1 fail, counted over both depth formats: 0x1 stops only the first
    // attempt, 0xF the first four.
    uint32_t failMask;
    std::string prefix;
  } cases[] = {
      {"hardware T&L: the first attempt succeeds", false, 0, "DX9 (HAL_HW) "},
      {"no hardware T&L starts with the HAL software attempt", true, 0, "DX9 (HAL_SW) "},
      {"a failing HAL_HW then HAL_SW", false, 0x1, "DX9 (HAL_HW) (HAL_SW) "},
      {"all four fail: the depth-format retry", false, 0xF,
       "DX9 (HAL_HW) (HAL_SW) (SW) (REF) (HAL_HW) "},
  };
  for (const Case& c : cases) {
    // Both switches act on the attempts made inside Init, so they are set before it.
    ktd3d9::ClearHardwareTnL(c.noHardwareTnL);
    ktd3d9::FailCreateDeviceAttempts(c.failMask);
    RenderLog log;
    DXRDev dev(&config);
    ASSERT_TRUE(dev.Init(app.window)) << c.name;
    const std::string renderer = Renderer(dev);
    EXPECT_FALSE(renderer.empty());
    // Each attempt adds its tag whether it succeeds or not. With mask 0x1 HAL_HW is tried and
    // fails, HAL_SW succeeds, and the name carries both tags before the adapter's description.
    EXPECT_EQ(std::string(dev.GetDeviceName()), c.prefix + renderer) << c.name;
    EXPECT_EQ(std::string(dev.GetDriverName()), "DX9");
    auto texts = log.Texts();
    // Mask 0xF uses up the four D24S8 attempts. The fifth is HAL_HW again, now with D16, and it
    // succeeds because bit 4 is clear; this is why HAL_HW stands twice in the expected name.
    if (c.failMask == 0xF) {
      EXPECT_TRUE(RenderLog::Has(texts, "CreateDevice::D3DFMT_D24S8 failed...try D3DFMT_D16"));
      EXPECT_EQ(dev.presentParams.AutoDepthStencilFormat, D3DFMT_D16);
    } else {
      EXPECT_EQ(dev.presentParams.AutoDepthStencilFormat, D3DFMT_D24S8) << c.name;
    }
    ktd3d9::FailCreateDeviceAttempts(0);
    ktd3d9::ClearHardwareTnL(false);
    dev.Release();
  }
}

// The same two chains in the opposite order: a configured depth of 16 bits puts D16 first and
// leaves D24S8 as the retry.
TEST_F(Creation, DepthBits16TryD16FirstAndFallBackToD24S8) {
  config.depthBits = 16;
  {
    // The inner scope ends this device before the fault mask is set for the second one.
    DXRDev dev(&config);
    ASSERT_TRUE(dev.Init(app.window));
    EXPECT_EQ(dev.presentParams.AutoDepthStencilFormat, D3DFMT_D16);
    dev.Release();
  }
  // Fails the four D16 attempts, so that the first D24S8 attempt is the one that succeeds.
  ktd3d9::FailCreateDeviceAttempts(0xF);
  RenderLog log;
  DXRDev dev(&config);
  ASSERT_TRUE(dev.Init(app.window));
  EXPECT_TRUE(RenderLog::Has(log.Texts(), "CreateDevice::D3DFMT_D16 failed...try D3DFMT_D24S8"));
  EXPECT_EQ(dev.presentParams.AutoDepthStencilFormat, D3DFMT_D24S8);
  dev.Release();
}

TEST_F(Creation, BothChainsFailingLeaveASafeDeviceWithoutDirect3D) {
  // Eight bits cover four attempts for each of the two depth formats, so no attempt is left to
  // succeed.
  ktd3d9::FailCreateDeviceAttempts(0xFF);
  RenderLog log;
  DXRDev dev(&config);
  EXPECT_FALSE(dev.Init(app.window));
  EXPECT_TRUE(RenderLog::Has(log.Texts(), "D3D::CreateDevice() Failed!"));
  EXPECT_EQ(dev.device, nullptr);
  // From here the object is used with a null device. Calls with a result must give false or handle
  // 0; Resize and DrawRect return nothing, so the test only requires that they come back.
  EXPECT_FALSE(dev.BeginScene());
  EXPECT_FALSE(dev.Present());
  defTextureDesc d;
  uint32_t px = 0;
  InitTextureDesc(&d, 1, 1, 4, &px, kTex2D, 1, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED, 1, 0, 0);
  EXPECT_EQ(dev.CreateTexture(&d), 0);
  EXPECT_EQ(dev.CreateRenderTarget(8, 8, 0x48, 0, 0), 0);
  dev.Resize(100, 100);
  const float r[4] = {0, 0, 1, 1};
  dev.DrawRect(r);

  // No window at all: no device either, and the same safe object.
  ktd3d9::FailCreateDeviceAttempts(0);
  // The fault mask is cleared first, so this failure can come only from the missing window.
  DXRDev windowless(&config);
  EXPECT_FALSE(windowless.Init(nullptr));
  EXPECT_EQ(windowless.device, nullptr);
  EXPECT_FALSE(windowless.BeginScene());
}

TEST_F(Creation, MultisamplingIsCheckedAndLogged) {
  struct Case {
    const char* name;
    uint32_t type;
    std::string log;
    bool made;
  } cases[] = {
      {"four samples: offered, quality levels minus one", 4, "Use MultiSampleType(4) MaxQuality(1)", true},
      // Past what llvmpipe offers: logged, kept in the parameters, and the creation decides.
      {"sixteen samples", 16, "Not Support MultiSampleType(16)", false},
  };
  for (const Case& c : cases) {
    config.multiSampleType = c.type;
    RenderLog log;
    DXRDev dev(&config);
    EXPECT_EQ(dev.Init(app.window), c.made) << c.name;
    EXPECT_TRUE(RenderLog::Has(log.Texts(), c.log)) << c.name;
    // The requested type stays in the parameters even when it is not offered. With 16 samples it
    // is therefore CreateDevice that refuses, and Init returns false.
    EXPECT_EQ(uint32_t(dev.presentParams.MultiSampleType), c.type) << c.name;
    if (c.made) {
      // The log reports a maximum quality of 1, yet the device is created with quality 0: the
      // maximum is reported, not used.
      EXPECT_EQ(dev.presentParams.MultiSampleQuality, 0u) << c.name;
    }
    dev.Release();
  }
  config.multiSampleType = 0;
}

TEST_F(Creation, WrongAdapterIsLoggedAndAdapterZeroUsed) {
  // With one adapter present only index 0 is valid. Init logs the bad index, goes on with 0 and
  // stores that in config, so the caller can see which adapter was used.
  config.adapter = 5;
  RenderLog log;
  DXRDev dev(&config);
  ASSERT_TRUE(dev.Init(app.window));
  auto texts = log.Texts();
  EXPECT_TRUE(RenderLog::Has(texts, "AdapterCount 1"));
  EXPECT_TRUE(RenderLog::Has(texts, "Wrong Adapter ID:5"));
  EXPECT_EQ(config.adapter, 0u);
  dev.Release();
}

TEST_F(Creation, TextureFormatChecksAndAnAttachedDeviceThatIsNotOwned) {
  DXRDev dev(&config);
  ASSERT_TRUE(dev.Init(app.window));
  struct Case {
    D3DFORMAT format;
    bool offered;
  } formats[] = {{D3DFMT_A8R8G8B8, true}, {D3DFMT_R8G8B8, true},  {D3DFMT_L8, true},
                 {D3DFMT_R32F, true},     {D3DFMT_DXT2, false},   {D3DFMT_DXT4, false}};
  for (const Case& c : formats) EXPECT_EQ(dev.CheckTextureFormat(c.format), c.offered) << "format " << c.format;

  // A device made elsewhere: adopted with the engine's defaults, forgotten (not released) by Release.
  IDirect3DDevice9* outside = dev.device;
  // The test takes a reference of its own so that the count can be read at the end through
  // Release.
  outside->AddRef();
  DXRDev attached(&config);
  attached.AttachDevice(outside);
  // Changing the cull mode between two attachments shows that AttachDevice itself sets the states:
  // without that, D3DCULL_NONE would still be there.
  outside->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  attached.AttachDevice(outside);
  DWORD cull = 0;
  outside->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, DWORD(D3DCULL_CW)) << "attaching sets the default states";
  attached.Release();
  EXPECT_EQ(attached.device, nullptr);
  // The owner's reference plus the test's makes 2, and this Release leaves 1. A lower result would
  // mean that attached gave up a reference belonging to dev.
  EXPECT_EQ(outside->Release(), 1u) << "the attached device was released by a device that did not own it";
  dev.Release();
}

// --- Frame, loss and reset ---

using Frame = DeviceTest;

// True when another thread can take the scene lock right now.
bool SceneLockFree(DXRDev* dev) {
  bool free = false;
  // The attempt has to come from another thread: a recursive mutex would let the thread that holds
  // the lock take it again, and a held lock would look free.
  std::thread t([&] {
    // trylock returns 0 only when it took the mutex, and the same thread must then unlock it, or
    // the probe itself would block the next frame.
    if (pthread_mutex_trylock(&dev->sceneLock.mutex) == 0) {
      free = true;
      pthread_mutex_unlock(&dev->sceneLock.mutex);
    }
  });
  // The lambda writes free by reference, so the result may be read only after the join.
  t.join();
  return free;
}

TEST_F(Frame, LostDeviceSkipsFramesHoldingNoLockThenResetsAndDraws) {
  RenderLog log;
  // One failed present is enough to mark the device lost; the forced cooperative level below then
  // decides whether BeginScene may reset it.
  ktd3d9::FailPresents(dev->device, 1);
  ASSERT_TRUE(dev->BeginScene());
  dev->EndScene();
  EXPECT_FALSE(dev->Present());
  EXPECT_TRUE(RenderLog::Has(log.Texts(), "D3DERR_DEVICELOST"));
  EXPECT_TRUE(dev->devFlags & DXRDev::kLost);
  ktd3d9::SetCooperativeLevelResult(dev->device, D3DERR_DEVICELOST);  // not yet resettable
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(dev->BeginScene()) << "frame " << frame << " while lost";
    EXPECT_TRUE(SceneLockFree(dev)) << "a skipped frame holds the scene lock";
    // A caller that ends the frame anyway releases nothing it did not take.
    testing::internal::CaptureStderr();
    // A stray unlock would show up as text on stderr, so EndScene after a skipped frame has to
    // leave the captured output empty.
    dev->EndScene();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "EndScene left a lock it never took";
    EXPECT_TRUE(SceneLockFree(dev));
  }
  // This result means that the device can be reset now. BeginScene does so and returns true in the
  // same call, so no further frame is skipped.
  ktd3d9::SetCooperativeLevelResult(dev->device, D3DERR_DEVICENOTRESET);
  ASSERT_TRUE(dev->BeginScene()) << "not reset -> reset -> the frame goes on";
  EXPECT_FALSE(SceneLockFree(dev)) << "the frame holds the scene lock until EndScene";
  ktd3d9::SetCooperativeLevelResult(dev->device, D3D_OK);
  // A Direct3D 9 reset puts render states and transforms back to their defaults, so the 2D set-up
  // is made after BeginScene, not before the loss.
  Start2D(kW, kH);
  ClearTo(kBlack);
  dev->SetQuadColor(kRed);
  const float r[4] = {0, 0, 4, 4};
  dev->DrawRect(r);
  dev->EndScene();
  EXPECT_TRUE(dev->Present());
  Picture p = BackBuffer();
  ASSERT_EQ(p.width, kW);
  EXPECT_EQ(p.At(1, 1), kRed);
  EXPECT_EQ(p.At(10, 10), kBlack);
}

TEST_F(Frame, FailedResetInResizeIsRetriedByTheNextFrame) {
  RenderLog log;
  // Only the reset inside Resize fails. The requested size must outlive that failure, because the
  // reset made by the next BeginScene takes no size from the caller and still has to give 80 by
  // 60.
  ktd3d9::FailResets(dev->device, 1);
  dev->Resize(80, 60);
  EXPECT_TRUE(RenderLog::Has(log.Texts(), "D3DERR_INVALIDCALL"));
  EXPECT_TRUE(dev->devFlags & DXRDev::kLost) << "a failed reset must be retried";
  ASSERT_TRUE(dev->BeginScene());
  dev->EndScene();
  EXPECT_FALSE(dev->devFlags & DXRDev::kLost);
  Picture p = BackBuffer();
  EXPECT_EQ(p.width, 80);
  EXPECT_EQ(p.height, 60);
}

TEST_F(Frame, ResizeToNothingThenBackStillRenders) {
  // An empty size, as a window without a client area would give, must neither mark the device
  // unusable nor stop the next BeginScene.
  dev->Resize(0, 0);
  ASSERT_TRUE(dev->BeginScene());
  dev->EndScene();
  dev->Resize(640, 480);
  ASSERT_TRUE(dev->BeginScene());
  Start2D(640, 480);
  ClearTo(kBlack);
  dev->SetQuadColor(kRed);
  // The rectangle ends in the far corner of the new size. Red at (639, 479) shows that drawing
  // reaches the last pixel, and black at (599, 479) that the left edge lies exactly at 600.
  const float r[4] = {600, 400, 640, 480};
  dev->DrawRect(r);
  dev->EndScene();
  EXPECT_TRUE(dev->Present());
  Picture p = BackBuffer();
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  EXPECT_EQ(p.At(639, 479), kRed);
  EXPECT_EQ(p.At(599, 479), kBlack);
}

// --- Texture handles, targets across resets, swap chains ---

TEST_F(Frame, HandlesStartAtOneAndComeBackLastFreedFirst) {
  std::vector<uint32_t> px(4, kRed);
  EXPECT_EQ(MakeTexture(2, 2, px), 1);
  EXPECT_EQ(MakeTexture(2, 2, px), 2);
  EXPECT_EQ(MakeTexture(2, 2, px), 3);
  // Freed handles are handed out again like a stack: 2 goes in, then 3, so 3 comes out first. If
  // the second release of 3 counted, two live textures would later share that handle. 0 means no
  // texture and must not enter the stack.
  dev->ReleaseTexture(2);
  dev->ReleaseTexture(3);
  dev->ReleaseTexture(3);  // twice: nothing
  dev->ReleaseTexture(0);
  EXPECT_EQ(MakeTexture(2, 2, px), 3);
  EXPECT_EQ(MakeTexture(2, 2, px), 2);
  // Both freed handles are in use again, so the next one is new. Render targets draw from the same
  // numbering as textures.
  EXPECT_EQ(MakeTarget(4, 4), 4);
}

TEST_F(Frame, TargetsKeepHandleSizeAndDepthAcrossResetsInTheBackBufferFormat) {
  int rt = MakeTarget(20, 10, D3DFMT_A8R8G8B8);
  // 0x248 is the 0x48 used below plus the format flag 0x200. With format 0 that flag alone picks
  // the half-float format.
  int f16 = dev->CreateRenderTarget(8, 8, 0x248, 0, 0);
  ASSERT_NE(rt, 0);
  ASSERT_NE(f16, 0);
  D3DSURFACE_DESC d;
  dev->textures.Get(f16)->surfaces[0]->GetDesc(&d);
  EXPECT_EQ(d.Format, D3DFMT_A16B16G16R16F) << "format 0 with flag 0x200";
  int plain = dev->CreateRenderTarget(8, 8, 0x48, 0, 0);
  dev->textures.Get(plain)->surfaces[0]->GetDesc(&d);
  EXPECT_EQ(d.Format, dev->presentParams.BackBufferFormat) << "format 0 without a format flag";
  dev->ReleaseTexture(plain);
  // Default-pool objects cannot live through a reset, so each target has to be released before it
  // and made again under the same handle.
  dev->Resize(50, 40);
  for (int h : {rt, f16}) {
    DXTexture* t = dev->textures.Get(h);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->texture, nullptr) << "target " << h << " re-created";
    // One surface, not two: the surface from before the reset must be dropped from the list, not
    // kept beside the new one.
    ASSERT_EQ(t->surfaces.count, 1);
    t->surfaces[0]->GetDesc(&d);
    // The original format is not remembered. The half-float target also comes back in the
    // back-buffer format, so its range and precision are lost after a resize.
    EXPECT_EQ(d.Format, dev->presentParams.BackBufferFormat) << "target " << h;
    EXPECT_NE(t->depthStencil, nullptr) << "target " << h << " keeps its depth surface";
  }
  dev->textures.Get(rt)->surfaces[0]->GetDesc(&d);
  // The target keeps its own 20 by 10 and does not follow the 50 by 40 given to Resize.
  EXPECT_EQ(int(d.Width), 20);
  EXPECT_EQ(int(d.Height), 10);
  dev->ReleaseTexture(rt);
  dev->ReleaseTexture(f16);
  // This second reset would bring a released target back if its record were still listed, and the
  // count of live objects would then not be 0.
  dev->Resize(kW, kH);
  EXPECT_EQ(ktd3d9::LiveDefaultPoolObjects(dev->device), 0) << "released targets leave nothing";
}

TEST_F(Frame, UpdateTextureUploadsAndBindsStageZero) {
  std::vector<uint32_t> zero(2 * 2, 0);
  int t = MakeTexture(2, 2, zero);
  // Four bytes a pixel, format 0: A8R8G8B8, copied as it is.
  const uint32_t bgra[4] = {kRed, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  dev->UpdateTexture(t, bgra, 4, 0, 0, 0);
  IDirect3DSurface9* s = nullptr;
  // The surface is fetched once and read again after the second update, so the grey values also
  // show that UpdateTexture writes into the existing texture and does not replace it.
  static_cast<IDirect3DTexture9*>(dev->textures.Get(t)->texture)->GetSurfaceLevel(0, &s);
  Picture p = ReadPicture(s);
  ASSERT_EQ(p.width, 2);
  EXPECT_EQ(p.At(0, 0), kRed);
  EXPECT_EQ(p.At(1, 1), 0xFFFFFFFFu);
  // One byte a pixel, format 0: grey (L8), never read as three-byte RGB past the buffer.
  const uint8_t grey[4] = {0x10, 0x20, 0x30, 0x40};
  dev->UpdateTexture(t, grey, 1, 0, 0, 0);
  p = ReadPicture(s);
  // The single byte 0x10 is spread over red, green and blue with full alpha, giving 0xFF101010.
  EXPECT_EQ(p.At(0, 0), 0xFF101010u) << Hex(p.At(0, 0));
  EXPECT_EQ(p.At(1, 1), 0xFF404040u) << Hex(p.At(1, 1));
  s->Release();
  IDirect3DBaseTexture9* bound = nullptr;
  dev->device->GetTexture(0, &bound);
  EXPECT_EQ(bound, dev->textures.Get(t)->texture);
  // GetTexture adds a reference to what it returns, which has to be given back here.
  if (bound) bound->Release();

  // Three bytes a pixel into a 24-bit texture three texels wide: rows of 9 bytes copied as they
  // are, each landing on its own row.
  defTextureDesc d;
  InitTextureDesc(&d, 3, 2, 3, nullptr, kTex2D, 1, D3DFMT_R8G8B8, 0, D3DPOOL_MANAGED, 1, 0, 0);
  int rgb = dev->CreateTexture(&d);
  ASSERT_NE(rgb, 0);
  // Bytes run blue, green, red: 0, 0, 0xFF is red, and 1, 2, 3 reads back as 0xFF030201. A source
  // row is 9 bytes, not a multiple of four, so a locked row may be longer; copying all 18 bytes in
  // one piece would then shift the second row.
  const uint8_t bgr[18] = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0,  // red, green, blue
                           1, 2, 3, 4, 5, 6, 7, 8, 9};
  dev->UpdateTexture(rgb, bgr, 3, 0, 0, 0);
  IDirect3DTexture9* tex = static_cast<IDirect3DTexture9*>(dev->textures.Get(rgb)->texture);
  D3DSURFACE_DESC desc;
  tex->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_R8G8B8) << "kept as asked, not widened";
  tex->GetSurfaceLevel(0, &s);
  p = ReadPicture(s);
  s->Release();
  const uint32_t want[6] = {kRed, 0xFF00FF00, 0xFF0000FF, 0xFF030201, 0xFF060504, 0xFF090807};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(p.At(i % 3, i / 3), want[i]) << "texel (" << i % 3 << "," << i / 3 << ") read " << Hex(p.At(i % 3, i / 3));
}

TEST_F(Frame, SwapChainIdsAreNeverReused) {
  ktApp second, third;
  ASSERT_TRUE(second.Create("ChainA", 32, 32, 32, false, 24, 8));
  ASSERT_TRUE(third.Create("ChainB", 32, 32, 32, false, 24, 8));
  EXPECT_EQ(dev->CreateSwapChain(second.window), 1);
  EXPECT_EQ(dev->CreateSwapChain(third.window), 2);
  // With a chain selected, both the clear and Present go to that chain and not to the device's own
  // back buffer; id 0 selects the device again.
  dev->SelectSwapChain(1);
  ClearTo(kRed);
  EXPECT_TRUE(dev->Present());
  dev->DeleteSwapChain(1);
  EXPECT_EQ(dev->selectedChain, nullptr) << "deleting the selected chain forgets it";
  // Id 1 is free again but 3 is given out, unlike texture handles, so an old id kept by a caller
  // can never reach a newer chain.
  EXPECT_EQ(dev->CreateSwapChain(second.window), 3);
  dev->DeleteSwapChain(1);  // already gone: nothing
  // A lost device fails the chain's present too; through a selected chain that is not reported.
  dev->SelectSwapChain(0);
  ktd3d9::FailPresents(dev->device, 1);
  EXPECT_FALSE(dev->Present());
  dev->SelectSwapChain(3);
  IDirect3DSwapChain9* chain = dev->swapChains[3]->chain;
  EXPECT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3DERR_DEVICELOST);
  // The chain's own Present has just returned D3DERR_DEVICELOST, so a caller drawing through a
  // chain cannot learn of the loss from this result; the next BeginScene deals with it.
  EXPECT_TRUE(dev->Present()) << "a selected chain's present always reports success";
  ASSERT_TRUE(dev->BeginScene()) << "the next frame restores the device";
  dev->EndScene();
  dev->SelectSwapChain(0);
  ClearTo(kBlack);
  EXPECT_EQ(BackBuffer().At(0, 0), kBlack) << "the device's own target is back";
  // The chains present into these two windows, so the device lets go of them before the windows
  // are destroyed.
  dev->Release();
  second.Destroy();
  third.Destroy();
}

// The second base's Release must not recurse into the device's own.
TEST_F(Frame, ReleaseThroughEitherBaseEndsAndLeavesNothing) {
  MakeTarget(8, 8);
  // Puts one declaration in the cache, so that the release has something to clear in the
  // DXShaderMgr half as well as in the texture table.
  dev->GetVertexDecl(0x842);
  EXPECT_EQ(dev->created.count, 1);
  // Called through the shader base, yet the device and textures must go too: the virtual call has
  // to end in DXRDev's own Release.
  static_cast<DXShaderMgr*>(dev)->Release();
  EXPECT_EQ(dev->device, nullptr);
  EXPECT_EQ(dev->created.count, 0);
  EXPECT_EQ(dev->textures.Count(), 0);
  static_cast<ktRDevBase*>(dev)->Release();  // again: nothing left to do
}

TEST_F(Frame, VertexDeclarationsAreCachedPerFormat) {
  IDirect3DVertexDeclaration9* a = dev->GetVertexDecl(0x142);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(dev->GetVertexDecl(0x142), a);
  EXPECT_NE(dev->GetVertexDecl(0x842), a);
  D3DVERTEXELEMENT9 e[16];
  // In: the room in e. Out: the elements written with the end marker, here position, colour, one
  // texture set and the marker, so 4.
  UINT n = 16;
  ASSERT_TRUE(SUCCEEDED(a->GetDeclaration(e, &n)));
  ASSERT_EQ(n, 4u);
  // Position takes 12 bytes and the colour 4, so the texture set starts at byte 16.
  EXPECT_EQ(e[2].Offset, 16);
}

}  // namespace
