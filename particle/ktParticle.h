// ktParticle: a particle system. A fixed number of particles are born at an emitter's points
// with randomised speed, direction, life, size and weight, moved by their velocity and by
// forces, coloured along colour keys by age, and drawn as camera-facing quads or as beams along
// their velocity. The system is a ktMesh whose one sub-mesh holds four vertices and six indices
// per particle, refilled by every Update; it moves as a body under the same forces and carries
// child systems that follow it. Random draws are ParticleRand, in a fixed order. Main thread
// only; an update allocates nothing.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "core/ktMath.h"
#include "particle/ktChunk.h"
#include "render/mesh/ktMesh.h"

class ktEmitter;
class ktForce;
class ktTexture;

struct defParticle {
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  uint32_t colour;
  float age;  // seconds; negative while not yet born
  float life;
  float size;  // half the quad's side
  float weight;
  float previous[3] = {0, 0, 0};
};

enum : uint32_t {
  kParticleAlive = 1,      // the last update found something alive
  kParticleStagger = 2,    // staggered first births, looping time
  kParticleStopped = 4,    // dead particles are not reborn
  kParticleOwnAlive = 8,   // one of its own particles was alive in the last update
};

// Indices of the floats of properties 7 to 21.
enum {
  kStartTime, kEndTime, kSpeed, kSpeedVariance, kLife, kLifeRange, kElevation,
  kElevationVariance, kAzimuth, kAzimuthVariance, kSize, kSizeVariance, kGrowth,
  kParticleWeight, kParticleWeightVariance, kParticleFloats
};

const int kParticleMaxCount = 1048576;
const int kParticleKeys = 16;

class ktParticle : public ktMesh {
 public:
  uint32_t systemFlags = 0;  // kParticle*
  float time = 0;
  ktEmitter* emitter = nullptr;  // owned; NULL: births at the world position
  const float* target = nullptr;  // the anchor followed (not owned); NULL: own position
  float ownPosition[3] = {0, 0, 0};
  float offset[3] = {0, 0, 0};         // property 0
  float startVelocity[3] = {0, 0, 0};  // property 1
  float motion[3] = {0, 0, 0};         // accumulated displacement
  float world[3] = {0, 0, 0};          // anchor + offset + motion
  float velocity[3] = {0, 0, 0};
  float weight = 0;  // property 2
  float spin = 0;    // property 3
  int renderMode = 0;  // property 4: 0 points, 1 lines
  int count = 0;       // property 6
  float params[kParticleFloats] = {};  // properties 7 to 21
  uint32_t keyCount = 0;  // property 24
  uint32_t keys[kParticleKeys] = {};  // device colours, properties 25 to 40
  uint32_t blendSource = 0, blendDestination = 0;  // properties 22, 23
  float spinAngle = 0;
  float spinUV[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  kt::List<defParticle> particles;
  kt::List<ktForce*> forces;  // owned
  ktParticle* parent = nullptr;
  kt::List<ktParticle*> children;  // owned

  ktParticle() = default;
  ~ktParticle() override;

  // Name, forces, children and emitter; the buffers stay.
  void Clear() override;
  // The blend factors, the sub-mesh, then the children.
  void Draw() override;
  void ComputeBounds() override {}

  // A sub-mesh of 4 vertices and 6 indices per particle on the device (32-bit indices above
  // 65,536 vertices), texture coordinates and indices written once; children too. Nothing
  // without a device.
  virtual void CreateBuffers();
  // Vertex positions and colours of every particle (born or not), then the children's.
  virtual void FillBuffers(const float eye[3], const KTMATRIX* viewInverse);
  virtual void FillPoints(unsigned char* vertices, const KTMATRIX* viewInverse);
  virtual void FillLines(unsigned char* vertices, const float eye[3], const KTMATRIX* viewInverse);
  // One step of dt seconds; true while something is alive (or the system loops).
  virtual bool Update(float dt, ktParticle* unused = nullptr);
  virtual void RenderView(const float eye[3], const KTMATRIX* m);
  // The immediate path: one DrawQuad per born particle.
  virtual void Render(const float eye[3], const float right[3], const float up[3]);
  virtual void SetRenderMode(int mode);
  virtual void SetTexture(ktTexture* cache);
  virtual void Reset();
  virtual void SetStagger(bool on);
  virtual void Start();
  virtual void Stop();
  virtual void SetEmitter(ktEmitter* e);
  virtual void Attach(const float* anchor, ktParticle* parentSystem);
  virtual void SetPosition(const float pos[3]);
  virtual void Spawn(int i);
  virtual ktParticle* Clone();
  virtual void AddChild(ktParticle* child);
  virtual const char* SetProperty(int index, const char* text);
  virtual const char* GetProperty(int index, int* type);
  virtual void RenderPoints(const float eye[3], const float right[3], const float up[3]);
  virtual void RenderLines(const float eye[3], const float right[3], const float up[3]);

  // Sets the count, clamped to 0 .. kParticleMaxCount.
  void SetCount(int n);
  // The position the system follows.
  const float* Anchor() const { return target ? target : ownPosition; }
};

// Reads one system's chunk list (parameters, emitter, forces, children) from the reader until
// its terminator or the end of the payload; nesting deeper than 32 systems ends the list.
void ReadParticleChunks(ktParticle* system, ktChunkReader* reader, int depth = 0);
// A system loaded from a particle-system file, its textures from cache (may be NULL) and its
// buffers made; NULL when the file is found nowhere or holds no system. Not reset.
ktParticle* LoadParticleFile(const char* fileName, ktTexture* cache);
// The same over a file's bytes; fileName gives the system its name.
ktParticle* LoadParticleData(const char* data, size_t size, const char* fileName,
                             ktTexture* cache);
