// Batching: the engine draws its 2D interface one small quad at a time (a glyph is a texture of
// its own), and a software rasteriser pays for every GL draw and every change of texture in state
// copies. User-pointer triangle draws of the fixed-function pipeline are therefore held while
// nothing but stage 0's texture and the vertices change, and go to GL as one draw: up to
// kBatchUnits textures on units of their own, read through stage 0's sampler object, each vertex
// naming its texture. Strips and fans stay separate primitives (primitive restart) and every
// vertex keeps its order, so each primitive is rasterised exactly as it would be alone. Whatever
// else touches GL draws the held batch first (MakeCurrent and the upload unit), so the order of
// effects is Direct3D's.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/resources.h"

namespace ktd3d9 {

namespace {
// Textures that share a batch with others: every pixel of a batch of n textures is shaded
// choosing among n, which small quads (glyphs, icons) pay for gladly and big ones would not.
bool Small(const BaseTexture* t) { return !t || (t->width <= 64 && t->height <= 64); }

GLenum Mode(D3DPRIMITIVETYPE type) {
  return type == D3DPT_TRIANGLEFAN ? GL_TRIANGLE_FAN : type == D3DPT_TRIANGLESTRIP ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
}
}  // namespace

bool Device::Batchable(D3DPRIMITIVETYPE type, UINT stride) const {
  if (!batching || vs || ps || stride % 4 != 0) return false;
  if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN) return false;
  const BaseTexture* t = texImpl[0];
  return !t || (t->target == GL_TEXTURE_2D && !(t->usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)));
}

bool Device::JoinBatch(D3DPRIMITIVETYPE type, const void* vertices, UINT numVertices, UINT stride,
                       const void* indices, UINT indexBytes, UINT numIndices, UINT minIndex) {
  // Since the batch's first draw gave GL its state, only stage 0's texture may have changed (the
  // layout bit stays set until the batch is drawn; a new layout also changes the stage keys).
  if (!batch.open || type != batch.type || stride != batch.stride) return false;
  constexpr uint32_t kinds = (kDirtyLights << 1) - 1;  // kDirtyAll sets bits no kind uses
  if ((dirty & kinds & ~kDirtyLayout) || dirtySamplers || (dirtyTextures & ~1u)) return false;
  BaseTexture* t = texImpl[0];
  int unit = 0;
  while (unit < batch.count && batch.impl[unit] != t) ++unit;
  if (unit == batch.count) {
    if (batch.count == kBatchUnits || !Small(t) || !Small(batch.impl[0])) return false;
    batch.textures[unit] = textures[0];
    batch.impl[unit] = t;
    if (textures[0]) textures[0]->AddRef();
    ++batch.count;
  }
  AddToBatch(vertices, numVertices, stride, indices, indexBytes, numIndices, minIndex, unit);
  dirtyTextures &= ~1u;
  return true;
}

void Device::AddToBatch(const void* vertices, UINT numVertices, UINT stride, const void* indices, UINT indexBytes,
                        UINT numIndices, UINT minIndex, int unit) {
  batch.open = true;
  const uint32_t base = (uint32_t)(batch.vertices.size() / stride);
  const uint8_t* from = static_cast<const uint8_t*>(vertices) + (size_t)minIndex * stride;
  batch.vertices.insert(batch.vertices.end(), from, from + (size_t)numVertices * stride);
  batch.units.insert(batch.units.end(), numVertices, float(unit));
  if (batch.draws > 0 && batch.type != D3DPT_TRIANGLELIST) batch.indices.push_back(~0u);
  batch.spans.push_back({(uint32_t)batch.indices.size(), indices ? numIndices : numVertices, unit});
  if (indices) {
    for (UINT i = 0; i < numIndices; ++i) {
      const uint32_t v = indexBytes == 2 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
      batch.indices.push_back(base + v - minIndex);
    }
  } else {
    for (UINT i = 0; i < numVertices; ++i) batch.indices.push_back(base + i);
  }
  ++batch.draws;
}

void Device::FlushBatch() {
  if (!batch.open) return;
  batch.open = false;  // first: the calls below must not come back here
  if (batch.draws > 0) {
    const UINT stride = batch.stride;
    const size_t n = batch.units.size(), vbytes = batch.vertices.size();
    // Vertices and their units in one piece, so that a re-specified buffer cannot part them.
    batch.vertices.resize(vbytes + n * 4);
    std::memcpy(batch.vertices.data() + vbytes, batch.units.data(), n * 4);
    const size_t at = Stream(GL_ARRAY_BUFFER, streamVBO, &streamVBOSize, &streamVBOUsed, stride,
                             batch.vertices.data(), batch.vertices.size());
    const uint32_t layoutChanged = dirty & kDirtyLayout;
    ApplyLayout(batch.layout, streamVBO, 0, stride);
    dirty |= layoutChanged;  // the layout set since is still to be given
    Program* drawn = curProgram;
    bool oneAtATime = false;
    if (batch.count > 1) {
      // Stage 0 reads the batch's units: the same stages, choosing by vertex.
      Program* p = ProgramFor(FFVertexShader(BatchVertexKey(vkey)), FFFragmentShader(BatchFragmentKey(fkey, batch.count)),
                              nullptr, nullptr);
      if (p->name) {
        drawn = p;
        glUseProgram(p->name);
        for (int u = 0; u < batch.count; ++u) {
          glActiveTexture(GL_TEXTURE0 + kBatchFirstUnit + u);
          glBindTexture(GL_TEXTURE_2D, batch.impl[u] && batch.impl[u]->name ? batch.impl[u]->name : dummy[0]);
        }
        // The draw's base vertex (at / stride) offsets this array as well.
        const size_t units = at + vbytes - at / stride * 4;
        glVertexAttribPointer(kAttrBatchUnit, 1, GL_FLOAT, GL_FALSE, 4, reinterpret_cast<const void*>(units));
        glEnableVertexAttribArray(kAttrBatchUnit);
      } else {
        oneAtATime = true;  // logged where the stage failed; each draw then binds its own texture
      }
    }
    const size_t ibase = Stream(GL_ELEMENT_ARRAY_BUFFER, streamIBO, &streamIBOSize, &streamIBOUsed, 4,
                                batch.indices.data(), batch.indices.size() * 4);
    const GLint baseVertex = (GLint)(at / stride);
    if (oneAtATime) {
      glActiveTexture(GL_TEXTURE0);
      for (const DrawBatch::Span& d : batch.spans) {
        const BaseTexture* t = batch.impl[d.unit];
        unitTex[0] = t && t->name ? t->name : dummy[0];
        unitTarget[0] = GL_TEXTURE_2D;
        glBindTexture(GL_TEXTURE_2D, unitTex[0]);
        glDrawElementsBaseVertex(Mode(batch.type), (GLsizei)d.count, GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(ibase + (size_t)d.first * 4), baseVertex);
        ++glDraws;
      }
    } else {
      const bool restart = batch.type != D3DPT_TRIANGLELIST && batch.draws > 1;
      if (restart) {
        glEnable(GL_PRIMITIVE_RESTART);
        glPrimitiveRestartIndex(~0u);
      }
      glDrawElementsBaseVertex(Mode(batch.type), (GLsizei)batch.indices.size(), GL_UNSIGNED_INT,
                               reinterpret_cast<const void*>(ibase), baseVertex);
      ++glDraws;
      if (restart) glDisable(GL_PRIMITIVE_RESTART);
    }
    if (drawn != curProgram) {
      glDisableVertexAttribArray(kAttrBatchUnit);
      curProgram = drawn;  // the next draw gives GL its own program
    }
    Check("batched draw");
  }
  for (int u = 0; u < batch.count; ++u)
    if (batch.textures[u]) batch.textures[u]->Release();
  std::fill(batch.textures, batch.textures + kBatchUnits, nullptr);
  std::fill(batch.impl, batch.impl + kBatchUnits, nullptr);
  batch.count = batch.draws = 0;
  batch.vertices.clear();
  batch.units.clear();
  batch.indices.clear();
  batch.spans.clear();
}

}  // namespace ktd3d9
