// ktValue: the property interface of forces, emitters and particle systems: names, and get and
// set by index or name through value texts. ktParamValue implements it for objects whose
// parameters are a run of floats (single floats and three-float vectors), which is also their
// saved form.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "particle/ktChunk.h"

// Type codes of the value texts.
enum : int {
  kValueCount = 4,
  kValueFloat = 10,
  kValueText = 15,
  kValueEnum = 28,
  kValueInt = 29,
  kValueVector = 34,
  kValueColor = 39,
};

class ktValue {
 public:
  virtual ~ktValue() = default;
  // The property names in index order and their number; NULL (count untouched) for none.
  virtual const char** GetNames(int* count) { return nullptr; }
  // Parses text into property index and returns its new text; NULL for no such property.
  virtual const char* SetValue(int index, const char* text) { return nullptr; }
  // The property whose name matches ignoring case; NULL when none does.
  virtual const char* SetValueByName(const char* name, const char* text);
  virtual const char* GetValue(int index, int* type) { return nullptr; }
};

// Value texts. Results are in the shared text buffer (Format) until the next formatting call.
// The setters never write into `text` and keep no tokenizer state of their own between calls.
//
// Up to three blank-separated numbers read with atof; components without one keep theirs.
const char* SetVectorText(float v[3], const char* text);
const char* FormatVector(const float v[3]);
// A number expression (EvalFloat).
const char* SetFloatText(float* f, const char* text);
const char* FormatFloat(float f);
// "RGBA(r,g,b,a)" / "RGB(r,g,b)" (the missing components keep theirs) or one integer taken
// as the colour r-lowest; `colour` is a device colour, converted to its components and back,
// so a partial text changes only the components it gives. Returns FormatDeviceColor's text.
const char* SetColorText(uint32_t* colour, const char* text);

// One random draw: (rand() mod 32766) times the float nearest 1/32767, in [0, 1).
inline float ParticleRand() { return float(rand() % 32766) * 3.0518509e-5f; }

struct ktParamSpec {
  const char* name;
  int floats;  // 1 or 3
};

// Properties that are runs of floats in `params`, saved as the type name then the floats.
class ktParamValue : public ktValue {
 public:
  const char** GetNames(int* count) override;
  const char* SetValue(int index, const char* text) override;
  const char* GetValue(int index, int* type) override;

  virtual const char* GetTypeName() = 0;
  virtual int GetSaveSize();
  virtual void Save(char*& cursor);
  // Skips the type name and reads the parameters; false (nothing read) when the payload is
  // short.
  virtual bool Load(ktChunkReader* reader);

 protected:
  ktParamValue(const ktParamSpec* specs, const char** names, int specCount, float* params)
      : specs(specs), names(names), specCount(specCount), params(params) {}
  int ParamFloats() const;
  float* Param(int index);

  const ktParamSpec* specs;
  const char** names;
  int specCount;
  float* params;
};
