// Positions in 100 ns units over GStreamer's nanosecond clock.
#include "platform/dshow/layer.h"

namespace ktdshow {

HRESULT FilterGraph::GetStopPosition(LONGLONG* position) {
  if (!position) return E_INVALIDARG;
  const int64_t d = DurationNs();
  *position = d >= 0 ? d / 100 : 0;
  return d >= 0 ? S_OK : E_FAIL;
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* position) {
  if (!position) return E_INVALIDARG;
  *position = 0;
  if (!rendered_) return E_FAIL;
  // GStreamer stops its clock a little short of the duration: at the end the position IS the
  // stop position, so that a caller comparing the two sees the end.
  if (bus_->atEnd) return GetStopPosition(position);
  gint64 p = -1;
  if (!gst_element_query_position(playbin_, GST_FORMAT_TIME, &p) || p < 0) return E_FAIL;
  *position = p / 100;
  return S_OK;
}

HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD curFlags, LONGLONG* stop,
                                  DWORD stopFlags) {
  const DWORD positioning = curFlags & 3;
  if (positioning == AM_SEEKING_NoPositioning) return S_OK;
  if (positioning != AM_SEEKING_AbsolutePositioning || !current || *current < 0)
    return E_INVALIDARG;
  if (!rendered_ || !Preroll()) return E_FAIL;
  bus_->atEnd = false;
  const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  if (!gst_element_seek_simple(playbin_, GST_FORMAT_TIME, flags, *current * 100)) return E_FAIL;
  // A flushing seek prerolls again; wait for it so the new position reads back at once.
  WaitForState(5000);
  return S_OK;
}

}  // namespace ktdshow
