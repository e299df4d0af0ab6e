/*
 * Keeps the device's texture records in a list indexed by handle, so a handle stays good while the
 * Direct3D objects behind it are released and made again around a reset. Records enter through
 * Insert, directly or by way of Add, and leave through Remove, which pushes the index on the freed
 * stack for a later Insert.
 */
#include "render/DXTextureSlot.h"

#include "core/ktLog.h"
#include "render/DXTexture.h"

DXTextureSlot::DXTextureSlot(DXRDev* device) : device(device) {
  InitializeCriticalSection(&lock);
  // The placeholder makes the first Insert return 1, and the loops below start at 1 to pass over
  // it.
  textures.Add(nullptr);  // handle 0 = no texture
}

DXTextureSlot::~DXTextureSlot() {
  Clear();
  DeleteCriticalSection(&lock);
}

void DXTextureSlot::OnLostDevice() {
  Log(kLogGreen, "DXTextureSlot::OnLostDevice()");
  for (int i = 1; i < textures.count; ++i)
    if (textures[i] && (textures[i]->flags & DXTexture::kRenderTarget)) textures[i]->ReleaseSurfaces();
}

void DXTextureSlot::OnResetDevice() {
  Log(kLogGreen, "DXTextureSlot::OnResetDevice()");
  for (int i = 1; i < textures.count; ++i)
    if (textures[i] && (textures[i]->flags & DXTexture::kRenderTarget)) {
      textures[i]->ReleaseSurfaces();  // nothing left when OnLostDevice ran
      textures[i]->CreateRenderTarget();
    }
}

int DXTextureSlot::Insert(DXTexture* record) {
  EnterCriticalSection(&lock);
  int handle;
  if (freed.count > 0) {
    handle = freed[--freed.count];
    textures[handle] = record;
  } else {
    handle = textures.Add(record);
  }
  LeaveCriticalSection(&lock);
  return handle;
}

void DXTextureSlot::Remove(int handle) {
  EnterCriticalSection(&lock);
  DXTexture* record = nullptr;
  if (handle > 0 && handle < textures.count && textures[handle]) {
    record = textures[handle];
    textures[handle] = nullptr;
    // After Remove(5) and Remove(3) the next Insert returns 3, then 5.
    freed.Add(handle);
  }
  LeaveCriticalSection(&lock);
  // The record has already left the table, so its destructor runs outside the lock.
  delete record;
}

int DXTextureSlot::Add(IDirect3DBaseTexture9* texture, uint32_t flags) {
  DXTexture* record = new DXTexture(device);
  record->texture = texture;
  record->createFlags = flags;
  // The size is read before Insert makes the record reachable by handle.
  record->ReadDesc();
  return Insert(record);
}

DXTexture* DXTextureSlot::Get(int handle) const {
  if (handle <= 0 || handle >= textures.count) return nullptr;
  return textures[handle];
}

void DXTextureSlot::Clear() {
  EnterCriticalSection(&lock);
  for (int i = textures.count - 1; i >= 1; --i) delete textures[i];
  textures.SetSize(0);
  textures.Add(nullptr);
  // Old freed indices would point past the single entry left.
  freed.SetSize(0);
  LeaveCriticalSection(&lock);
}

int DXTextureSlot::Count() const {
  int n = 0;
  for (int i = 1; i < textures.count; ++i) n += textures[i] ? 1 : 0;
  return n;
}
