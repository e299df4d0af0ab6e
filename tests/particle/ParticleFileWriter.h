// Writes particle-system files for the tests, from systems built in memory, with the forces'
// and emitters' own Save.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "particle/ktEmitter.h"
#include "particle/ktForce.h"
#include "particle/ktParticle.h"

namespace particlefile {

inline void U32(std::vector<char>& out, uint32_t v) {
  out.insert(out.end(), reinterpret_cast<char*>(&v), reinterpret_cast<char*>(&v) + 4);
}
inline void Bytes(std::vector<char>& out, const void* p, size_t n) {
  out.insert(out.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
}
// The size counts the payload alone, not the 8 bytes of id and size: a 4-byte payload gives 12
// bytes with size 4.
inline std::vector<char> Chunk(uint32_t id, const std::vector<char>& payload) {
  std::vector<char> out;
  U32(out, id);
  U32(out, uint32_t(payload.size()));
  Bytes(out, payload.data(), payload.size());
  return out;
}
inline void Append(std::vector<char>& out, const std::vector<char>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// Fields go out in file order with no padding and no range check, so a test can set out-of-range
// values and have them reach the loader.
inline std::vector<char> Parameters(const ktParticle& s) {
  std::vector<char> p;
  Bytes(p, s.offset, 12);
  Bytes(p, s.startVelocity, 12);
  Bytes(p, &s.weight, 4);
  Bytes(p, &s.spin, 4);
  U32(p, uint32_t(s.renderMode));
  // A system without a texture name still writes one zero byte, the terminator that separates the
  // name from the count after it.
  const char* tex = s.textureName.text ? s.textureName.text : "";
  Bytes(p, tex, strlen(tex) + 1);
  U32(p, uint32_t(s.count));
  Bytes(p, s.params, sizeof s.params);
  U32(p, s.keyCount);
  Bytes(p, s.keys, sizeof s.keys);
  U32(p, s.blendSource);
  U32(p, s.blendDestination);
  return p;
}

template <typename T>
std::vector<char> Saved(T* object) {
  // GetSaveSize must match what Save writes: more would run past this buffer, less would leave
  // zeros at its end.
  std::vector<char> out(size_t(object->GetSaveSize()));
  char* cursor = out.data();
  object->Save(cursor);
  return out;
}

// The 0x20000 chunk of a system: parameters, emitter, forces, children, terminator.
inline std::vector<char> System(ktParticle& s) {
  std::vector<char> body = Chunk(0x20001, Parameters(s));
  if (s.emitter) Append(body, Chunk(0x20100, Saved(s.emitter)));
  for (int i = 0; i < s.forces.count; ++i) Append(body, Chunk(0x20200, Saved(s.forces[i])));
  // A child is a whole chunk inside its parent's payload, so its bytes count in the parent's size.
  for (int i = 0; i < s.children.count; ++i) Append(body, System(*s.children[i]));
  U32(body, 0xFFFFFFFFu);
  return Chunk(0x20000, body);
}

// Two terminators end the file: the system's own, inside its chunk, and this one for the top
// level.
inline std::vector<char> File(ktParticle& s) {
  std::vector<char> f = System(s);
  U32(f, 0xFFFFFFFFu);
  return f;
}

inline std::string Write(const std::string& name, const std::vector<char>& bytes) {
  std::string path = std::string(KT_TEST_TMP) + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

}  // namespace particlefile
