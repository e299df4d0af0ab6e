// Sound placed in space: the model on its own (listener and buffer blocks in, side gains and
// Doppler pitch out, against values worked out by hand), then through the mixer on a null
// device: placed samples, changes and commits, and the Doppler shift of a tone.
#include "platform/dsound/space.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "tests/platform/dsound/NullDevice.h"

namespace {

using ktdsound::Placement;

// The layer's starting blocks: listener at 0 facing +z, upright, every factor 1; a buffer at
// the origin with minimum distance 1, no cone, DS3DMODE_NORMAL.
DS3DLISTENER Listener() {
  DS3DLISTENER l{};
  // DirectSound structures carry their own size, and these blocks also go through SetAllParameters
  // further down, so it has to be set.
  l.dwSize = sizeof(l);
  l.vOrientFront = {0, 0, 1};
  l.vOrientTop = {0, 1, 0};
  l.flDistanceFactor = 1;
  l.flRolloffFactor = 1;
  l.flDopplerFactor = 1;
  return l;
}

DS3DBUFFER Buffer() {
  DS3DBUFFER b{};
  b.dwSize = sizeof(b);
  // With both angles at 360 every direction is inside the cone, so the outside volume has no
  // effect until a case narrows them.
  b.dwInsideConeAngle = b.dwOutsideConeAngle = 360;
  b.vConeOrientation = {0, 0, 1};
  b.flMinDistance = 1;
  // Far beyond the distances used here, so the maximum matters just where a case lowers it.
  b.flMaxDistance = 1e9f;
  b.dwMode = DS3DMODE_NORMAL;
  return b;
}

const double kCos45Sideways = 0.444016;  // cos(0.707107 x 90 degrees): the far side at 45 degrees
const double kMinus6dB = 0.501187;       // 10^(-600 / 2000)
const double kMinus3dB = 0.707946;       // 10^(-300 / 2000)
// Taken as units a second too, because the distance factor starts at 1.
const float kTenthOfSound = 34.33f;  // metres a second: a tenth of the speed of sound

TEST(dsoundSpace, PlacementTable) {
  struct Case {
    const char* name;
    // Edits fresh copies of Listener() and Buffer(), so a case states just what differs from them.
    std::function<void(DS3DLISTENER&, DS3DBUFFER&)> set;
    // The gains multiply the samples of a side and 1 is full; pitch is a ratio to the buffer's own
    // rate.
    double left, right, pitch;
  } const cases[] = {
      // Distance: minimum 1, roll-off 1 unless set.
      {"ahead at the minimum distance: full on both sides", [](auto&, auto& b) { b.vPosition = {0, 0, 1}; }, 1, 1, 1},
      {"at the listener's own place: full on both sides", [](auto&, auto&) {}, 1, 1, 1},
      {"inside the minimum distance: full", [](auto&, auto& b) { b.vPosition = {0, 0, 0.5f}; }, 1, 1, 1},
      {"twice the minimum distance, roll-off 1: half", [](auto&, auto& b) { b.vPosition = {0, 0, 2}; }, 0.5, 0.5, 1},
      {"three times, roll-off 0.5: half",
       [](auto& l, auto& b) {
         // Gain is minimum / (minimum + roll-off * (distance - minimum)): 1 / (1 + 0.5 * 2) = 0.5.
         l.flRolloffFactor = 0.5f;
         b.vPosition = {0, 0, 3};
       },
       0.5, 0.5, 1},
      {"roll-off 0: no attenuation at any distance",
       [](auto& l, auto& b) {
         // The roll-off term drops out, leaving 1 / 1 even at 500.
         l.flRolloffFactor = 0;
         b.vPosition = {0, 0, 500};
       },
       1, 1, 1},
      {"beyond the maximum distance: the gain at the maximum",
       [](auto&, auto& b) {
         // The distance is held at 4, giving 1 / (1 + 3) = 0.25 rather than 1 / 100.
         b.flMaxDistance = 4;
         b.vPosition = {0, 0, 100};
       },
       0.25, 0.25, 1},
      {"behind is as loud as ahead", [](auto&, auto& b) { b.vPosition = {0, 0, -2}; }, 0.5, 0.5, 1},
      // Side.
      {"to the right: the right side only", [](auto&, auto& b) { b.vPosition = {1, 0, 0}; }, 0, 1, 1},
      {"to the left: the left side only", [](auto&, auto& b) { b.vPosition = {-1, 0, 0}; }, 1, 0, 1},
      {"to the right at twice the minimum: half, on the right", [](auto&, auto& b) { b.vPosition = {2, 0, 0}; }, 0,
       0.5, 1},
      {"45 degrees to the right: the left side at cos(0.707 x 90)",
       [](auto&, auto& b) {
         // The source is 1.41 away, inside this minimum, so the distance takes nothing off and the
         // side gain stands alone.
         b.flMinDistance = 2;
         b.vPosition = {1, 0, 1};
       },
       kCos45Sideways, 1, 1},
      {"straight above: both sides", [](auto&, auto& b) { b.vPosition = {0, 1, 0}; }, 1, 1, 1},
      // The listener's frame.
      {"listener moved and turned to +x: its right is -z",
       [](auto& l, auto& b) {
         // Right is top x front, here y x x = -z. The source lies at (0, 0, -2) from the listener,
         // so it is 2 to the right and at half gain.
         l.vPosition = {10, 0, 0};
         l.vOrientFront = {1, 0, 0};
         b.vPosition = {10, 0, -2};
       },
       0, 0.5, 1},
      {"head-relative: the same coordinates are to its right whatever it does",
       [](auto& l, auto& b) {
         l.vPosition = {10, 0, 0};
         l.vOrientFront = {1, 0, 0};
         // The position is already in the listener's frame: neither its place nor its turn is
         // applied.
         b.dwMode = DS3DMODE_HEADRELATIVE;
         b.vPosition = {2, 0, 0};
       },
       0, 0.5, 1},
      {"normal mode, same coordinates: 8 units behind that listener",
       [](auto& l, auto& b) {
         l.vPosition = {10, 0, 0};
         l.vOrientFront = {1, 0, 0};
         // 2 - 10 = -8 along the front axis: straight behind, with gain 1 / 8 on both sides.
         b.vPosition = {2, 0, 0};
       },
       0.125, 0.125, 1},
      {"upside down, the right is on the left",
       [](auto& l, auto& b) {
         // Turning the top over flips top x front from +x to -x.
         l.vOrientTop = {0, -1, 0};
         b.vPosition = {1, 0, 0};
       },
       1, 0, 1},
      {"a front of no length: the default axes",
       [](auto& l, auto& b) {
         // It cannot be normalised, so the model has to fall back instead of dividing by zero.
         l.vOrientFront = {0, 0, 0};
         b.vPosition = {1, 0, 0};
       },
       0, 1, 1},
      {"a top along the front: the default top",
       [](auto& l, auto& b) {
         // Parallel to the front, so top x front has no length and gives no right axis.
         l.vOrientTop = {0, 0, 3};
         b.vPosition = {1, 0, 0};
       },
       0, 1, 1},
      {"unnormalised axes count by direction only",
       [](auto& l, auto& b) {
         l.vOrientFront = {0, 0, 5};
         // The top need not be at right angles to the front: the cross product is (10, 0, 0),
         // still +x once normalised.
         l.vOrientTop = {0, 2, 1};
         b.vPosition = {1, 0, 0};
       },
       0, 1, 1},
      // Cone: the source 2 ahead with minimum distance 2, so only the cone attenuates.
      {"cone facing away, outside the outside angle: the outside volume",
       [](auto&, auto& b) {
         b.flMinDistance = 2;
         b.vPosition = {0, 0, 2};
         b.vConeOrientation = {0, 0, 1};
         b.dwInsideConeAngle = 90;
         // The angles are full widths, half on each side of the axis. The listener is 180 degrees
         // off the axis, past the outside limit of 90, so the whole -600 applies.
         b.dwOutsideConeAngle = 180;
         b.lConeOutsideVolume = -600;
       },
       kMinus6dB, kMinus6dB, 1},
      {"cone facing the listener: full",
       [](auto&, auto& b) {
         b.flMinDistance = 2;
         b.vPosition = {0, 0, 2};
         // The listener is on the axis, 0 degrees off it and well inside the inside limit of 45.
         b.vConeOrientation = {0, 0, -1};
         b.dwInsideConeAngle = 90;
         b.dwOutsideConeAngle = 180;
         b.lConeOutsideVolume = -600;
       },
       1, 1, 1},
      {"halfway between the cone angles: half the outside volume in dB",
       [](auto&, auto& b) {
         b.flMinDistance = 2;
         b.vPosition = {0, 0, 2};
         // The listener is 90 degrees off the axis, midway between the limits of 60 and 120: the
         // volume is blended in decibels, giving -300.
         b.vConeOrientation = {1, 0, 0};
         b.dwInsideConeAngle = 120;
         b.dwOutsideConeAngle = 240;
         b.lConeOutsideVolume = -600;
       },
       kMinus3dB, kMinus3dB, 1},
      {"a cone of no orientation: no cone",
       [](auto&, auto& b) {
         b.flMinDistance = 2;
         b.vPosition = {0, 0, 2};
         b.vConeOrientation = {0, 0, 0};
         // With a direction, these angles would put nearly everything outside at -100 dB; without
         // one there is no angle to measure, and the cone is ignored.
         b.dwInsideConeAngle = b.dwOutsideConeAngle = 0;
         b.lConeOutsideVolume = -10000;
       },
       1, 1, 1},
      {"head-relative cone in the listener's frame",
       [](auto& l, auto& b) {
         l.vOrientFront = {1, 0, 0};  // a world cone would be turned 90 degrees from the listener
         b.dwMode = DS3DMODE_HEADRELATIVE;
         b.flMinDistance = 2;
         b.vPosition = {0, 0, 2};
         b.vConeOrientation = {0, 0, 1};
         b.dwInsideConeAngle = 90;
         // Wide enough to tell the frames apart. In the listener's frame the cone points straight
         // away, 180 degrees, and gives the full -600. Taken as a world direction it would be 90
         // degrees off, a third of the way from 45 to 180, and give only -200.
         b.dwOutsideConeAngle = 360;
         b.lConeOutsideVolume = -600;
       },
       kMinus6dB, kMinus6dB, 1},
      // Doppler: the source 10 ahead, minimum distance 10.
      {"source coming at a tenth of the speed of sound: 10/9",
       [](auto&, auto& b) {
         b.flMinDistance = 10;
         b.vPosition = {0, 0, 10};
         // Towards the listener at v, the pitch is c / (c - v) = 1 / (1 - 0.1).
         b.vVelocity = {0, 0, -kTenthOfSound};
       },
       1, 1, 10.0 / 9},
      {"listener going away at a tenth: 9/10",
       [](auto& l, auto& b) {
         // A moving listener changes the other side of the ratio: (c - v) / c = 0.9, where a
         // source receding at this speed would give 1 / 1.1.
         l.vVelocity = {0, 0, -kTenthOfSound};
         b.flMinDistance = 10;
         b.vPosition = {0, 0, 10};
       },
       1, 1, 0.9},
      {"moving across the line between them: no shift",
       [](auto&, auto& b) {
         b.flMinDistance = 10;
         b.vPosition = {0, 0, 10};
         // Only the part of the velocity along the line between the two counts, and here that is
         // 0.
         b.vVelocity = {50, 0, 0};
       },
       1, 1, 1},
      {"Doppler factor 0: no shift",
       [](auto& l, auto& b) {
         l.flDopplerFactor = 0;
         b.flMinDistance = 10;
         b.vPosition = {0, 0, 10};
         b.vVelocity = {0, 0, -kTenthOfSound};
       },
       1, 1, 1},
      {"distance factor 2: units are 2 m, half the speed in units",
       [](auto& l, auto& b) {
         l.flDistanceFactor = 2;
         b.flMinDistance = 10;
         b.vPosition = {0, 0, 10};
         // 17.165 units a second times 2 metres a unit is a tenth of the speed of sound again.
         b.vVelocity = {0, 0, -kTenthOfSound / 2};
       },
       1, 1, 10.0 / 9},
      {"Doppler factor 2 doubles the speeds",
       [](auto& l, auto& b) {
         l.flDopplerFactor = 2;
         b.flMinDistance = 10;
         b.vPosition = {0, 0, 10};
         // The factor multiplies the speed before the ratio is taken, so half the speed gives the
         // same 10/9.
         b.vVelocity = {0, 0, -kTenthOfSound / 2};
       },
       1, 1, 10.0 / 9},
      {"beyond half the speed of sound the speed is held there: 2",
       [](auto&, auto& b) {
         b.flMinDistance = 10;
         b.vPosition = {0, 0, 10};
         // Faster than sound, where c / (c - v) would turn negative. Held at half of c it is 1 /
         // (1 - 0.5) = 2.
         b.vVelocity = {0, 0, -5000};
       },
       1, 1, 2},
      {"head-relative: the listener's own speed does not count",
       [](auto& l, auto& b) {
         // In normal mode this velocity would lower the pitch to 0.9, as in the case above.
         l.vVelocity = {0, 0, -kTenthOfSound};
         b.dwMode = DS3DMODE_HEADRELATIVE;
         b.flMinDistance = 10;
         b.vPosition = {0, 0, 10};
       },
       1, 1, 1},
      // Disabled: nothing at all changes.
      {"disabled: untouched, wherever and however fast",
       [](auto&, auto& b) {
         // Place, speed and cone below would each change the result if the mode did not switch
         // them off.
         b.dwMode = DS3DMODE_DISABLE;
         b.vPosition = {7, 0, 0};
         b.vVelocity = {-100, 0, 0};
         b.vConeOrientation = {1, 0, 0};
         b.dwInsideConeAngle = b.dwOutsideConeAngle = 0;
         b.lConeOutsideVolume = -10000;
       },
       1, 1, 1},
      {"a position that is not finite: silence, not noise",
       [](auto&, auto& b) { b.vPosition = {std::numeric_limits<float>::infinity(), 0, 0}; }, 0, 0, 1},
  };
  for (const auto& c : cases) {
    DS3DLISTENER l = Listener();
    DS3DBUFFER b = Buffer();
    c.set(l, b);
    Placement p = ktdsound::Place(l, b);
    // The constants above are rounded to six places, so the tolerance is kept wider than that.
    EXPECT_NEAR(p.left, c.left, 1e-5) << c.name;
    EXPECT_NEAR(p.right, c.right, 1e-5) << c.name;
    EXPECT_NEAR(p.pitch, c.pitch, 1e-5) << c.name;
  }
}

// A device with its listener and one 3D buffer of constant frames, playing in a loop.
class Scene {
 public:
  // frame holds one sample per channel. gtest's ASSERT macros cannot be used in a constructor, so
  // a failed creation just leaves a null pointer; tests must check Ready() before using the
  // members.
  Scene(int channels, std::vector<int16_t> frame, DWORD flags = DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME) {
    listener = d.CreateListener();
    const int frames = 64;
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) s.insert(s.end(), frame.begin(), frame.end());
    buffer = d.Create(PcmFormat(channels, 44100, 16), static_cast<DWORD>(s.size() * 2), flags);
    if (!buffer) return;
    NullDevice::Fill(buffer, s.data());
    // The result is not checked here because a buffer made without CTRL3D has no such interface;
    // Ready() demands the pointer only where the flag is set.
    buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&buffer3D));
    buffer->Play(0, 0, DSBPLAY_LOOPING);
  }
  // This body runs before d is destroyed, so the interfaces are given back while the device still
  // exists.
  ~Scene() {
    if (buffer3D) buffer3D->Release();
    if (buffer) buffer->Release();
    if (listener) listener->Release();
  }
  // A copy would hold the same pointers and release them a second time.
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  bool Ready() const { return listener && buffer && (buffer3D || !(flagsOf(buffer) & DSBCAPS_CTRL3D)); }
  // One mixed frame (left, right) after a block of 32.
  std::pair<int, int> Heard() {
    // Samples 62 and 63 are frame 31, the last of the block. The buffer's frames are all alike, so
    // its loop position does not matter.
    auto out = d.Mix(32);
    return {out[62], out[63]};
  }

  // Declared first, so it is ready before the pointers are filled.
  NullDevice d;
  IDirectSound3DListener* listener = nullptr;
  IDirectSoundBuffer* buffer = nullptr;
  IDirectSound3DBuffer* buffer3D = nullptr;

 private:
  static DWORD flagsOf(IDirectSoundBuffer* b) {
    DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    b->GetCaps(&caps);
    return caps.dwFlags;
  }
};

TEST(dsoundSpace, TheMixerPlacesMonoAndStereoBuffers) {
  struct Case {
    const char* name;
    int channels;
    std::vector<int16_t> frame;
    // 0x90 is 3D and volume control together, 0x80 is volume alone.
    DWORD flags;
    std::function<void(Scene&)> set;
    double left, right;
  } const cases[] = {
      {"mono ahead at the minimum distance: whole on both sides", 1, {16000}, 0x90,
       [](Scene& s) { s.buffer3D->SetPosition(0, 0, 1, DS3D_IMMEDIATE); }, 16000, 16000},
      {"mono to the right at twice the minimum distance: half, right only", 1, {16000}, 0x90,
       [](Scene& s) { s.buffer3D->SetPosition(2, 0, 0, DS3D_IMMEDIATE); }, 0, 8000},
      {"stereo ahead at twice: each side halved", 2, {10000, 20000}, 0x90,
       [](Scene& s) { s.buffer3D->SetPosition(0, 0, 2, DS3D_IMMEDIATE); }, 5000, 10000},
      {"stereo to the left: its left channel, halved", 2, {10000, 20000}, 0x90,
       [](Scene& s) { s.buffer3D->SetPosition(-2, 0, 0, DS3D_IMMEDIATE); }, 5000, 0},
      {"the buffer's own volume on top: -6 dB more", 1, {16000}, 0x90,
       [](Scene& s) {
         // The two gains multiply: 16000 * 0.5 * 0.501187 is about 4009.5, within 1 of either
         // neighbouring integer.
         s.buffer->SetVolume(-600);
         s.buffer3D->SetPosition(0, 0, 2, DS3D_IMMEDIATE);
       },
       16000 * 0.5 * kMinus6dB, 16000 * 0.5 * kMinus6dB},
      {"disabled: the samples as they are", 2, {-12345, 23456}, 0x90,
       [](Scene& s) {
         DS3DBUFFER b = Buffer();
         b.dwMode = DS3DMODE_DISABLE;
         // If it were placed, 9 to the right would silence the left side and leave a ninth of the
         // right.
         b.vPosition = {9, 0, 0};
         s.buffer3D->SetAllParameters(&b, DS3D_IMMEDIATE);
       },
       -12345, 23456},
      {"a buffer made without CTRL3D is not placed", 2, {-12345, 23456}, 0x80,
       [](Scene& s) { s.listener->SetPosition(100, 0, 0, DS3D_IMMEDIATE); }, -12345, 23456},
  };
  for (const auto& c : cases) {
    // A new device for each case, so no listener setting or buffer carries over.
    Scene s(c.channels, c.frame, c.flags);
    ASSERT_TRUE(s.Ready()) << c.name;
    c.set(s);
    auto heard = s.Heard();
    EXPECT_NEAR(heard.first, c.left, 1) << c.name << ": left";
    EXPECT_NEAR(heard.second, c.right, 1) << c.name << ": right";
  }
}

TEST(dsoundSpace, ChangesAreHeardFromTheNextBlockAndDeferredOnesTogetherAtTheCommit) {
  Scene s(1, {16000});
  ASSERT_TRUE(s.Ready());
  ASSERT_EQ(s.buffer3D->SetPosition(2, 0, 0, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(s.Heard(), std::make_pair(0, 8000)) << "2 to the right";
  // The buffer's position is untouched: 2 - 4 = -2, so the listener's move alone has to change the
  // mix.
  ASSERT_EQ(s.listener->SetPosition(4, 0, 0, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(s.Heard(), std::make_pair(8000, 0)) << "the listener passed it: now 2 to its left";

  // Deferred: the source goes 2 behind the listener, which turns to face +x, so that the
  // source ends up on its right; either change alone would put it behind (both sides).
  ASSERT_EQ(s.buffer3D->SetPosition(4, 0, -2, DS3D_DEFERRED), DS_OK);
  ASSERT_EQ(s.listener->SetOrientation(1, 0, 0, 0, 1, 0, DS3D_DEFERRED), DS_OK);
  EXPECT_EQ(s.Heard(), std::make_pair(8000, 0)) << "nothing deferred is heard before the commit";
  // One commit, called on the listener, applies the buffer's waiting setting as well as its own.
  ASSERT_EQ(s.listener->CommitDeferredSettings(), DS_OK);
  EXPECT_EQ(s.Heard(), std::make_pair(0, 8000)) << "both deferred settings, from the same block";

  // An immediate change made after a deferred one of another field survives the commit.
  ASSERT_EQ(s.buffer3D->SetMinDistance(4, DS3D_DEFERRED), DS_OK);
  // The commit below must apply just the waiting minimum distance. Copying a whole block saved at
  // the deferred call would bring back the old position (4, 0, -2), on the right.
  ASSERT_EQ(s.buffer3D->SetPosition(4, 0, 2, DS3D_IMMEDIATE), DS_OK);
  // Still 8000: the minimum distance is 1 until the commit, so 2 away means half.
  EXPECT_EQ(s.Heard(), std::make_pair(8000, 0)) << "2 to the left of the turned listener";
  ASSERT_EQ(s.listener->CommitDeferredSettings(), DS_OK);
  EXPECT_EQ(s.Heard(), std::make_pair(16000, 0)) << "within the new minimum distance, still on the left";
}

// Zero crossings of the left side in one second of the mixer's output.
int Crossings(const std::vector<int16_t>& out) {
  // Zero counts as positive, so a wave that touches 0 from above and rises again adds nothing.
  int n = 0;
  for (size_t i = 2; i < out.size(); i += 2)
    if ((out[i - 2] < 0) != (out[i] < 0)) ++n;
  return n;
}

TEST(dsoundSpace, DopplerShiftsTheFrequencyOfAToneThroughTheMixer) {
  struct Case {
    const char* name;
    float doppler, velocity;  // the source's velocity along z, towards the listener when negative
    // Worked out with c / (c - v): 441 * 10 / 9 = 490 coming, 441 / 1.1 = 400.9 going.
    double hertz;
  } const cases[] = {
      {"still: 441 Hz", 1, 0, 441},
      {"coming at a tenth of the speed of sound: 490 Hz", 1, static_cast<float>(-kTenthOfSound), 490},
      {"going away at a tenth: 400.9 Hz", 1, static_cast<float>(kTenthOfSound), 441 / 1.1},
      {"coming, Doppler factor 0: 441 Hz", 0, static_cast<float>(-kTenthOfSound), 441},
  };
  const int rate = 44100;
  // One second of mono, holding 441 whole cycles, so the loop joins smoothly when a raised pitch
  // runs past the end.
  std::vector<int16_t> tone(rate);
  for (int i = 0; i < rate; ++i)
    tone[i] = static_cast<int16_t>(std::lround(20000 * std::sin(2 * M_PI * 441.0 * i / rate)));
  for (const auto& c : cases) {
    NullDevice d;
    IDirectSound3DListener* listener = d.CreateListener();
    ASSERT_NE(listener, nullptr);
    // SetAllParameters replaces the whole block, so it starts from valid axes and factors with
    // just the Doppler factor changed.
    DS3DLISTENER l = Listener();
    l.flDopplerFactor = c.doppler;
    ASSERT_EQ(listener->SetAllParameters(&l, DS3D_IMMEDIATE), DS_OK);

    IDirectSoundBuffer* b = d.Create(PcmFormat(1, rate, 16), rate * 2, 0xB0);  // 3D, frequency, volume
    ASSERT_TRUE(b);
    NullDevice::Fill(b, tone.data());
    IDirectSound3DBuffer* b3 = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), DS_OK);
    DS3DBUFFER params = Buffer();
    // Equal to the distance, so the tone stays at full level and just its pitch differs between
    // cases.
    params.flMinDistance = 10;
    params.vPosition = {0, 0, 10};
    // Velocity feeds the pitch and does not move the source. Carried along at 34.33 units a
    // second, it would pass the listener in about 0.3 s and the count would no longer fit one
    // frequency.
    params.vVelocity = {0, 0, c.velocity};
    ASSERT_EQ(b3->SetAllParameters(&params, DS3D_IMMEDIATE), DS_OK);
    b->Play(0, 0, DSBPLAY_LOOPING);
    // Two crossings a cycle: 980 for 490 Hz and about 802 for 400.9 Hz.
    EXPECT_NEAR(Crossings(d.Mix(rate)), 2 * c.hertz, 2) << c.name;
    DWORD frequency = 0;
    // The shift belongs to the mix; GetFrequency must go on giving the buffer's own rate, not
    // 49000 for the approaching source.
    b->GetFrequency(&frequency);
    EXPECT_EQ(frequency, static_cast<DWORD>(rate)) << c.name << ": the frequency set is still reported";
    // The interfaces go before d, which is destroyed at the end of this pass.
    b3->Release();
    b->Release();
    listener->Release();
  }
}

}  // namespace
