// Drawing: the GL state a draw needs (given only when it changed), the program, textures and
// samplers, the vertex layout, and the streamed and buffered draw calls.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/resources.h"

namespace ktd3d9 {

namespace {
// A factor outside 1 to 15 (0 from a fresh state, or a stored value from a file) keeps `kept`,
// the GL factor last applied on that side.
GLenum Blend(DWORD b, bool* usesConstant, GLenum kept) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: *usesConstant = true; return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: *usesConstant = true; return GL_ONE_MINUS_CONSTANT_COLOR;
    case D3DBLEND_BOTHSRCALPHA:
    case D3DBLEND_BOTHINVSRCALPHA: return GL_ONE;  // only meaningful as the source
    default: return kept;
  }
}

// Source and destination factors, with BOTHSRCALPHA and BOTHINVSRCALPHA overriding the
// destination. *s and *d come in as the factors last applied.
void BlendPair(DWORD src, DWORD dst, GLenum* s, GLenum* d, bool* c) {
  if (src == D3DBLEND_BOTHSRCALPHA) {
    *s = GL_SRC_ALPHA;
    *d = GL_ONE_MINUS_SRC_ALPHA;
  } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
    *s = GL_ONE_MINUS_SRC_ALPHA;
    *d = GL_SRC_ALPHA;
  } else {
    *s = Blend(src, c, *s);
    *d = Blend(dst, c, *d);
  }
}

// Values without a case of their own, including 0, add, which is Direct3D's default operation.
GLenum BlendOp(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// Both APIs list the eight comparisons in the same order, Direct3D from 1. LESSEQUAL is 4, so it
// becomes GL_NEVER + 3, which is GL_LEQUAL. Values outside 1 to 8 let everything pass.
GLenum Cmp(DWORD f) { return f >= D3DCMP_NEVER && f <= D3DCMP_ALWAYS ? GL_NEVER + (f - 1) : GL_ALWAYS; }

// Direct3D's plain INCR and DECR wrap around while the SAT forms clamp. GL names them the other
// way round: GL_INCR clamps and GL_INCR_WRAP wraps.
GLenum StencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLint Address(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return 0x8743;  // GL_MIRROR_CLAMP_TO_EDGE
    default: return GL_REPEAT;
  }
}

// Float render states arrive as raw bits in a DWORD, so the bits are copied, not converted:
// 0x3F800000 gives 1.0.
float AsFloat(DWORD v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// The smallest stride that keeps vertices apart: the layout's own if it has one, else the furthest
// end of an attribute. FLOAT1 to FLOAT4 are types 0 to 3, so a FLOAT3 at offset 12 ends at 12 + 4
// * 3 = 24.
UINT LayoutStride(const VertexLayout& l) {
  if (l.stride) return l.stride;
  UINT end = 0;
  for (const VertexAttrib& a : l.attribs) {
    UINT bytes = a.type == D3DDECLTYPE_D3DCOLOR || a.type == D3DDECLTYPE_UBYTE4 ? 4 : 4u * (a.type + 1u);
    end = std::max<UINT>(end, a.offset + bytes);
  }
  return end;
}

// Turns a primitive count into a vertex count: 4 triangles take 12 vertices as a list but 6 as a
// strip or fan. An unknown type gives 0, which the public draw methods refuse.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT n) {
  switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return 2 * n;
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return 3 * n;
    case D3DPT_TRIANGLESTRIP: case D3DPT_TRIANGLEFAN: return n + 2;
    default: return 0;
  }
}

// The default covers only fans in practice, because unknown types have already been refused
// through VertexCount.
GLenum Mode(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}
}  // namespace

// Appends data to a streaming buffer and returns the byte offset where it landed. `used` only
// moves forward until the buffer is full; then the storage is replaced and writing restarts at 0.
// The buffer stays bound to `target` afterwards.
size_t Device::Stream(GLenum target, GLuint buffer, size_t* size, size_t* used, size_t align, const void* data,
                      size_t bytes) {
  glBindBuffer(target, buffer);
  // Rounds up to a multiple of `align`, which need not be a power of two: 100 used with an
  // alignment of 24 gives 120.
  size_t at = (*used + align - 1) / align * align;
  if (at + bytes > *size) {
    *size = std::max<size_t>(std::max<size_t>(*size, 1u << 20), bytes * 2);
    // Fresh storage under the same name leaves the old contents to draws still in flight, which is
    // what allows the unsynchronized mapping below. The size is at least 1 MiB and twice the data,
    // so the data fits at offset 0.
    glBufferData(target, *size, nullptr, GL_STREAM_DRAW);
    at = 0;
  }
  // Unsynchronized mapping skips waiting for the GPU. It holds only because a range is not written
  // twice before the storage is replaced.
  void* dst = glMapBufferRange(target, at, bytes, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (dst) {
    std::memcpy(dst, data, bytes);
    glUnmapBuffer(target);
  } else {
    glBufferSubData(target, at, bytes, data);
  }
  *used = at + bytes;
  return at;
}

// Direct3D draws the last pixel of every line (LASTPIXEL, on by default); GL's rule leaves it out.
// The end vertices are drawn again as one-pixel points with the same program. `ends` are vertex
// numbers in the bound vertex buffer.
void Device::DrawLastPixels(D3DPRIMITIVETYPE type, const std::vector<GLint>& ends) {
  // Only line types have end pixels to add, and only while LASTPIXEL is on.
  if ((type != D3DPT_LINELIST && type != D3DPT_LINESTRIP) || !rs[D3DRS_LASTPIXEL] || ends.empty()) return;
  // The generated vertex stage already makes points one pixel wide when the point states say 1
  // and no vertex carries a size (the usual case): then no state needs changing and back.
  const bool onePixel = !vs && !(layout.mask & (1u << kAttrPSize)) && !rs[D3DRS_POINTSCALEENABLE] &&
                        AsFloat(rs[D3DRS_POINTSIZE]) == 1.0f && AsFloat(rs[D3DRS_POINTSIZE_MIN]) <= 1.0f &&
                        AsFloat(rs[D3DRS_POINTSIZE_MAX]) >= 1.0f;
  // Otherwise the program's own point size could apply, so it is switched off and a fixed size of
  // 1 used. It is switched on again after the draw, since the other draws expect it enabled.
  if (!onePixel) {
    glDisable(GL_PROGRAM_POINT_SIZE);
    glPointSize(1.0f);
  }
  std::vector<GLsizei> ones(ends.size(), 1);
  // One call draws all the ends: each entry is a run of one vertex starting at that vertex number.
  glMultiDrawArrays(GL_POINTS, ends.data(), ones.data(), (GLsizei)ends.size());
  if (!onePixel) glEnable(GL_PROGRAM_POINT_SIZE);
}

// The vertex numbers that end the lines of a draw; `index(i)` gives the i-th vertex used.
template <class F>
std::vector<GLint> LineEnds(D3DPRIMITIVETYPE type, UINT vertices, F index) {
  std::vector<GLint> ends;
  // In a strip the end of each inner line is the start of the next and already drawn, so only the
  // last vertex is missing. A strip of 3 lines has 4 vertices and yields number 3.
  if (type == D3DPT_LINESTRIP && vertices >= 2) ends.push_back(index(vertices - 1));
  // In a list each line has its own end, at the odd positions: 2 lines yield positions 1 and 3.
  if (type == D3DPT_LINELIST)
    for (UINT i = 1; i < vertices; i += 2) ends.push_back(index(i));
  return ends;
}

// Brings GL in line with the device state before a draw. Each state group has a dirty bit, cleared
// once the group is applied, so code that changes a state must set its bit or the draw uses the
// old value. False means nothing can be drawn, and the callers then skip the draw. The vertex
// arrays are left to ApplyLayout.
bool Device::PrepareDraw(D3DPRIMITIVETYPE type) {
  MakeCurrent();
  if (!PrepareTargets()) return false;
  if (layout.attribs.empty()) return false;  // no FVF or declaration
  if (dirty & kDirtyRaster) {
    DWORD cull = rs[D3DRS_CULLMODE];
    // GL front faces (counter-clockwise) are Direct3D's clockwise ones after the flip.
    if (cull == D3DCULL_CW) {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT);
    } else if (cull == D3DCULL_CCW) {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
    } else {
      glDisable(GL_CULL_FACE);
    }
    DWORD fill = rs[D3DRS_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    float bias = AsFloat(rs[D3DRS_DEPTHBIAS]), slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.0f || slope != 0.0f) {
      // Direct3D gives the bias as a fraction of the depth range and GL in steps of the depth
      // buffer. A bias of 0.0001 is about 6.6 steps with 16 bits and about 1678 with 24.
      float scale = ds && ds->fmt->format == D3DFMT_D16 ? 65536.0f : 16777216.0f;
      // GL has a separate switch for each polygon mode, so all three are set and the bias also
      // holds for wireframe and point fill.
      glEnable(GL_POLYGON_OFFSET_FILL);
      glEnable(GL_POLYGON_OFFSET_LINE);
      glEnable(GL_POLYGON_OFFSET_POINT);
      glPolygonOffset(slope, bias * scale);
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
      glDisable(GL_POLYGON_OFFSET_LINE);
      glDisable(GL_POLYGON_OFFSET_POINT);
    }
    dirty &= ~kDirtyRaster;
  }
  if (dirty & kDirtyDepth) {
    // With the test disabled GL writes no depth either, whatever the mask says, which matches
    // Direct3D with ZENABLE off.
    if (rs[D3DRS_ZENABLE] != D3DZB_FALSE && ds) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(Cmp(rs[D3DRS_ZFUNC]));
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    dirty &= ~kDirtyDepth;
  }
  if (dirty & kDirtyStencil) {
    if (rs[D3DRS_STENCILENABLE] && ds && ds->fmt->stencil) {
      glEnable(GL_STENCIL_TEST);
      // Reference and masks are cut to 8 bits, the width of the stencil buffer.
      GLint ref = (GLint)(rs[D3DRS_STENCILREF] & 0xFF);
      GLuint mask = rs[D3DRS_STENCILMASK] & 0xFF;
      // Normal ops for Direct3D's clockwise faces (GL front), CCW ops for the others.
      glStencilFuncSeparate(GL_FRONT, Cmp(rs[D3DRS_STENCILFUNC]), ref, mask);
      glStencilOpSeparate(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                          StencilOp(rs[D3DRS_STENCILPASS]));
      // GL keeps separate settings for back faces, so one-sided mode has to copy the normal ones
      // there; otherwise the values of an earlier two-sided draw would remain.
      if (rs[D3DRS_TWOSIDEDSTENCILMODE]) {
        glStencilFuncSeparate(GL_BACK, Cmp(rs[D3DRS_CCW_STENCILFUNC]), ref, mask);
        glStencilOpSeparate(GL_BACK, StencilOp(rs[D3DRS_CCW_STENCILFAIL]), StencilOp(rs[D3DRS_CCW_STENCILZFAIL]),
                            StencilOp(rs[D3DRS_CCW_STENCILPASS]));
      } else {
        glStencilFuncSeparate(GL_BACK, Cmp(rs[D3DRS_STENCILFUNC]), ref, mask);
        glStencilOpSeparate(GL_BACK, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                            StencilOp(rs[D3DRS_STENCILPASS]));
      }
      glStencilMask(rs[D3DRS_STENCILWRITEMASK] & 0xFF);
    } else {
      glDisable(GL_STENCIL_TEST);
    }
    dirty &= ~kDirtyStencil;
  }
  if (dirty & kDirtyBlend) {
    if (rs[D3DRS_ALPHABLENDENABLE]) {
      glEnable(GL_BLEND);
      bool constant = false;
      // Starting from the factors last applied lets an invalid state value keep its side
      // unchanged.
      GLenum s = blendApplied[0], d = blendApplied[1], sa = blendApplied[2], da = blendApplied[3];
      BlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], &s, &d, &constant);
      if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
        BlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], &sa, &da, &constant);
        glBlendEquationSeparate(BlendOp(rs[D3DRS_BLENDOP]), BlendOp(rs[D3DRS_BLENDOPALPHA]));
      } else {
        // Alpha follows colour when it is not separate. The copies also end up in blendApplied, so
        // a later separate alpha starts from them.
        sa = s;
        da = d;
        glBlendEquation(BlendOp(rs[D3DRS_BLENDOP]));
      }
      glBlendFuncSeparate(s, d, sa, da);
      blendApplied[0] = s, blendApplied[1] = d, blendApplied[2] = sa, blendApplied[3] = da;
      // The constant colour matters only to the BLENDFACTOR modes, so it is sent only when a
      // factor used it.
      if (constant) {
        float c[4];
        ColorToFloats(rs[D3DRS_BLENDFACTOR], c);
        glBlendColor(c[0], c[1], c[2], c[3]);
      }
    } else {
      glDisable(GL_BLEND);
    }
    dirty &= ~kDirtyBlend;
  }
  if (dirty & kDirtyColorMask) {
    static const D3DRENDERSTATETYPE kMask[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                                D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
    // Each of the four targets has its own mask, with bits 1, 2, 4 and 8 for red, green, blue and
    // alpha.
    for (GLuint i = 0; i < 4; ++i) {
      DWORD m = rs[kMask[i]];
      // Targets stored with an alpha their format lacks keep the 1 they were cleared with.
      bool alpha = (m & 8) && !(rt[i] && !rt[i]->fmt->hasAlpha && StoresAlpha(rt[i]->Storage()));
      glColorMaski(i, (m & 1) != 0, (m & 2) != 0, (m & 4) != 0, alpha);
    }
    dirty &= ~kDirtyColorMask;
  }
  if (dirty & kDirtyClip) {
    DWORD m = rs[D3DRS_CLIPPLANEENABLE];
    // Bit i of the state switches clip plane i; all six are set each time, so planes dropped from
    // the mask are turned off.
    for (int i = 0; i < 6; ++i) {
      if (m & (1u << i)) glEnable(GL_CLIP_DISTANCE0 + i);
      else glDisable(GL_CLIP_DISTANCE0 + i);
    }
    dirty &= ~kDirtyClip;
  }
  // Program.
  ShaderCode* vsCode = vs ? static_cast<VertexShader*>(vs)->code : nullptr;
  ShaderCode* psCode = ps ? static_cast<PixelShader*>(ps)->code : nullptr;
  // An application shader makes the generated stage for its side unnecessary, so the pending key
  // is dropped. The key is rebuilt only when its bit is set again, which has to happen when the
  // shader is taken away.
  if (vsCode) dirty &= ~kDirtyVKey;
  if (psCode) dirty &= ~kDirtyFKey;
  if (!vsCode && (dirty & kDirtyVKey)) {
    vkey = VertexKey();
    curVS = FFVertexShader(vkey);
    dirty &= ~kDirtyVKey;
  }
  // fkeyPoints remembers whether the last key was made for points. It forces a new key for a draw
  // that leaves points even if no state changed.
  if (!psCode && ((dirty & kDirtyFKey) || type == D3DPT_POINTLIST || fkeyPoints)) {
    // Point sprites depend on the primitive type: re-key when it changes to or from points.
    std::string k = FragmentKey(type);
    // Many state changes lead to the same key, and then the current shader is kept without a
    // lookup.
    if (k != fkey || !curFS) {
      fkey = k;
      curFS = FFFragmentShader(fkey);
    }
    fkeyPoints = type == D3DPT_POINTLIST;
    dirty &= ~kDirtyFKey;
  }
  GLuint vsName = vsCode ? vsCode->shader : curVS;
  GLuint fsName = psCode ? SpecialStage(psCode) : curFS;
  Program* p = ProgramFor(vsName, fsName, vsCode, psCode);
  // The retry is made only if a specialised stage was used; with the plain stage it would ask for
  // the same pair again.
  if (!p->name && psCode && fsName != PixelStage(psCode)) {
    // The specialised stage would not link where the program does: draw it with uniforms.
    psCode->specialisable = false;
    p = ProgramFor(vsName, PixelStage(psCode), vsCode, psCode);
  }
  if (!p->name) return false;
  // glUseProgram is called only on a change, so other code that switches programs has to keep
  // curProgram in step.
  if (p != curProgram) {
    glUseProgram(p->name);
    curProgram = p;
  }
  if (dirty & (kDirtyBlock | kDirtyMatrices | kDirtyLights)) UploadBlock();
  if (p->vs || p->ps) UploadConstants(p);
  // Samplers: one GL sampler object per stage.
  for (int i = 0; dirtySamplers && i < 8; ++i) {
    // Only stages whose bit is set are sent again; the sampler objects keep their parameters
    // between draws.
    if (!(dirtySamplers & (1u << i))) continue;
    GLuint s = samplers[i];
    DWORD mag = ss[i][D3DSAMP_MAGFILTER], min = ss[i][D3DSAMP_MINFILTER], mip = ss[i][D3DSAMP_MIPFILTER];
    // Anisotropic and the values Direct3D 9 has no filter for (4, 5, the quad filters and
    // above) filter linearly, as does any MIPFILTER above LINEAR.
    bool linMin = min >= D3DTEXF_LINEAR;
    bool linMag = mag >= D3DTEXF_LINEAR;
    // GL folds the minification and mipmap filters into one value: LINEAR with MIPFILTER POINT
    // becomes GL_LINEAR_MIPMAP_NEAREST. With MIPFILTER NONE the smaller levels are not read at
    // all.
    GLint minF = mip == D3DTEXF_NONE ? (linMin ? GL_LINEAR : GL_NEAREST)
                 : mip == D3DTEXF_POINT ? (linMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                        : (linMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, minF);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, linMag ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, Address(ss[i][D3DSAMP_ADDRESSU]));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, Address(ss[i][D3DSAMP_ADDRESSV]));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, Address(ss[i][D3DSAMP_ADDRESSW]));
    float border[4];
    ColorToFloats(ss[i][D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, AsFloat(ss[i][D3DSAMP_MIPMAPLODBIAS]));
    // MAXMIPLEVEL is the largest image allowed, numbered from 0 at full size, so it is a lower
    // limit on GL's level of detail: 2 keeps levels 0 and 1 out.
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, (float)ss[i][D3DSAMP_MAXMIPLEVEL]);
  }
  dirtySamplers = 0;
  // Textures: what the program samples. A texture that is also a current target is left
  // unbound for the draw (reading it is undefined on Direct3D too); a pixel shader reads
  // (0,0,0,1) from an empty stage.
  uint32_t used = 0;
  GLenum want[8] = {};
  if (psCode) {
    for (const ShaderSampler& s : psCode->samplers)
      if (s.unit >= 0 && s.unit < 8) {
        used |= 1u << s.unit;
        // The kind of texture comes from what the shader declares, not from what is bound, because
        // GL needs the unit to match the sampler type.
        want[s.unit] = s.type == GL_SAMPLER_CUBE ? GL_TEXTURE_CUBE_MAP : s.type == GL_SAMPLER_3D ? GL_TEXTURE_3D : GL_TEXTURE_2D;
      }
  } else {
    // Fixed-function texturing ends at the first stage whose COLOROP is DISABLE; textures bound
    // beyond it are not used.
    for (int i = 0; i < 8 && tss[i][D3DTSS_COLOROP] != D3DTOP_DISABLE; ++i)
      if (texImpl[i]) {
        used |= 1u << i;
        want[i] = texImpl[i]->target;
      }
  }
  for (int i = 0; i < 8; ++i) {
    if (!(used & (1u << i))) continue;
    BaseTexture* t = texImpl[i];
    GLuint name = 0;
    // A texture of another kind than the sampler expects counts as missing and is replaced below.
    if (t && t->name && t->target == want[i]) {
      name = t->name;
      for (int r = 0; r < 4; ++r)
        if (rt[r] && rt[r]->owner == t) name = 0;  // feedback
    }
    if (!name) name = dummy[want[i] == GL_TEXTURE_CUBE_MAP ? 1 : want[i] == GL_TEXTURE_3D ? 2 : 0];
    if (unitTex[i] != name || unitTarget[i] != want[i]) {
      glActiveTexture(GL_TEXTURE0 + i);
      // unitTex and unitTarget remember one binding per unit, so the old target is emptied when
      // the kind changes; otherwise a binding would remain that they no longer describe.
      if (unitTarget[i] && unitTarget[i] != want[i]) glBindTexture(unitTarget[i], 0);
      glBindTexture(want[i], name);
      unitTex[i] = name;
      unitTarget[i] = want[i];
    }
  }
  dirtyTextures = 0;
  if (frames.clipping) {  // a frame executed only where it differs from the one before
    glEnable(GL_SCISSOR_TEST);
    // GL takes a corner and a size, not two corners: left 100 and right 300 give a width of 200.
    glScissor(frames.clip.left, frames.clip.top, frames.clip.right - frames.clip.left, frames.clip.bottom - frames.clip.top);
  }
  return true;
}

// Points the vertex attributes at a buffer, skipping the work if buffer, base and stride are as
// before. `l` itself is not compared, so a changed layout must come with kDirtyLayout set.
void Device::ApplyLayout(const VertexLayout& l, GLuint buffer, size_t base, UINT stride) {
  if (buffer == appliedBuffer && base == appliedBase && stride == appliedStride && !(dirty & kDirtyLayout)) return;
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  uint32_t had = appliedLayout.mask;
  for (const VertexAttrib& a : l.attribs) {
    // With a buffer bound, GL reads the pointer argument as a byte offset into that buffer.
    const void* p = reinterpret_cast<const void*>(base + a.offset);
    // A D3DCOLOR lies in memory as blue, green, red, alpha. GL_BGRA puts the channels back in
    // order and normalizing maps 255 to 1.0.
    if (a.type == D3DDECLTYPE_D3DCOLOR) glVertexAttribPointer(a.loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, p);
    else glVertexAttribPointer(a.loc, a.size, GL_FLOAT, GL_FALSE, stride, p);
    if (!(had & (1u << a.loc))) glEnableVertexAttribArray(a.loc);
  }
  // Attributes of the previous layout that this one lacks are switched off, or GL would go on
  // reading them from an old buffer.
  for (int loc = 0; loc < kAttrCount; ++loc)
    if ((had & (1u << loc)) && !(l.mask & (1u << loc))) glDisableVertexAttribArray(loc);
  appliedLayout = l;
  appliedBuffer = buffer;
  appliedBase = base;
  appliedStride = stride;
  dirty &= ~kDirtyLayout;
}

// Draws vertices held in the application's memory. The draw takes the first path that fits: it is
// recorded while deferring, joined to the open batch, used to open a new batch, or streamed into
// GL buffers and drawn at once. Both UP methods end here.
HRESULT Device::DrawStreamed(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT numVertices, UINT stride,
                             const void* indices, UINT indexBytes, UINT numIndices, UINT minIndex) {
  // The count needs its own test because VertexCount gives 2 for a strip or fan of no triangles.
  if (!vertices || stride == 0 || count == 0) return D3DERR_INVALIDCALL;
  if (Deferring())
    return RecordDrawUP(type, count, vertices, numVertices, stride, indices, indexBytes, numIndices, minIndex);
  WroteDirectly(false, 0);
  const bool batchable = Batchable(type, stride);
  // Joining is tried before PrepareDraw, which would draw the held batch and so end the chance to
  // extend it.
  if (batchable && JoinBatch(type, vertices, numVertices, stride, indices, indexBytes, numIndices, minIndex))
    return D3D_OK;
  if (!PrepareDraw(type)) return D3D_OK;  // draws a held batch first
  if (batchable) {
    // This draw's state is GL's now: it opens a batch that later draws may join.
    batch.type = type;
    batch.stride = stride;
    batch.layout = layout;
    batch.textures[0] = textures[0];
    batch.impl[0] = texImpl[0];
    // The batch outlives this call, so it takes its own reference to the texture; the application
    // may release its own before the batch is drawn.
    if (textures[0]) textures[0]->AddRef();
    batch.count = 1;
    AddToBatch(vertices, numVertices, stride, indices, indexBytes, numIndices, minIndex, 0);
    return D3D_OK;
  }
  ++glDraws;
  const size_t bytes = (size_t)numVertices * stride;
  // Copying starts at vertex minIndex, so unused leading vertices are not sent. Aligning to the
  // stride makes the offset a whole number of vertices.
  const size_t base = Stream(GL_ARRAY_BUFFER, streamVBO, &streamVBOSize, &streamVBOUsed, stride,
                             static_cast<const uint8_t*>(vertices) + (size_t)minIndex * stride, bytes);
  // Vertices are addressed from the buffer's start: the pointers stay put while the stride does.
  ApplyLayout(layout, streamVBO, 0, stride);
  // The offset as a vertex number: byte 6400 with a stride of 32 is vertex 200.
  const GLint first = (GLint)(base / stride);
  if (indices) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIBO);
    const size_t ibase = Stream(GL_ELEMENT_ARRAY_BUFFER, streamIBO, &streamIBOSize, &streamIBOUsed, 4, indices,
                                (size_t)numIndices * indexBytes);
    // The indices still count from the application's first vertex, but the copy begins at
    // minIndex. With first 200 and minIndex 10 the base is 190, so index 10 reads vertex 200, the
    // first one copied. The base may be negative, while the sums are not.
    glDrawElementsBaseVertex(Mode(type), numIndices, indexBytes == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(ibase), first - (GLint)minIndex);
    // The points are drawn without indices, so each end is turned into its final vertex number,
    // with the same base as the draw.
    DrawLastPixels(type, LineEnds(type, numIndices, [&](UINT i) {
                     GLint v = indexBytes == 2 ? static_cast<const uint16_t*>(indices)[i]
                                               : (GLint) static_cast<const uint32_t*>(indices)[i];
                     return first - (GLint)minIndex + v;
                   }));
  } else {
    glDrawArrays(Mode(type), first, numVertices);
    DrawLastPixels(type, LineEnds(type, numVertices, [&](UINT i) { return first + (GLint)i; }));
  }
  Check("Draw");
  return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) {
  KT_GL_THREAD();
  UINT n = VertexCount(type, count);
  if (n == 0) return D3DERR_INVALIDCALL;
  // The result is kept until after the unbinding, which therefore happens even when the draw was
  // refused. Only a bad type returns before it.
  HRESULT hr = DrawStreamed(type, count, vertices, n, stride, nullptr, 0, 0, 0);
  // As on Direct3D 9, the stream and the indices are unbound afterwards.
  SetStreamSource(0, nullptr, 0, 0);
  SetIndices(nullptr);
  return hr;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                       const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride) {
  KT_GL_THREAD();
  UINT n = VertexCount(type, count);
  if (n == 0 || !indices || numVertices == 0 || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  // GL would read any vertex an index names: one past the given vertices is refused.
  for (UINT i = 0; i < n; ++i) {
    UINT v = indexFormat == D3DFMT_INDEX16 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
    // Comparing with minIndex first keeps the unsigned subtraction from wrapping. With minIndex 10
    // and 4 vertices, indices 10 to 13 pass and 14 is refused.
    if (v < minIndex || v - minIndex >= numVertices) return D3DERR_INVALIDCALL;
  }
  HRESULT hr = DrawStreamed(type, count, vertices, numVertices, stride, indices,
                            indexFormat == D3DFMT_INDEX16 ? 2 : 4, n, minIndex);
  SetStreamSource(0, nullptr, 0, 0);
  SetIndices(nullptr);
  return hr;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) {
  KT_GL_THREAD();
  UINT n = VertexCount(type, count);
  if (n == 0 || !stream || !stream->name || streamStride == 0) return D3DERR_INVALIDCALL;
  // The end of the last vertex must lie inside the buffer: start 100 with 3 vertices of 32 bytes
  // needs 3296 bytes after the offset. size_t keeps the sum from wrapping at 32 bits on 64-bit
  // builds.
  if ((size_t)streamOffset + ((size_t)startVertex + n) * streamStride > stream->data.size()) return D3DERR_INVALIDCALL;
  if (Deferring()) return RecordDraw(type, startVertex, n);
  WroteDirectly(false, 0);
  DrawArraysNow(type, startVertex, n);
  return D3D_OK;
}

// Draws at once from the bound stream. It checks nothing itself: the stream, stride and range must
// have been verified, as DrawPrimitive does. If PrepareDraw fails, nothing is drawn or counted.
void Device::DrawArraysNow(D3DPRIMITIVETYPE type, UINT startVertex, UINT n) {
  if (!PrepareDraw(type)) return;
  ApplyLayout(layout, stream->name, streamOffset, streamStride);
  ++glDraws;
  glDrawArrays(Mode(type), startVertex, n);
  DrawLastPixels(type, LineEnds(type, n, [&](UINT i) { return (GLint)(startVertex + i); }));
  Check("DrawPrimitive");
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                     UINT startIndex, UINT count) {
  KT_GL_THREAD();
  UINT n = VertexCount(type, count);
  if (n == 0 || !stream || !stream->name || !indexBuffer || !indexBuffer->name || streamStride == 0)
    return D3DERR_INVALIDCALL;
  const UINT isz = indexBuffer->format == D3DFMT_INDEX16 ? 2 : 4;
  // The range is checked in bytes: 2 per index for INDEX16 and 4 for INDEX32.
  if (((size_t)startIndex + n) * isz > indexBuffer->data.size()) return D3DERR_INVALIDCALL;
  // A locked buffer's GL copy is stale, a stride below the layout's reads vertices into each
  // other, and an index past the stream reads outside the buffer: all refused.
  if (stream->locks || indexBuffer->locks || streamStride < LayoutStride(layout)) return D3DERR_INVALIDCALL;
  // Counts the whole vertices after the offset: 3200 bytes with offset 320 and stride 32 leave 90.
  // An offset at or past the end gives 0, which refuses the draw.
  const size_t inStream = streamOffset < stream->data.size() ? (stream->data.size() - streamOffset) / streamStride : 0;
  // The test relies on the buffer's maxIndex; the caller's minIndex and numVertices are not used.
  // With 90 vertices and a base of 50, a maxIndex of 39 passes and 40 is refused.
  if (baseVertex < 0 || (size_t)indexBuffer->maxIndex + (size_t)baseVertex >= inStream) return D3DERR_INVALIDCALL;
  if (Deferring()) return RecordDrawIndexed(type, baseVertex, startIndex, n, isz);
  WroteDirectly(false, 0);
  DrawElementsNow(type, baseVertex, startIndex, n, isz);
  return D3D_OK;
}

// Draws at once from the bound stream and index buffer, on the strength of the checks made in
// DrawIndexedPrimitive. startIndex counts indices, so it is multiplied by their size to give GL a
// byte offset.
void Device::DrawElementsNow(D3DPRIMITIVETYPE type, INT baseVertex, UINT startIndex, UINT n, UINT isz) {
  if (!PrepareDraw(type)) return;
  ApplyLayout(layout, stream->name, streamOffset, streamStride);
  // Bound for each draw, because streamed draws put their own index buffer on the same target.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer->name);
  ++glDraws;
  glDrawElementsBaseVertex(Mode(type), n, isz == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>((size_t)startIndex * isz), baseVertex);
  // The line ends are read from the index buffer's copy in memory, which avoids reading back from
  // GL.
  const uint8_t* ib = indexBuffer->data.data() + (size_t)startIndex * isz;
  DrawLastPixels(type, LineEnds(type, n, [&](UINT i) {
                   GLint v = isz == 2 ? reinterpret_cast<const uint16_t*>(ib)[i] : (GLint) reinterpret_cast<const uint32_t*>(ib)[i];
                   return baseVertex + v;
                 }));
  Check("DrawIndexedPrimitive");
}

}  // namespace ktd3d9
