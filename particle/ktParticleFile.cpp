// Particle-system files: a chunk list whose first 0x20000 chunk holds the system, itself a
// chunk list of parameters, an emitter, forces and child systems. Every read is bounded by the
// file's data: a read that would cross the end ends that list and the system keeps what it has.
#include <cmath>
#include <cstring>

#include "core/KTSTR.h"
#include "core/ktFile.h"
#include "core/ktIFace.h"
#include "particle/ktEmitter.h"
#include "particle/ktForce.h"
#include "particle/ktParticle.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"

namespace {

const uint32_t kEndOfList = 0xFFFFFFFFu;
const uint32_t kSystemChunk = 0x20000;
const uint32_t kParamChunk = 0x20001;
const uint32_t kEmitterChunk = 0x20100;
const uint32_t kForceChunk = 0x20200;
// Each nested system costs stack; deeper files are cut off here.
const int kMaxNesting = 32;

bool AllFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The whole chunk is read before anything is kept: a block holding an infinite or NaN float is
// refused (the system keeps its defaults, and the list goes on after it), since ages, lives and
// positions computed from it would be meaningless and an age turned into a key index undefined.
bool ReadParameters(ktParticle* s, ktChunkReader* r) {
  float offset[3], startVelocity[3], weight, spin, params[kParticleFloats];
  uint32_t mode, keyCount, keys[kParticleKeys], blendSource, blendDestination;
  int32_t count;
  if (!r->ReadFloats(offset, 3) || !r->ReadFloats(startVelocity, 3) || !r->ReadFloats(&weight, 1) ||
      !r->ReadFloats(&spin, 1) || !r->ReadU32(&mode))
    return false;
  const char* texture = r->ReadText();
  // The 140-byte block, field by field.
  if (!texture || !r->Read(&count, 4) || !r->ReadFloats(params, kParticleFloats) ||
      !r->ReadU32(&keyCount) || !r->Read(keys, sizeof keys) || !r->ReadU32(&blendSource) ||
      !r->ReadU32(&blendDestination))
    return false;
  if (!AllFinite(offset, 3) || !AllFinite(startVelocity, 3) || !std::isfinite(weight) ||
      !std::isfinite(spin) || !AllFinite(params, kParticleFloats)) {
    Log(255, "Particle file: parameters holding an infinite or NaN value refused");
    return true;
  }
  memcpy(s->offset, offset, sizeof offset);
  memcpy(s->startVelocity, startVelocity, sizeof startVelocity);
  s->weight = weight;
  s->spin = spin;
  s->SetRenderMode(int(mode));
  s->textureName.Assign(texture);
  s->SetCount(count);
  memcpy(s->params, params, sizeof params);
  s->keyCount = keyCount > uint32_t(kParticleKeys) ? uint32_t(kParticleKeys) : keyCount;
  memcpy(s->keys, keys, sizeof keys);
  s->blendSource = blendSource;
  s->blendDestination = blendDestination;
  if (ktRDevBase* device = g_RDevice.device)
    for (uint32_t& k : s->keys) k = device->ConvertColor(k);
  return true;
}

// Each system holds up to kParticleMaxCount particles, but the systems of one file share that
// many: otherwise a few hundred bytes of nested systems would claim gigabytes of particles and
// buffers. Systems past the budget are cut, in file order, with a log line.
void ShareParticleBudget(ktParticle* s, int* left) {
  if (s->count > *left) {
    Log(255, "Particle file: a system's %d particles cut to %d (a file holds at most %d)", s->count,
        *left, kParticleMaxCount);
    s->SetCount(*left);
  }
  *left -= s->count;
  for (int i = 0; i < s->children.count; ++i) ShareParticleBudget(s->children[i], left);
}

}  // namespace

void ReadParticleChunks(ktParticle* system, ktChunkReader* reader, int depth) {
  for (;;) {
    uint32_t id, size;
    if (!reader->ReadU32(&id) || id == kEndOfList || !reader->ReadU32(&size)) return;
    const char* payload = reader->at;
    // Where a skipped chunk ends; past the data, the list ends instead.
    const bool fits = size <= reader->Left();
    switch (id) {
      case kParamChunk:
        if (!ReadParameters(system, reader)) return;
        break;
      case kEmitterChunk:
      case kForceChunk: {
        const char* type = reader->ReadText();
        reader->at = payload;
        if (!type) return;
        bool loaded = false;
        if (id == kEmitterChunk) {
          ktEmitter* e = g_EmitterRegister.Create(type);
          if (e && e->Load(reader)) {
            system->SetEmitter(e);
            loaded = true;
          } else {
            delete e;
          }
        } else {
          ktForce* f = g_ForceRegister.Create(type);
          if (f && f->Load(reader)) {
            system->forces.Add(f);
            loaded = true;
          } else {
            delete f;
          }
        }
        if (!loaded) {
          Log(255, "Particle file: %s \"%s\" skipped", id == kEmitterChunk ? "emitter" : "force",
              type);
          if (!fits) return;
          reader->at = payload + size;
        }
        break;
      }
      case kSystemChunk: {
        if (depth + 1 >= kMaxNesting) {
          Log(255, "Particle file: systems nested deeper than %d", kMaxNesting);
          return;
        }
        auto* child = new ktParticle;
        system->AddChild(child);
        ReadParticleChunks(child, reader, depth + 1);
        break;
      }
      default:
        if (!fits) return;
        reader->at = payload + size;
        break;
    }
  }
}

ktParticle* LoadParticleData(const char* data, size_t size, const char* fileName,
                             ktTexture* cache) {
  ktChunkReader reader{data, data ? data + size : data};
  for (;;) {
    uint32_t id, chunkSize;
    if (!reader.ReadU32(&id) || id == kEndOfList || !reader.ReadU32(&chunkSize)) return nullptr;
    if (id == kSystemChunk) break;
    if (!reader.Skip(chunkSize)) return nullptr;
  }
  auto* system = new ktParticle;
  system->name.Assign(GetFileName(fileName));
  ReadParticleChunks(system, &reader, 0);
  int budget = kParticleMaxCount;
  ShareParticleBudget(system, &budget);
  system->SetTexture(cache);
  system->CreateBuffers();
  return system;
}

ktParticle* LoadParticleFile(const char* fileName, ktTexture* cache) {
  ktFile* file = OpenFile(fileName);
  if (!file) return nullptr;
  ktParticle* system = LoadParticleData(reinterpret_cast<const char*>(file->base), file->size,
                                        fileName, cache);
  delete file;
  return system;
}
