// The crop tool behind a script's "CropImage" block: every frame is cut to the box of its
// non-transparent pixels, saved as PNG, and listed in an "Object Ani" script with the anchor's
// place inside the cut frame, so the animation widget can hold frames of any size still.
#include <locale.h>

#include <cstdio>
#include <string>

#include "core/ktFile.h"
#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "render/ktImage.h"
#include "ui/ktScriptArgs.h"
#include "ui/ktUIMgr.h"

namespace {

const defKeyword kCropKeywords[] = {
    {"}", -1}, {"{", 1}, {"Output", 2}, {"Anchor", 3}, {"Speed", 4}, {"Name", 5}, {"Image", 6},
};

// The output script. A block is open from a "Name" to the next "Name" or the end of this
// file; only an open block is closed, and a new Output closes the old file first.
class CropScript {
 public:
  ~CropScript() { Close(); }
  void Open(const char* path) {
    Close();
    file_ = fopen(path, "wb");
    if (!file_) Log(255, "CropImage: can't write %s", path);
  }
  void BeginObject(const std::string& name, float speed) {
    if (!file_) return;
    EndObject();
    fprintf(file_, "Object Ani\r\n{\r\n\tName %s\r\n\tSpeed %3.6f\r\n", name.c_str(), speed);
    blockOpen_ = true;
  }
  void ImageLine(const std::string& png, int w, int h, double u, double v) {
    if (file_) fprintf(file_, "\tImageList %s %d %d %3.6f %3.6f\r\n", png.c_str(), w, h, u, v);
  }
  void Close() {
    if (!file_) return;
    EndObject();
    fclose(file_);
    file_ = nullptr;
  }

 private:
  void EndObject() {
    if (blockOpen_) fputs("}\r\n", file_);
    blockOpen_ = false;
  }
  FILE* file_ = nullptr;
  bool blockOpen_ = false;
};

// The name after the last "\\" or "/".
const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  return base;
}

void CropFrame(const char* frame, const std::string& name, const int anchor[2], CropScript* out) {
  ktFile* f = OpenFile(frame);
  if (!f) return;  // the file-open hook has said why
  const char* fileName = f->name.text ? f->name.text : frame;
  Log(0xFF00, "CropImage:%s", fileName);
  ktImage source, cut;
  int rect[4] = {0, 0, 0, 0};
  if (source.Load(f->base, fileName, static_cast<int>(f->size)) && cut.CropAlpha(source, rect)) {
    std::string png = name + "." + BaseName(fileName);
    if (!cut.SavePNG(png.c_str()))
      Log(255, "CropImage: can't write %s", png.c_str());
    else
      out->ImageLine(png, cut.width, cut.height, static_cast<double>(anchor[0] - rect[0]) / cut.width,
                     static_cast<double>(anchor[1] - rect[1]) / cut.height);
  }
  delete f;
}

}  // namespace

void ktUIMgr::CropImage(ktReader* reader) {
  // The script's numbers are read back with '.' whatever locale the program runs in.
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  locale_t previous = c ? uselocale(c) : static_cast<locale_t>(0);
  CropScript out;
  int anchor[2] = {0, 0};
  float speed = 30.0f;
  std::string name;
  while (char* t = reader->NextLine()) {
    int id = FindKeyword(t, kCropKeywords);
    if (id == -1) break;
    switch (id) {
      case 1:
        break;
      case 2:
        out.Open(NextName());
        break;
      case 3:
        anchor[0] = NextInt();
        anchor[1] = NextInt();
        break;
      case 4:
        speed = NextFloat();
        break;
      case 5:
        name = NextName();
        out.BeginObject(name, speed);
        break;
      case 6:
        CropFrame(NextName(), name, anchor, &out);
        break;
      default:
        Log(255, "UICrop Command unknown:%s", t);
    }
    ReportParseError(reader);
  }
  out.Close();
  if (c) {
    uselocale(previous);
    freelocale(c);
  }
}
