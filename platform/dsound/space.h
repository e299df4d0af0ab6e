// Sound placed in space: what the listener hears of a 3D buffer, as two side gains and a pitch
// factor. Pure functions of the listener block and the buffer block; the mixer calls them when
// either block changes, never per sample.
//
// The frame is DirectSound's, left-handed: with the listener facing front and upright (top),
// its right is top x front. In DS3DMODE_NORMAL positions, velocities and the cone's orientation
// are in world units; in DS3DMODE_HEADRELATIVE they are already in the listener's frame (x to
// its right, y up, z ahead) and the listener's own position and velocity do not count;
// DS3DMODE_DISABLE leaves the sound as it is.
#pragma once

#include "platform/dsound/dsound.h"

namespace ktdsound {

// Metres a second; the distance factor says how many metres one unit is.
const double kSpeedOfSound = 343.3;

struct Placement {
  double left = 1;   // gain of the left output, 0..1
  double right = 1;  // gain of the right output, 0..1
  double pitch = 1;  // playback rate factor (Doppler), 1/3..3
};

// The whole model, in this order:
// - distance: 1 up to the minimum distance, then min / (min + rolloff x (d - min)), held
//   constant beyond the maximum distance (a maximum below the minimum: never attenuated);
// - the cone: 1 within half the inside angle around the cone's orientation (looking from the
//   source towards the listener), the outside volume (hundredths of a dB) beyond half the
//   outside angle, the volume in dB interpolated between; no cone for a zero orientation or a
//   source at the listener's place;
// - the side: the side the source is on keeps the gain, the other falls to cos(s x 90
//   degrees), s being the sideways part (-1..1) of the source's direction in the listener's
//   frame; a source ahead, behind, above or at the listener's place plays on both sides alike;
// - Doppler, when the listener's factor is not 0: (c - f vl) / (c - f vs), c the speed of
//   sound, f the Doppler factor, vl and vs the listener's and the source's speeds (metres a
//   second) along the line from the source to the listener, each kept within half the speed
//   of sound.
// Degenerate orientations fall back to front (0, 0, 1) and top (0, 1, 0); values that are not
// finite give silence at pitch 1 rather than noise.
Placement Place(const DS3DLISTENER& listener, const DS3DBUFFER& buffer);

// The values the 3D interfaces accept: finite vectors; listener distance factor above 0,
// roll-off and Doppler factors 0..10; buffer cone angles 0..360, outside volume -10000..0,
// minimum and maximum distances above 0, mode 0..2.
bool ValidListener(const DS3DLISTENER& l);
bool ValidBuffer3D(const DS3DBUFFER& b);
bool ValidVector(D3DVALUE x, D3DVALUE y, D3DVALUE z);
bool ValidDistance(D3DVALUE d);

}  // namespace ktdsound
