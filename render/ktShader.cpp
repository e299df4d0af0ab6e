/*
 * Sets up a material with five matrices and default fog, switches depth writing across its passes,
 * and on destruction leaves its manager before the passes go.
 */
#include "render/ktShader.h"

#include "render/ktShaderMgr.h"
#include "render/ktShaderPass.h"

ktShader::ktShader(ktShaderMgr* owner_, const char* name_, int tag_)
    : owner(owner_), name(name_), tag(tag_) {
  matrices.SetSize(5);
  fog.SetDefaults();
}

ktShader::~ktShader() {
  if (owner) {
    owner->shaders.Remove(this);
    // A name that still leads here would outlive the material.
    auto* mapped = owner->names.FindNode(name.text);
    // A later material may have taken over the name, and its entry must survive.
    if (mapped && mapped->value == this) owner->names.Remove(name.text);
  }
  name = nullptr;
  passes.DeleteAll();
}

void ktShader::SetDepthWrite(bool enable) {
  for (int i = 0; i < passes.count; ++i) {
    ktShaderPass* p = passes[i];
    if (enable)
      p->flags = (p->flags & ~kPassNoDepthWrite) | kPassDepthWrite;
    else
      p->flags = (p->flags & ~kPassDepthWrite) | kPassNoDepthWrite;
  }
}
