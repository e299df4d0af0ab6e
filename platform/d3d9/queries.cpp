// Queries: completion (EVENT) through a fence, GPU timestamps through GL timer queries.
#include <cstring>

#include "platform/d3d9/resources.h"

namespace ktd3d9 {

namespace {
bool Supported(D3DQUERYTYPE type) {
  return type == D3DQUERYTYPE_EVENT || type == D3DQUERYTYPE_TIMESTAMP || type == D3DQUERYTYPE_TIMESTAMPDISJOINT ||
         type == D3DQUERYTYPE_TIMESTAMPFREQ;
}
}  // namespace

// Not a resource: a Reset leaves queries alone, and they never count as DEFAULT-pool objects.
Query::Query(Device* d, D3DQUERYTYPE t) : device(d), type(t), track(new TrackOf<Query>(this, d, D3DPOOL_SYSTEMMEM)) {
  // The other types need no query object: EVENT makes its fence when issued, and the remaining two
  // have fixed answers.
  if (type == D3DQUERYTYPE_TIMESTAMP) glGenQueries(1, &query);
}

Query::~Query() { DeleteGL(); }

void Query::DeleteGL() {
  // Once orphaned there is no context left to delete in, and the names are already gone.
  if (!device) return;
  device->MakeCurrent();
  if (query) glDeleteQueries(1, &query);
  if (fence) glDeleteSync(fence);
  query = 0;
  fence = nullptr;
}

void Query::Orphaned() {
  // Must come before `device` is cleared, or DeleteGL would return early and leave the GL objects
  // behind.
  DeleteGL();
  device = nullptr;
}

HRESULT Query::GetDevice(IDirect3DDevice9** out) {
  KT_GL_THREAD();
  return HandOutDevice(device, out);
}

DWORD Query::GetDataSize() {
  return type == D3DQUERYTYPE_EVENT || type == D3DQUERYTYPE_TIMESTAMPDISJOINT ? sizeof(BOOL) : sizeof(uint64_t);
}

HRESULT Query::Issue(DWORD flags) {
  KT_GL_THREAD();
  if (!device) return D3DERR_INVALIDCALL;
  // Without END only the disjoint type is accepted, as it alone spans a begin and an end.
  if (!(flags & D3DISSUE_END)) return flags & D3DISSUE_BEGIN && type == D3DQUERYTYPE_TIMESTAMPDISJOINT ? D3D_OK
                                                                                                     : D3DERR_INVALIDCALL;
  device->MakeCurrent();
  if (type == D3DQUERYTYPE_TIMESTAMP) {
    glQueryCounter(query, GL_TIMESTAMP);
  } else if (type == D3DQUERYTYPE_EVENT) {
    // Issuing again drops the older fence, so GetData answers for the latest issue only.
    if (fence) glDeleteSync(fence);
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  }
  issued = true;
  device->Check("Query::Issue");
  return D3D_OK;
}

// Polls without blocking: S_FALSE while the GPU has not got there, S_OK once the value is known. A
// size of 0 asks for the state alone and needs no buffer.
HRESULT Query::GetData(void* data, DWORD size, DWORD flags) {
  KT_GL_THREAD();
  if (!device) return D3DERR_INVALIDCALL;
  if (device->lost || device->notReset) return D3DERR_DEVICELOST;
  if (size != 0 && (!data || size < GetDataSize())) return D3DERR_INVALIDCALL;
  uint64_t value = 0;
  switch (type) {
    case D3DQUERYTYPE_EVENT:
      if (fence) {
        device->MakeCurrent();
        // A timeout of 0 makes this a test rather than a wait. The flush bit gets the fence to the
        // GPU; an unflushed one might never signal however often it is asked.
        GLenum r = glClientWaitSync(fence, flags & D3DGETDATA_FLUSH ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
        if (r == GL_TIMEOUT_EXPIRED) return S_FALSE;
        glDeleteSync(fence);  // signalled for good: later asks answer at once
        fence = nullptr;
      }
      value = TRUE;
      break;
    case D3DQUERYTYPE_TIMESTAMP:
      // A timestamp never issued answers 0 at once, as its query object has no result to wait for.
      if (issued) {
        device->MakeCurrent();
        GLint ready = 0;
        glGetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &ready);
        if (!ready) {
          if (flags & D3DGETDATA_FLUSH) glFlush();
          return S_FALSE;
        }
        GLuint64 t = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &t);
        value = t;
      }
      break;
    case D3DQUERYTYPE_TIMESTAMPFREQ:
      value = 1000000000ull;  // GL timestamps count nanoseconds
      break;
    default:
      value = FALSE;  // GL's clock does not jump
      break;
  }
  device->Check("Query::GetData");
  if (size == 0) return S_OK;
  // The value is narrowed to a BOOL first, so that exactly the size GetDataSize reports is
  // written.
  if (GetDataSize() == sizeof(BOOL)) {
    BOOL b = (BOOL)value;
    std::memcpy(data, &b, sizeof b);
  } else {
    std::memcpy(data, &value, sizeof value);
  }
  return S_OK;
}

HRESULT Device::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** out) {
  KT_GL_THREAD();
  if (!Supported(type)) return D3DERR_NOTAVAILABLE;
  // A NULL `out` only asks whether the type is supported, so nothing is created.
  if (!out) return D3D_OK;
  MakeCurrent();
  *out = new Query(this, type);
  return D3D_OK;
}

}  // namespace ktd3d9
