// The manager's images, textures and shader scripts. The shader manager that holds the texture
// cache is not in the manager yet: until it is, nothing loads and every handle is 0.
#include "ui/ktUIMgr.h"

int ktUIMgr::LoadImage(const char* name, float uv[4], ktShader** material) {
  if (material) *material = nullptr;
  return 0;
}

int ktUIMgr::LoadTexture(const char* name, ktShader** material) {
  if (material) *material = nullptr;
  return 0;
}

int ktUIMgr::CreateMaskImage(const char* name, float uv[4], const uint8_t* mask, int w, int h) {
  return 0;
}

void ktUIMgr::AddTexture(const char* name, int handle) {}
void ktUIMgr::LoadShaderScript(const char* file) {}
void ktUIMgr::SetAtlasSize(int size) {}
void ktUIMgr::LoadPackImage(const char* file) {}
void ktUIMgr::BeginResourceBatch() {}
void ktUIMgr::EndResourceBatch() {}
