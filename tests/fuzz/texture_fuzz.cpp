// The texture loader's image decoder (PNG, JPEG, BMP, TGA by content).
#include <string>

#include "platform/d3dx9/imagefile.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ktd3dx9::Picture picture;
  std::string why;
  ktd3dx9::DecodeImage(data, size, &picture, &why);
  return 0;
}
