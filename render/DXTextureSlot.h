// DXTextureSlot: the texture-handle table of the Direct3D 9 device. Entry 0 is always empty
// (handle 0 = no texture); freed handles are reused, the last freed first. Insert and Remove
// take the table's lock; look-ups do not.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/threads.h"

class DXRDev;
class DXTexture;

class DXTextureSlot {
 public:
  DXRDev* device;
  CRITICAL_SECTION lock;
  kt::List<DXTexture*> textures;  // indexed by handle
  kt::List<int> freed;            // a stack

  explicit DXTextureSlot(DXRDev* device);
  DXTextureSlot(const DXTextureSlot&) = delete;
  DXTextureSlot& operator=(const DXTextureSlot&) = delete;
  virtual ~DXTextureSlot();
  // Releases the Direct3D objects of every render target; records and handles stay.
  virtual void OnLostDevice();
  // Makes every render target again under its handle.
  virtual void OnResetDevice();

  int Insert(DXTexture* record);
  // 0, an unknown or an already freed handle changes nothing.
  void Remove(int handle);
  // A new record for a texture created elsewhere (owned from now on).
  int Add(IDirect3DBaseTexture9* texture, uint32_t flags);
  // The record of handle; NULL for 0, a freed handle or one outside the table.
  DXTexture* Get(int handle) const;
  // Deletes every record; the table goes back to its single empty entry.
  void Clear();
  // Live records (for tests and logs).
  int Count() const;
};
