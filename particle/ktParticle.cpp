/*
 * Simulates a particle system and writes it out as quads, either into a locked vertex buffer or
 * through one device call per quad. Reset sizes the particle array and calls Spawn for each slot.
 * Update then moves the system body, ages, moves, rebirths and colours the particles, updates the
 * children and refills the vertices for the current view. The particle array follows Reset and the
 * buffers follow CreateBuffers, so a new count needs both calls. Children anchor to their parent's
 * world position by pointer, which is why parents are placed before their children throughout.
 * SetProperty and GetProperty expose the settings as numbered text values.
 */
#include "particle/ktParticle.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/KTSTR.h"
#include "core/ktLog.h"
#include "core/ktReader.h"
#include "particle/ktEmitter.h"
#include "particle/ktForce.h"
#include "particle/ktValue.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "render/ktTexture.h"
#include "render/mesh/ktMeshBase.h"

namespace {

const uint32_t kParticleFVF = 0x142;  // position, colour, one two-float texture set
// 12 bytes of position, 4 of colour and 8 of texture coordinates. The byte offsets in Put and
// CreateBuffers depend on this layout.
const uint32_t kStride = 24;
const char* kModeNames[] = {"0 Point", "1 Line"};
const char* kBlendNames[] = {"0 (null)",      "1 Zero",          "2 One",
                             "3 SrcColor",    "4 InvSrcColor",   "5 SrcAlpha",
                             "6 InvSrcAlpha", "7 DstAlpha",      "8 InvDstAlpha",
                             "9 DstColor",    "10 InvDstColor",  "11 SrcAlphaSaturate",
                             "12 BothSrcAlpha", "13 BothInvSrcAlpha", "14 BlendFactor",
                             "15 InvBlendFactor"};

// The corners of the immediate path's quads.
KTVEC3 g_QuadCorners[4];

// base + (r - 0.5) x variance, one draw.
float Vary(float base, float variance) {
  // For draws from 0 to 1 the variance is the full width of the spread, centred on base: base 10,
  // variance 4 and a draw of 0.75 give 11.
  return float(double(base) + (double(ParticleRand()) - 0.5) * variance);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Writes the first 16 bytes of a vertex and leaves the texture coordinates behind them as
// CreateBuffers stored them, so a refill needn't repeat them.
void Put(unsigned char* vertex, const KTVEC3& p, uint32_t colour) {
  memcpy(vertex, &p, 12);
  memcpy(vertex + 12, &colour, 4);
}

KTVEC3 Combine(const float* p, const float* a, double sa, const float* b, double sb) {
  return KTVEC3(float(p[0] + a[0] * sa + b[0] * sb), float(p[1] + a[1] * sa + b[1] * sb),
                float(p[2] + a[2] * sa + b[2] * sb));
}

// The camera-facing square of a particle: p -+ R -+ U.
void Square(unsigned char* v, const defParticle& q, const KTMATRIX* m) {
  // Rows 0 and 1 of the inverse view matrix are the camera's right and up axes in world space.
  const float* r = &m->m[0];
  const float* u = &m->m[4];
  double s = q.size;
  // The corner order, -R-U, +R-U, -R+U, +R+U, must match the texture coordinates and the index
  // pattern in CreateBuffers.
  Put(v, Combine(q.position, r, -s, u, -s), q.colour);
  Put(v + kStride, Combine(q.position, r, s, u, -s), q.colour);
  Put(v + 2 * kStride, Combine(q.position, r, -s, u, s), q.colour);
  Put(v + 3 * kStride, Combine(q.position, r, s, u, s), q.colour);
}

void Normalise(double d[3]) {
  double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero vector stays zero instead of being divided by zero; FillLines relies on this for
  // particles that neither moved nor have a velocity.
  if (len > 0)
    for (int i = 0; i < 3; ++i) d[i] /= len;
}

}  // namespace

ktParticle::~ktParticle() {
  // ktParticle::Clear keeps the sub-meshes, so the base version is called as well to drop them.
  Clear();
  ktMesh::Clear();
}

void ktParticle::Clear() {
  name.Assign(nullptr);
  forces.DeleteAll();
  children.DeleteAll();
  delete emitter;
  emitter = nullptr;
}

// Stores the number and nothing else: the particle array changes at the next Reset and the buffers
// at the next CreateBuffers.
void ktParticle::SetCount(int n) { count = Clamp(n, 0, kParticleMaxCount); }

void ktParticle::CreateBuffers() {
  ktMesh::Clear();
  ktRDevBase* device = g_RDevice.device;
  // With no device or a count of 0, mesh stays null; the old buffers are already gone by then, and
  // the children still get their turn below.
  ktMeshBase* mesh = device && count > 0 ? device->CreateMesh(true) : nullptr;
  // At kParticleMaxCount this is 4,194,304 vertices and 6,291,456 indices, well within 32 bits.
  const uint32_t vertexCount = 4 * uint32_t(count);
  // 16-bit indices would wrap past 16,384 particles and draw with other particles' vertices.
  const uint32_t fvf = vertexCount > 65536 ? kParticleFVF | kMeshIndex32 : kParticleFVF;
  if (mesh && mesh->Create(fvf, vertexCount, 6 * uint32_t(count))) {
    AddMesh(mesh);
    void *v = nullptr, *idx = nullptr;
    mesh->Lock(&v, &idx);
    if (v && idx) {
      static const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      unsigned char* bytes = static_cast<unsigned char*>(v);
      for (uint32_t i = 0; i < vertexCount; ++i) memcpy(bytes + kStride * i + 16, uv[i % 4], 8);
      // Straight into the locked array, a call less per index: a file may ask for a million
      // particles.
      static const uint32_t corner[6] = {0, 1, 2, 1, 3, 2};
      unsigned char* out = static_cast<unsigned char*>(idx);
      // The index width comes from the mesh that was made, not from the flag that was asked for.
      const bool wide = mesh->indexSize == 4;
      for (uint32_t i = 0; i < uint32_t(count); ++i)
        for (uint32_t k = 0; k < 6; ++k) {
          const size_t n = 6 * size_t(i) + k;
          // Particle 2 owns vertices 8 to 11 and gets the indices 8, 9, 10 and 9, 11, 10: two
          // triangles sharing the edge 9-10.
          const uint32_t value = 4 * i + corner[k];
          // Loses nothing where it is used with a 16-bit mesh made here: 65,536 vertices at most
          // mean a highest index of 65,535.
          const uint16_t narrow = uint16_t(value);
          if (wide) memcpy(out + 4 * n, &value, 4);
          else memcpy(out + 2 * n, &narrow, 2);
        }
    }
    mesh->Unlock();
  } else {
    // The mesh was not handed to AddMesh, so it is still this function's to free; deleting null
    // does nothing.
    delete mesh;
  }
  for (int i = 0; i < children.count; ++i) children[i]->CreateBuffers();
}

void ktParticle::FillBuffers(const float eye[3], const KTMATRIX* m) {
  if (current) {
    void* v = nullptr;
    current->Lock(&v, nullptr);
    // The particle array and the buffer are sized by separate calls, so they can disagree; a
    // buffer too small for the array is left unwritten rather than overrun.
    if (v && current->vertexCount >= 4 * uint32_t(particles.count)) {
      if (renderMode == 1) FillLines(static_cast<unsigned char*>(v), eye, m);
      else FillPoints(static_cast<unsigned char*>(v), m);
    }
    current->Unlock();
  }
  for (int i = 0; i < children.count; ++i) children[i]->FillBuffers(eye, m);
}

void ktParticle::FillPoints(unsigned char* v, const KTMATRIX* m) {
  // A particle's vertices sit at its array index times four, 96 bytes apart, matching the fixed
  // indices. Unborn particles are written too, since skipping one would leave stale vertices in
  // its slot.
  for (int i = 0; i < particles.count; ++i) Square(v + 4 * kStride * size_t(i), particles[i], m);
}

void ktParticle::FillLines(unsigned char* v, const float eye[3], const KTMATRIX* m) {
  for (int i = 0; i < particles.count; ++i) {
    const defParticle& q = particles[i];
    unsigned char* out = v + 4 * kStride * size_t(i);
    double d[3], e[3];
    // The beam follows the last step's actual movement. A particle that has just spawned has
    // previous equal to position, or hardly moved at all, so its velocity gives the direction
    // instead.
    bool moved = false;
    for (int k = 0; k < 3; ++k) {
      d[k] = double(q.position[k]) - q.previous[k];
      moved |= std::fabs(d[k]) > 0.0001;
      e[k] = double(eye[k]) - q.position[k];
    }
    if (!moved)
      for (int k = 0; k < 3; ++k) d[k] = q.velocity[k];
    Normalise(d);
    Normalise(e);
    // Both vectors are unit length, so this is the cosine of the angle between flight and line of
    // sight; above 0.9 they lie within about 26 degrees of each other, in either direction.
    if (std::fabs(d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) > 0.9) {
      Square(out, q, m);  // flying at the eye: a beam would have no width
      continue;
    }
    // The beam reaches ahead by one second of travel: a velocity of (0, 3, 4) gives a length of 5,
    // whatever the last step's distance was.
    const double speed = std::sqrt(double(q.velocity[0]) * q.velocity[0] +
                                   double(q.velocity[1]) * q.velocity[1] +
                                   double(q.velocity[2]) * q.velocity[2]);
    // The cross product is perpendicular to both flight and line of sight, so the beam turns its
    // width to the eye. Its length is the sine of their angle, hence the second Normalise. With no
    // direction at all it is zero, and the four corners fall on one point.
    double side[3] = {d[1] * e[2] - d[2] * e[1], d[2] * e[0] - d[0] * e[2],
                      d[0] * e[1] - d[1] * e[0]};
    Normalise(side);
    float s[3], dir[3];
    for (int k = 0; k < 3; ++k) s[k] = float(side[k] * q.size), dir[k] = float(d[k]);
    float end[3];
    for (int k = 0; k < 3; ++k) end[k] = float(q.position[k] + d[k] * speed);
    Put(out, Combine(q.position, s, -1, dir, 0), q.colour);
    Put(out + kStride, Combine(q.position, s, 1, dir, 0), q.colour);
    Put(out + 2 * kStride, Combine(end, s, -1, dir, 0), q.colour);
    Put(out + 3 * kStride, Combine(end, s, 1, dir, 0), q.colour);
  }
}

void ktParticle::Spawn(int i) {
  if (i < 0 || i >= particles.count) return;
  defParticle& q = particles[i];
  // Without an emitter the birth point is the system's world position, so world must be up to date
  // before Spawn is called.
  float at[3] = {world[0], world[1], world[2]};
  if (emitter) emitter->GetPoint(at, world);
  memcpy(q.position, at, 12);
  // Keeps the line direction from being measured back to where the slot's former particle died.
  memcpy(q.previous, at, 12);
  q.size = Vary(params[kSize], params[kSizeVariance]);
  q.weight = Vary(params[kParticleWeight], params[kParticleWeightVariance]);
  // A braced list is evaluated left to right, so elevation is drawn before azimuth. Reordering any
  // draw in this function would change every later value for the same random sequence.
  float angles[3] = {Vary(params[kElevation], params[kElevationVariance]),
                     Vary(params[kAzimuth], params[kAzimuthVariance]), 1};
  KTVEC3 dir;
  SphericalToVector(&dir, angles);
  float speed = Vary(params[kSpeed], params[kSpeedVariance]);
  q.velocity[0] = float(double(dir.x) * speed);
  q.velocity[1] = float(double(dir.y) * speed);
  q.velocity[2] = float(double(dir.z) * speed);
  // Unlike the values from Vary, the range is added on one side: life 2, range 1 and a draw of
  // 0.25 give 2.25 seconds.
  q.life = float(double(params[kLife]) + double(ParticleRand()) * params[kLifeRange]);
  q.age = 0;
  // A negative start time sets the birth point back along the velocity: at -2 seconds, a speed of
  // 3 starts the particle 6 units behind the emitter point. previous keeps the emitter point
  // itself.
  if (params[kStartTime] < 0)
    for (int k = 0; k < 3; ++k)
      q.position[k] = float(q.position[k] + double(q.velocity[k]) * params[kStartTime]);
}

void ktParticle::Reset() {
  time = 0;
  spinAngle = 0;
  particles.SetSize(count);
  // Spawn sets neither colour nor any default for it, so the zeroing is what gives a new particle
  // a defined colour before its first update.
  if (particles.data) memset(static_cast<void*>(particles.data), 0, sizeof(defParticle) * size_t(count));
  const float* anchor = Anchor();
  for (int k = 0; k < 3; ++k) {
    motion[k] = 0;
    // Must come before the Spawn loop, which reads world, and before the children's Reset, whose
    // anchor is this same array.
    world[k] = float(double(anchor[k]) + offset[k]);
    velocity[k] = startVelocity[k];
  }
  for (int i = 0; i < particles.count; ++i) {
    Spawn(i);
    // A negative age is the wait until birth. With a life range of 4 and a draw of 0.5 the age is
    // -2, so the particle appears after two seconds of updates. Spawn sets age to 0, so this has
    // to follow it.
    if (systemFlags & kParticleStagger)
      particles[i].age = float(-(double(ParticleRand()) * params[kLifeRange]));
  }
  for (int i = 0; i < children.count; ++i) children[i]->Reset();
}

bool ktParticle::Update(float dt, ktParticle*) {
  time = float(double(time) + dt);
  // Before the start time nothing moves and the children are not updated either; returning true
  // tells the caller that the system still has something to come.
  if (time < params[kStartTime]) return true;
  // Jumping back to the start time keeps time below the end time, which the rebirth test further
  // down requires.
  if ((systemFlags & kParticleStagger) && time >= params[kEndTime]) time = params[kStartTime];
  bool alive = systemFlags & kParticleStagger;
  const float* anchor = Anchor();
  for (int f = 0; f < forces.count; ++f) {
    // The target is set again before each use because Attach and SetPosition may have changed the
    // anchor since the last step.
    forces[f]->target = anchor;
    forces[f]->Apply(dt, motion, velocity, weight, time);
  }
  // The body moves after its forces have changed its velocity. Particles below move first, so a
  // force acting on their velocity shows in their position one step later.
  for (int k = 0; k < 3; ++k) {
    motion[k] = float(motion[k] + double(velocity[k]) * dt);
    world[k] = float(double(anchor[k]) + offset[k] + motion[k]);
  }
  if (spin != 0) {
    spinAngle = float(double(spinAngle) + dt);
    while (spinAngle > 6.2831855f) spinAngle -= 6.2831855f;
    double a = double(spinAngle) * spin, b = a + 1.5707964f;
    const double s[8] = {std::sin(a), std::cos(a), std::sin(b), std::cos(b),
                         -std::sin(a), -std::cos(a), -std::sin(b), -std::cos(b)};
    // Four points a quarter turn apart on a circle around the texture's centre, with half the unit
    // square's diagonal as radius. At a = 45 degrees they are the texture's own corners (1,1),
    // (1,0), (0,0), (0,1).
    for (int i = 0; i < 8; ++i) spinUV[i] = float(0.5 + 0.707107 * s[i]);
  }
  // An inverted box is the neutral start for the minimum and maximum below; with no born particle
  // and no children it stays inverted.
  boundsMin = KTVEC3(FLT_MAX, FLT_MAX, FLT_MAX);
  boundsMax = KTVEC3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  systemFlags &= ~uint32_t(kParticleOwnAlive);
  float largest = 0;
  // keyCount is a public field, so it is capped here before it indexes the key array.
  const uint32_t keys_ = keyCount > uint32_t(kParticleKeys) ? uint32_t(kParticleKeys) : keyCount;
  for (int i = 0; i < particles.count; ++i) {
    defParticle& q = particles[i];
    q.age = float(double(q.age) + dt);
    // Unborn particles do not move, count as alive or widen the bounds.
    if (q.age < 0) continue;
    for (int k = 0; k < 3; ++k) {
      q.previous[k] = q.position[k];
      q.position[k] = float(q.position[k] + double(q.velocity[k]) * dt);
    }
    // Rebirth happens within the step of death, so the slot carries on below at age 0. If the new
    // life is not above 0, the next test treats it as dead again.
    if (q.age >= q.life && time < params[kEndTime] && !(systemFlags & kParticleStopped)) Spawn(i);
    if (q.life <= q.age) {
      if (keys_ > 0) q.colour = keys[keys_ - 1];
    } else {
      systemFlags |= kParticleOwnAlive;
      if (params[kGrowth] != 0) q.size = float(q.size + double(params[kGrowth]) * dt);
      for (int f = 0; f < forces.count; ++f) {
        forces[f]->target = anchor;
        forces[f]->Apply(dt, q.position, q.velocity, q.weight, q.age);
      }
      if (keys_ == 1) {
        q.colour = keys[0];
      } else if (keys_ >= 2) {
        // This branch has life above age and age not negative, so the division is by a positive
        // number. With 5 keys, life 2 and age 0.75, f is 4 / 2 x 0.75 = 1.5: halfway between keys
        // 1 and 2.
        double f = double(keys_ - 1) / q.life * q.age;
        // The upper limit keeps keys[k + 1] inside the used keys even if rounding lifts f to the
        // last key.
        int k = Clamp(int(f), 0, int(keys_) - 2);
        double t = f - k;
        uint32_t c = 0;
        for (int b = 0; b < 4; ++b) {
          double lo = (keys[k] >> (8 * b)) & 255, hi = (keys[k + 1] >> (8 * b)) & 255;
          // Each byte is blended on its own and truncated, so no channel carries into the next:
          // 200 and 100 at t = 0.5 give 150.
          c |= uint32_t(int(lo + (hi - lo) * t) & 255) << (8 * b);
        }
        q.colour = c;
      }
      alive = true;
    }
    boundsMin = KTVEC3(std::fmin(boundsMin.x, q.position[0]), std::fmin(boundsMin.y, q.position[1]),
                       std::fmin(boundsMin.z, q.position[2]));
    boundsMax = KTVEC3(std::fmax(boundsMax.x, q.position[0]), std::fmax(boundsMax.y, q.position[1]),
                       std::fmax(boundsMax.z, q.position[2]));
    if (q.size > largest) largest = q.size;
  }
  // Widened by the largest size among this system's born particles before the children's boxes are
  // merged, since those have been widened by their own.
  boundsMin = KTVEC3(boundsMin.x - largest, boundsMin.y - largest, boundsMin.z - largest);
  boundsMax = KTVEC3(boundsMax.x + largest, boundsMax.y + largest, boundsMax.z + largest);
  for (int i = 0; i < children.count; ++i) {
    ktParticle* c = children[i];
    // The children run after world has moved, so they follow this step's position. One living
    // child keeps its parent alive.
    if (c->Update(dt, this)) alive = true;
    boundsMin = KTVEC3(std::fmin(boundsMin.x, c->boundsMin.x), std::fmin(boundsMin.y, c->boundsMin.y),
                       std::fmin(boundsMin.z, c->boundsMin.z));
    boundsMax = KTVEC3(std::fmax(boundsMax.x, c->boundsMax.x), std::fmax(boundsMax.y, c->boundsMax.y),
                       std::fmax(boundsMax.z, c->boundsMax.z));
  }
  if (alive) systemFlags |= kParticleAlive;
  else systemFlags &= ~uint32_t(kParticleAlive);
  if (current && g_RDevice.device) {
    KTMATRIX inverse;
    g_RDevice.device->GetViewInverse(&inverse);
    // The translation row of the inverse view matrix is the camera's position in the world.
    const float eye[3] = {inverse[12], inverse[13], inverse[14]};
    FillBuffers(eye, &inverse);
  }
  return alive;
}

void ktParticle::Draw() {
  ktRDevBase* device = g_RDevice.device;
  if (device) {
    device->SetBlend(blendSource, blendDestination);
    ktMesh::Draw();
  }
  for (int i = 0; i < children.count; ++i) children[i]->Draw();
}

void ktParticle::RenderView(const float eye[3], const KTMATRIX* m) {
  Render(eye, &m->m[0], &m->m[4]);
}

void ktParticle::Render(const float eye[3], const float right[3], const float up[3]) {
  ktRDevBase* device = g_RDevice.device;
  if (device) {
    device->SetBlend(blendSource, blendDestination);
    if (renderMode == 1) RenderLines(eye, right, up);
    else RenderPoints(eye, right, up);
  }
  for (int i = 0; i < children.count; ++i) children[i]->Render(eye, right, up);
}

void ktParticle::RenderPoints(const float*, const float right[3], const float up[3]) {
  ktRDevBase* device = g_RDevice.device;
  device->SetTexture(int(texture), 0);
  // Replaces the device's quad coordinates with the rotated ones; they are put back to the whole
  // texture after the loop so that later quads don't inherit the rotation.
  if (spin != 0) device->SetQuadUV(spinUV, 0);
  const KTVEC3 r(right[0], right[1], right[2]), u(up[0], up[1], up[2]);
  for (int i = 0; i < particles.count; ++i) {
    const defParticle& q = particles[i];
    if (q.age < 0) continue;
    KTVEC3 p(q.position[0], q.position[1], q.position[2]);
    BillboardQuad(g_QuadCorners, &p, q.size, &u, &r);
    device->DrawQuad(g_QuadCorners, q.colour);
  }
  if (spin != 0) {
    static const float whole[4] = {0, 0, 1, 1};
    device->SetQuadUVRect(whole, 0);
  }
}

void ktParticle::RenderLines(const float eye[3], const float*, const float*) {
  ktRDevBase* device = g_RDevice.device;
  device->SetTexture(int(texture), 0);
  const KTVEC3 e(eye[0], eye[1], eye[2]);
  for (int i = 0; i < particles.count; ++i) {
    const defParticle& q = particles[i];
    if (q.age < 0) continue;
    KTVEC3 p0(q.position[0], q.position[1], q.position[2]);
    // The immediate path takes the beam straight from the velocity, one second long, without
    // looking at the previous position as FillLines does.
    KTVEC3 p1(q.position[0] + q.velocity[0], q.position[1] + q.velocity[1],
              q.position[2] + q.velocity[2]);
    BeamQuad(g_QuadCorners, &p0, &p1, q.size, &e);
    device->DrawQuad(g_QuadCorners, q.colour);
  }
}

// Stores any number; the drawing code treats everything but 1 as points. SetProperty clamps before
// it calls this, the file loader does not.
void ktParticle::SetRenderMode(int mode) { renderMode = mode; }

void ktParticle::SetTexture(ktTexture* cache) {
  if (cache) texture = uint32_t(cache->LoadTexture(textureName.text, 11));
  for (int i = 0; i < children.count; ++i) children[i]->SetTexture(cache);
}

void ktParticle::SetStagger(bool on) {
  if (on) systemFlags |= kParticleStagger;
  else systemFlags &= ~uint32_t(kParticleStagger);
  for (int i = 0; i < children.count; ++i) children[i]->SetStagger(on);
}

void ktParticle::Start() {
  systemFlags &= ~uint32_t(kParticleStopped);
  for (int i = 0; i < children.count; ++i) children[i]->Start();
}

void ktParticle::Stop() {
  systemFlags |= kParticleStopped;
  for (int i = 0; i < children.count; ++i) children[i]->Stop();
}

void ktParticle::SetEmitter(ktEmitter* e) {
  // Passing the emitter already held must do nothing, or it would be deleted and then kept.
  // Otherwise the system takes ownership of e.
  if (e == emitter) return;
  delete emitter;
  emitter = e;
}

void ktParticle::Attach(const float* anchor, ktParticle* parentSystem) {
  // The pointer is kept, not the position, so whatever it points to must outlive the attachment. A
  // parent system takes precedence over the anchor.
  target = parentSystem ? parentSystem->world : anchor;
  for (int i = 0; i < forces.count; ++i) forces[i]->target = anchor;
  for (int i = 0; i < children.count; ++i) children[i]->Attach(anchor, this);
}

void ktParticle::SetPosition(const float pos[3]) {
  memcpy(ownPosition, pos, 12);
  target = nullptr;
}

void ktParticle::AddChild(ktParticle* child) {
  if (!child) return;
  // The child will follow this system's world array in place, and this system owns it from here
  // on.
  child->Attach(world, this);
  child->parent = this;
  children.Add(child);
}

ktParticle* ktParticle::Clone() {
  auto* c = new ktParticle;
  c->name.Assign(name.text);
  c->systemFlags = systemFlags;
  c->time = time;
  c->emitter = emitter ? emitter->Clone() : nullptr;
  // The copy follows the same outside anchor as the original, but its parent stays null until
  // someone adds it to a system.
  c->target = target;
  memcpy(c->ownPosition, ownPosition, 12);
  memcpy(c->offset, offset, 12);
  memcpy(c->startVelocity, startVelocity, 12);
  memcpy(c->motion, motion, 12);
  memcpy(c->world, world, 12);
  memcpy(c->velocity, velocity, 12);
  c->weight = weight;
  c->spin = spin;
  c->renderMode = renderMode;
  c->count = count;
  memcpy(c->params, params, sizeof params);
  c->keyCount = keyCount;
  memcpy(c->keys, keys, sizeof keys);
  c->blendSource = blendSource;
  c->blendDestination = blendDestination;
  c->spinAngle = spinAngle;
  memcpy(c->spinUV, spinUV, sizeof spinUV);
  c->textureName.Assign(textureName.text);
  c->texture = texture;
  c->boundsMin = boundsMin;
  c->boundsMax = boundsMax;
  // Ages, positions and velocities are copied too, so the clone continues from the same moment
  // rather than starting afresh.
  c->particles = particles;
  for (int i = 0; i < forces.count; ++i) c->forces.Add(forces[i]->Clone());
  // AddChild points each cloned child at the clone's world; a plain copy of target would leave it
  // following the original.
  for (int i = 0; i < children.count; ++i) c->AddChild(children[i]->Clone());
  c->CreateBuffers();
  return c;
}

const char* ktParticle::SetProperty(int index, const char* text) {
  switch (index) {
    case 0: return SetVectorText(offset, text);
    case 1: return SetVectorText(startVelocity, text);
    case 2: return SetFloatText(&weight, text);
    case 3: return SetFloatText(&spin, text);
    case 4: SetRenderMode(Clamp(EvalInt(text), 0, 1)); break;
    case 5: textureName.Assign(text); break;
    case 6:
      SetCount(EvalInt(text));
      // Restarts the system and its children, sizing the particle array to the new count before
      // the buffers are rebuilt to match.
      Reset();
      CreateBuffers();
      break;
    case 22: blendSource = uint32_t(Clamp(EvalInt(text), 0, 15)); break;
    case 23: blendDestination = uint32_t(Clamp(EvalInt(text), 0, 15)); break;
    case 24: keyCount = uint32_t(Clamp(EvalInt(text), 1, kParticleKeys)); break;
    default:
      // Property 7 is params[0], the start time, and 21 is params[14], the weight variance; in the
      // same way 25 to 40 map to keys 0 to 15.
      if (index >= 7 && index <= 21) return SetFloatText(&params[index - 7], text);
      if (index >= 25 && index <= 40) return SetColorText(&keys[index - 25], text);
      return text;
  }
  // Returns the value as stored, so the caller sees the effect of clamping: a count of 5000000
  // comes back as 1048576.
  return GetProperty(index, nullptr);
}

const char* ktParticle::GetProperty(int index, int* type) {
  int dummy;
  // Lets a caller that wants just the text pass null for type.
  int& t = type ? *type : dummy;
  switch (index) {
    case 0: t = kValueVector; return FormatVector(offset);
    case 1: t = kValueVector; return FormatVector(startVelocity);
    case 2: t = kValueFloat; return FormatFloat(weight);
    case 3: t = kValueFloat; return FormatFloat(spin);
    case 4:
      t = kValueEnum;
      // A mode or factor kept from a file may lie outside the name tables.
      return renderMode == 0 || renderMode == 1 ? kModeNames[renderMode] : Format("%d", renderMode);
    case 5: t = kValueText; return textureName.text ? textureName.text : "";
    case 6: t = kValueCount; return Format("%d", count);
    case 22:
    case 23: {
      t = kValueEnum;
      uint32_t f = index == 22 ? blendSource : blendDestination;
      return f < 16 ? kBlendNames[f] : Format("%d", int(f));
    }
    case 24: t = kValueInt; return Format("%d", int(keyCount));
    default:
      if (index >= 7 && index <= 21) {
        t = kValueFloat;
        return FormatFloat(params[index - 7]);
      }
      if (index >= 25 && index <= 40) {
        t = kValueColor;
        return FormatDeviceColor(keys[index - 25]);
      }
      // Null marks an index with no property; type is left untouched.
      return nullptr;
  }
}
