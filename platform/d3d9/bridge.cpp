// The d3d9 side of bridge.h that is not defined with the objects themselves.
#include "platform/d3d9/device.h"

namespace ktd3d9 {

Device* DeviceOf(IDirect3DDevice9* device) { return static_cast<Device*>(device); }

void WriteSurface(IDirect3DSurface9* surface, const RECT& r, const void* data, int pitch) {
  static_cast<Surface*>(surface)->Upload(r, data, pitch);
}

}  // namespace ktd3d9
