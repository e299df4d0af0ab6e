/*
 * Turns property texts into stored numbers and back. A name is resolved to an index and passed to
 * the virtual SetValue; ktParamValue turns that index into a place in its float run by adding up
 * the widths in specs, then parses or formats there. Saving and loading use the same run, so the
 * order and widths in specs fix both the property indices and the saved layout.
 */
#include "particle/ktValue.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/KTSTR.h"
#include "core/ktLog.h"
#include "core/ktReader.h"
#include "core/ktStrUtil.h"

namespace {

// A bounded copy of a value text, so tokenizing never writes into the caller's text.
struct LocalText {
  // Text beyond 511 characters is cut off.
  char buffer[512];
  explicit LocalText(const char* text) {
    snprintf(buffer, sizeof buffer, "%s", text ? text : "");
  }
};

// Without a device hook, r goes in the lowest byte: (1, 2, 3, 4) packs to 0x04030201.
uint32_t PackDevice(int r, int g, int b, int a) {
  if (g_MakeDeviceColor) return g_MakeDeviceColor(r, g, b, a);
  return uint32_t(a & 255) << 24 | uint32_t(b & 255) << 16 | uint32_t(g & 255) << 8 |
         uint32_t(r & 255);
}

}  // namespace

const char* ktValue::SetValueByName(const char* name, const char* text) {
  int count = 0;
  const char** list = GetNames(&count);
  if (!list) return nullptr;
  for (int i = 0; i < count; ++i)
    if (ktStrICmp(list[i], name) == 0) return SetValue(i, text);
  return nullptr;
}

const char* FormatVector(const float v[3]) { return Format("%3.3f %3.3f %3.3f", v[0], v[1], v[2]); }
const char* FormatFloat(float f) { return Format("%3.3f", f); }

const char* SetVectorText(float v[3], const char* text) {
  LocalText local(text);
  char* save = nullptr;
  char* token = strtok_r(local.buffer, " \t", &save);
  for (int i = 0; i < 3 && token; ++i) {
    // atof gives 0 for a token that is no number, so such a token clears its component.
    v[i] = float(atof(token));
    token = strtok_r(nullptr, " \t", &save);
  }
  return FormatVector(v);
}

const char* SetFloatText(float* f, const char* text) {
  *f = ToFloat(EvalFloat(text));
  return FormatFloat(*f);
}

const char* SetColorText(uint32_t* colour, const char* text) {
  int c[4] = {0, 0, 0, 0};
  // The device colour as components: FormatDeviceColor gives them in r, g, b, a order.
  sscanf(FormatDeviceColor(*colour), "RGBA(%d,%d,%d,%d)", &c[0], &c[1], &c[2], &c[3]);
  LocalText local(text);
  char* open = strchr(local.buffer, '(');
  if (open) {
    // A text with a parenthesis but another prefix leaves the components as read above.
    if (ktLower(local.buffer[0]) == 'r' && ktLower(local.buffer[1]) == 'g' &&
        ktLower(local.buffer[2]) == 'b') {
      char* save = nullptr;
      char* token = strtok_r(open + 1, ",", &save);
      for (int i = 0; i < 4 && token; ++i) {
        // Values wrap to a byte, so 256 becomes 0. strtok_r skips empty fields: "RGB(1,,3)" puts 3
        // in g.
        c[i] = EvalInt(token) & 255;
        token = strtok_r(nullptr, ",", &save);
      }
    }
  } else {
    uint32_t whole = uint32_t(EvalInt(local.buffer));  // r in the lowest byte
    for (int i = 0; i < 4; ++i) c[i] = int(whole >> (8 * i) & 255);
  }
  *colour = PackDevice(c[0], c[1], c[2], c[3]);
  return FormatDeviceColor(*colour);
}

const char** ktParamValue::GetNames(int* count) {
  if (count) *count = specCount;
  return names;
}

int ktParamValue::ParamFloats() const {
  int n = 0;
  for (int i = 0; i < specCount; ++i) n += specs[i].floats;
  return n;
}

// With widths 3, 1, 3, index 2 starts at params + 4.
float* ktParamValue::Param(int index) {
  if (index < 0 || index >= specCount) return nullptr;
  float* p = params;
  for (int i = 0; i < index; ++i) p += specs[i].floats;
  return p;
}

const char* ktParamValue::SetValue(int index, const char* text) {
  float* p = Param(index);
  if (!p) return nullptr;
  return specs[index].floats == 3 ? SetVectorText(p, text) : SetFloatText(p, text);
}

const char* ktParamValue::GetValue(int index, int* type) {
  float* p = Param(index);
  if (!p) return nullptr;
  bool vector = specs[index].floats == 3;
  if (type) *type = vector ? kValueVector : kValueFloat;
  return vector ? FormatVector(p) : FormatFloat(*p);
}

// Must agree with Save: a five-letter name and four floats give 5 + 1 + 16 = 22.
int ktParamValue::GetSaveSize() {
  const char* name = GetTypeName();
  return int(name ? strlen(name) : 0) + 1 + 4 * ParamFloats();
}

void ktParamValue::Save(char*& cursor) {
  WriteText(cursor, GetTypeName());
  WriteBytes(cursor, params, 4 * size_t(ParamFloats()));
}

bool ktParamValue::Load(ktChunkReader* reader) {
  // Reading through a copy leaves the caller's reader where it was on failure.
  ktChunkReader r = *reader;
  if (!r.ReadText()) return false;
  // The widths in specs may add up to at most 16.
  float tmp[16];
  int n = ParamFloats();
  if (!r.ReadFloats(tmp, n)) return false;
  // Every value is checked before params is touched, so a refused load changes nothing.
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(tmp[i])) {
      Log(255, "%s: an infinite or NaN parameter refused", GetTypeName());
      return false;
    }
  memcpy(params, tmp, 4 * size_t(n));
  *reader = r;
  return true;
}
