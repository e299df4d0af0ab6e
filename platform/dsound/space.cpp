// Sound placed in space: distance, side, cone and Doppler (see space.h).
#include "platform/dsound/space.h"

#include <cmath>

namespace ktdsound {
namespace {

// Holds both world and listener-frame vectors; the type does not tell them apart, so the caller
// must not mix them. The work is in double, the DirectSound blocks in float.
struct Vec {
  double x, y, z;
};

inline Vec V(const D3DVECTOR& v) { return Vec{v.x, v.y, v.z}; }
inline Vec Sub(Vec a, Vec b) { return Vec{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec Scale(Vec a, double s) { return Vec{a.x * s, a.y * s, a.z * s}; }
inline double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Length(Vec a) { return std::sqrt(Dot(a, a)); }
// Left-handed: top x front is the listener's right.
inline Vec Cross(Vec a, Vec b) { return Vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Lengths not above this count as zero, which keeps the divisions by a length away from 0.
const double kTiny = 1e-9;

// The listener's axes: front, top made square to it, right. A front of no length, or a top
// along the front, falls back to the default axes.
struct Frame {
  Vec right, top, front;
  // The dot products are coordinates only while the axes have length 1 and are square to each
  // other, which ListenerFrame sees to. The result has x to the right, y up and z ahead.
  Vec In(Vec v) const { return Vec{Dot(v, right), Dot(v, top), Dot(v, front)}; }
};

Frame ListenerFrame(const DS3DLISTENER& l) {
  Frame f;
  Vec front = V(l.vOrientFront);
  double n = Length(front);
  // Written as a negated comparison so that a NaN length takes the fallback too.
  if (!(n > kTiny)) return Frame{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  f.front = Scale(front, 1 / n);
  Vec top = V(l.vOrientTop);
  // Tries the given top, then world y, then world z, each time removing the part along the front.
  // With front and top both (0, 1, 0) the first two leave nothing; the third gives top (0, 0, 1)
  // and right (-1, 0, 0).
  for (int attempt = 0; attempt < 3; ++attempt) {
    Vec square = Sub(top, Scale(f.front, Dot(top, f.front)));
    double m = Length(square);
    // The threshold grows with the given top, so the rounding residue of a long vector along the
    // front is not taken for a direction.
    if (m > kTiny * (Length(top) + 1)) {
      f.top = Scale(square, 1 / m);
      f.right = Cross(f.top, f.front);
      return f;
    }
    top = attempt == 0 ? Vec{0, 1, 0} : Vec{0, 0, 1};
  }
  // Not reached with finite input: a front of length 1 cannot lie along both y and z, so one of
  // the fixed tops succeeds.
  return Frame{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

inline double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Dividing by 100 gives dB and by 20 the exponent of an amplitude: -2000 gives 0.1, and -10000
// gives 0.00001, not quite 0.
inline double VolumeGain(double hundredthsOfDb) { return std::pow(10.0, hundredthsOfDb / 2000.0); }

bool Finite(const D3DVECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// With minimum 1, maximum 100 and roll-off 1, a distance of 3 gives 1 / (1 + 2) = 0.33, and 200 is
// held at 100 and gives 0.01. Callers need a minimum above 0 and a roll-off not below 0 to keep
// the divisor positive.
double DistanceGain(double distance, double minDistance, double maxDistance, double rolloff) {
  double d = distance < maxDistance ? distance : maxDistance;
  if (!(d > minDistance)) return 1;
  return minDistance / (minDistance + rolloff * (d - minDistance));
}

// With angles 60 and 120, outside volume -2000 and a listener 45 degrees off the axis, the halves
// are 30 and 60, the volume is -2000 x 15 / 30 = -1000 and the gain about 0.32.
double ConeGain(Vec cone, DWORD insideAngle, DWORD outsideAngle, LONG outsideVolume, Vec to) {
  double lengths = Length(cone) * Length(to);
  if (!(lengths > kTiny)) return 1;
  // Rounding can push the cosine just past 1, where acos would return NaN.
  double degrees = std::acos(Clamp(Dot(cone, to) / lengths, -1, 1)) * (180 / M_PI);
  double inside = insideAngle / 2.0;
  // An outside angle below the inside one is raised to it. With the two equal, one of the returns
  // below takes any real angle, so the interpolation never divides by 0.
  double outside = (outsideAngle > insideAngle ? outsideAngle : insideAngle) / 2.0;
  if (degrees <= inside) return 1;
  if (degrees >= outside) return VolumeGain(outsideVolume);
  return VolumeGain(outsideVolume * (degrees - inside) / (outside - inside));
}

}  // namespace

Placement Place(const DS3DLISTENER& l, const DS3DBUFFER& b) {
  Placement p;
  if (b.dwMode != DS3DMODE_NORMAL && b.dwMode != DS3DMODE_HEADRELATIVE) return p;  // DS3DMODE_DISABLE

  // Everything in the listener's frame, the listener at the origin.
  Vec at, sourceVelocity, listenerVelocity{0, 0, 0}, cone;
  if (b.dwMode == DS3DMODE_HEADRELATIVE) {
    at = V(b.vPosition);
    sourceVelocity = V(b.vVelocity);
    cone = V(b.vConeOrientation);
  } else {
    Frame f = ListenerFrame(l);
    // Only the position has the listener's place subtracted; velocities and the cone are
    // directions and are just turned into the frame.
    at = f.In(Sub(V(b.vPosition), V(l.vPosition)));
    sourceVelocity = f.In(V(b.vVelocity));
    listenerVelocity = f.In(V(l.vVelocity));
    cone = f.In(V(b.vConeOrientation));
  }

  double distance = Length(at);
  double gain = DistanceGain(distance, b.flMinDistance, b.flMaxDistance, l.flRolloffFactor);
  gain *= ConeGain(cone, b.dwInsideConeAngle, b.dwOutsideConeAngle, b.lConeOutsideVolume, Scale(at, -1));
  double left = gain, right = gain;
  if (distance > kTiny) {
    // For a source at (1, 0, 1) side is 0.71, so the left gain is multiplied by cos(63.6 degrees)
    // = 0.44; straight to the right it falls to about 0.
    double side = Clamp(at.x / distance, -1, 1);
    double away = std::cos(std::fabs(side) * (M_PI / 2));  // the side turned from the source
    if (side > 0) left *= away;
    if (side < 0) right *= away;
  }

  double pitch = 1;
  if (l.flDopplerFactor != 0 && distance > kTiny) {
    Vec toListener = Scale(at, -1 / distance);
    double metres = l.flDistanceFactor * l.flDopplerFactor;
    double limit = kSpeedOfSound / 2;
    // Positive vs is a source coming nearer, positive vl a listener moving away. An approach at
    // 34.33 m/s to a listener at rest gives 343.3 / 308.97 = 1.11. The limits hold the divisor at
    // half the speed of sound or more, and the pitch between 0.5 / 1.5 and 1.5 / 0.5.
    double vs = Clamp(Dot(sourceVelocity, toListener) * metres, -limit, limit);
    double vl = Clamp(Dot(listenerVelocity, toListener) * metres, -limit, limit);
    pitch = (kSpeedOfSound - vl) / (kSpeedOfSound - vs);
  }

  // Must come before the clamps, because Clamp hands a NaN back unchanged. p.pitch still has its
  // default of 1 here.
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(pitch)) {
    p.left = p.right = 0;
    return p;
  }
  p.left = Clamp(left, 0, 1);
  p.right = Clamp(right, 0, 1);
  p.pitch = pitch;
  return p;
}

bool ValidVector(D3DVALUE x, D3DVALUE y, D3DVALUE z) { return Finite(D3DVECTOR{x, y, z}); }

bool ValidDistance(D3DVALUE d) { return std::isfinite(d) && d > 0; }

bool ValidListener(const DS3DLISTENER& l) {
  // The roll-off and Doppler factors need no isfinite, as NaN fails the comparisons and infinity
  // exceeds 10; the distance factor has no upper bound and does.
  return Finite(l.vPosition) && Finite(l.vVelocity) && Finite(l.vOrientFront) && Finite(l.vOrientTop) &&
         std::isfinite(l.flDistanceFactor) && l.flDistanceFactor > 0 && l.flRolloffFactor >= 0 &&
         l.flRolloffFactor <= 10 && l.flDopplerFactor >= 0 && l.flDopplerFactor <= 10;
}

bool ValidBuffer3D(const DS3DBUFFER& b) {
  // The minimum distance may exceed the maximum; DistanceGain then returns 1. Angles and mode are
  // unsigned, so an upper bound is enough.
  return Finite(b.vPosition) && Finite(b.vVelocity) && Finite(b.vConeOrientation) &&
         b.dwInsideConeAngle <= 360 && b.dwOutsideConeAngle <= 360 && b.lConeOutsideVolume >= DSBVOLUME_MIN &&
         b.lConeOutsideVolume <= DSBVOLUME_MAX && ValidDistance(b.flMinDistance) && ValidDistance(b.flMaxDistance) &&
         b.dwMode <= DS3DMODE_DISABLE;
}

}  // namespace ktdsound
