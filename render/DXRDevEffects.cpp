// DXRDev: shader passes, effects, materials and draw-stack nodes. Effect files, materials
// (ktShader) and meshes (ktMesh) are not part of this program yet and nothing calls these
// slots; until they are, creating an effect fails and the draws that need them draw nothing.
#include "render/DXRDev.h"

int DXRDev::CreateEffect(const char* file) { return -1; }
void DXRDev::ReleaseEffect(int id) {}
void DXRDev::SetEffectValue(int id, const defEffectParam* value) {}
void DXRDev::SetEffectAlias(int id, const defEffectAlias* alias) {}
void DXRDev::SetEffectTexture(int id, const char* parameter, int texture) {}
void DXRDev::BindShaderEffects(ktShader* shader) {}
void DXRDev::UpdateShaderParams(ktShader* shader) {}

void DXRDev::EnableEffects(bool enable) {
  if (enable)
    devFlags &= ~kEffectsOff;
  else
    devFlags |= kEffectsOff;
}

void DXRDev::DrawMeshShader(ktMesh* mesh, ktShader* shader) {}
void DXRDev::DrawMesh(ktMesh* mesh) {}
void DXRDev::DrawRectShader(const float rect[4], ktShader* shader) {}
void DXRDev::DrawNode(defRenderNode* node) {}
