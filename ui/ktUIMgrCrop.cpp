// The crop tool behind a script's "CropImage" block: every frame is cut to the box of its
// non-transparent pixels, saved as PNG (named ".png" whatever the frame was), and listed in an "Object Ani" script with the anchor's
// place inside the cut frame, so the animation widget can hold frames of any size still.
#include <locale.h>

#include <cstdio>
#include <cstring>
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

bool MayWrite(const char* path);

// The output script. A block is open from a "Name" to the next "Name" or the end of this
// file; only an open block is closed, and a new Output closes the old file first.
class CropScript {
 public:
  ~CropScript() { Close(); }
  void Open(const char* path) {
    Close();
    if (!MayWrite(path)) return;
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

// Scripts come from anyone, a skin's pack included, so the tool writes only below the working
// folder: an absolute path or a ".." part is refused with a log line.
bool BelowWorkingFolder(const char* path) {
  if (path[0] == '/' || path[0] == '\\') return false;
  for (const char* part = path; *part;) {
    size_t n = strcspn(part, "/\\");
    if (n == 2 && part[0] == '.' && part[1] == '.') return false;
    part += n;
    if (*part) ++part;
  }
  return true;
}

bool MayWrite(const char* path) {
  if (BelowWorkingFolder(path)) return true;
  Log(255, "CropImage: %s refused: the crop tool writes only below the working folder", path);
  return false;
}

// "name.frame" with the frame's extension made ".png", since a cut frame is always written as
// PNG and the image reader goes by the extension when the script is loaded back.
std::string CutName(const std::string& name, const char* frameName) {
  std::string base = BaseName(frameName);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return name + "." + base + ".png";
}

void CropFrame(const char* frame, const std::string& name, const int anchor[2], CropScript* out) {
  ktFile* f = OpenFile(frame);
  if (!f) return;  // the file-open hook has said why
  const char* fileName = f->name.text ? f->name.text : frame;
  Log(0xFF00, "CropImage:%s", fileName);
  ktImage source, cut;
  int rect[4] = {0, 0, 0, 0};
  if (source.Load(f->base, fileName, static_cast<int>(f->size)) && cut.CropAlpha(source, rect)) {
    std::string png = CutName(name, fileName);
    if (MayWrite(png.c_str())) {
      if (!cut.SavePNG(png.c_str()))
        Log(255, "CropImage: can't write %s", png.c_str());
      else  // in double: an anchor near INT_MIN less the crop's left does not fit an int
        out->ImageLine(png, cut.width, cut.height,
                       (static_cast<double>(anchor[0]) - rect[0]) / cut.width,
                       (static_cast<double>(anchor[1]) - rect[1]) / cut.height);
    }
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
