// DXRDev: shader passes, effects, materials and draw-stack nodes. Effect files and meshes
// (ktMesh) are not part of this program yet: creating an effect fails (-1), so effect scripts
// load with no effect and their passes draw without one, and the draws that need meshes or
// passes draw nothing.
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
