// pipeline_bench: how fast the abstraction pipelines run on this machine's device, through the
// real chains of gPipeline on the engine's Direct3D 9 device (SDL's offscreen driver unless a
// video driver is chosen). Prints one line per configuration; timing is only ever printed.
//
//   pipeline_bench [--synthetic | --avi FILE] [--sizes WxH,...] [--frames N] [--warmup N]
//                  [--pipeline 0|1|2] [--program bilateral|gauss] [--shift 0|1|2]
//                  [--pass-times] [--client WxH] [--present] [--csv FILE] [--png DIR] [--check]
//
// The pictures are seeded synthetic ones in every size of --sizes, or up to --frames pictures
// of an AVI file decoded before timing (at the file's size). Every shift, pipeline and program
// runs unless --shift, --pipeline or --program picks one. Each frame uploads the next picture
// into an X8R8G8B8 texture as the player does, runs the chain between two TIMESTAMP queries and
// waits for an EVENT query; gpu_ms is the time between the stamps. --pass-times also issues a
// TIMESTAMP after every pass from the pass probe and prints each pass's GPU time, the difference
// between consecutive stamps; it is off by default so that the frame figures are not shaped by
// the measurement.
// --png writes the last frame's input and targets; --check runs the CPU model on every pass of
// the last frame and exits 1 on a mismatch. Both read the targets back with GetRenderTargetData.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "core/ktApp.h"
#include "core/ktIFace.h"
#include "media/ktAVI.h"
#include "platform/d3d9/d3d9.h"
#include "player/gPipeline.h"
#include "render/DXRDev.h"
#include "render/DXTexture.h"
#include "render/ktImage.h"
#include "render/ktRDevice.h"
#include "tests/support/PipelineCheck.h"

#ifndef KT_BUILD_TYPE
#define KT_BUILD_TYPE "unknown"
#endif

namespace {

typedef std::chrono::steady_clock Clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Options {
  std::vector<std::pair<int, int>> sizes = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
  int frames = 200;
  int warmup = 20;
  int clientW = 640, clientH = 480;
  bool present = false;
  bool check = false;
  bool synthetic = false;
  bool passTimes = false;
  std::vector<int> shifts = {0, 1, 2};
  std::vector<int> pipelines = {0, 1, 2};
  std::vector<int> views = {0, 1};  // the bilateral programs, then the Gaussian ones (view 1)
  std::string csv, png, avi;
};

bool ParseSize(const char* s, int* w, int* h) {
  return sscanf(s, "%dx%d", w, h) == 2 && *w > 0 && *h > 0 && *w <= 8192 && *h <= 8192;
}

// One number from 0 to most, as the only choice.
bool ParseChoice(const char* s, int most, std::vector<int>* out) {
  char* end = nullptr;
  long n = strtol(s, &end, 10);
  if (end == s || *end || n < 0 || n > most) return false;
  *out = {int(n)};
  return true;
}

bool ParseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--synthetic") {
      o->synthetic = true;
    } else if (a == "--avi" && (v = next())) {
      o->avi = v;
    } else if (a == "--sizes" && (v = next())) {
      o->sizes.clear();
      std::string list = v;
      size_t at = 0;
      while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        int w, h;
        if (!ParseSize(list.substr(at, end - at).c_str(), &w, &h)) return false;
        o->sizes.push_back({w, h});
        at = end + 1;
      }
    } else if (a == "--frames" && (v = next())) {
      o->frames = atoi(v);
    } else if (a == "--warmup" && (v = next())) {
      o->warmup = atoi(v);
    } else if (a == "--client" && (v = next())) {
      if (!ParseSize(v, &o->clientW, &o->clientH)) return false;
    } else if (a == "--pipeline" && (v = next())) {
      if (!ParseChoice(v, 2, &o->pipelines)) return false;
    } else if (a == "--shift" && (v = next())) {
      if (!ParseChoice(v, 2, &o->shifts)) return false;
    } else if (a == "--program" && (v = next())) {
      std::string p = v;
      if (p != "bilateral" && p != "gauss") return false;
      o->views = {p == "gauss" ? 1 : 0};
    } else if (a == "--pass-times") {
      o->passTimes = true;
    } else if (a == "--present") {
      o->present = true;
    } else if (a == "--check") {
      o->check = true;
    } else if (a == "--csv" && (v = next())) {
      o->csv = v;
    } else if (a == "--png" && (v = next())) {
      o->png = v;
    } else {
      return false;
    }
  }
  if (o->synthetic && !o->avi.empty()) return false;  // one source of pictures
  return o->frames > 0 && o->warmup >= 0 && !o->sizes.empty();
}

// --- statistics ---

struct Series {
  std::vector<double> v;
  double Mean() const {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / double(v.size());
  }
  double P95() const {
    if (v.empty()) return 0;
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[std::min(s.size() - 1, size_t(double(s.size()) * 0.95))];
  }
};

// --- pictures ---

// The pictures of one run, B, G, R, A, top row first.
struct Input {
  int w = 0, h = 0;
  std::vector<std::vector<uint8_t>> pictures;
};

// A seeded picture: colour ramps, a rectangle and a disc with hard edges that move one pixel a
// frame, and a band of noise.
std::vector<uint8_t> Synthetic(int w, int h, int frame) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  uint32_t seed = 0x9E3779B9u ^ uint32_t(frame) * 2654435761u;
  int rx = (w / 8 + frame) % w, ry = h / 4, rw = w / 4, rh = h / 3;
  int cx = (w / 2 + frame) % w, cy = h * 2 / 3, r = std::max(2, h / 8);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      int R = x * 255 / std::max(1, w - 1), G = y * 255 / std::max(1, h - 1), B = 128;
      if (x >= rx && x < rx + rw && y >= ry && y < ry + rh) R = 240, G = 40, B = 30;
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) R = 20, G = 60, B = 220;
      if (y >= h * 7 / 8) {
        seed = seed * 1664525u + 1013904223u;
        R = seed >> 24, G = (seed >> 16) & 255, B = (seed >> 8) & 255;
      }
      p[0] = uint8_t(B), p[1] = uint8_t(G), p[2] = uint8_t(R), p[3] = 255;
    }
  }
  return px;
}

Input SyntheticInput(int w, int h, int count) {
  Input in;
  in.w = w;
  in.h = h;
  for (int i = 0; i < count; ++i) in.pictures.push_back(Synthetic(w, h, i));
  return in;
}

// The engine's error lines, such as why a movie did not open.
void LogToStderr(const void* record) {
  uint32_t colour;
  memcpy(&colour, record, 4);
  if (colour == kLogRed) fprintf(stderr, "%s\n", static_cast<const char*>(record) + 4);
}

// Decodes up to `most` pictures of an AVI file with no device resources, copying Frame after
// Open and after each DecodeFrame that brings a new picture, and prints what decoding cost.
bool DecodeAvi(const std::string& path, int most, Input* in) {
  ktAVI avi;
  avi.Options = KTMOVIE_NODEVICE;
  Clock::time_point t0 = Clock::now();
  if (!avi.Open(path.c_str(), true)) return false;  // the container logged why
  Clock::time_point t1 = Clock::now();
  const ktImage& f = avi.Frame;
  if (!(avi.Flags & KTMOVIE_VIDEO) || !f.pixels || f.bpp != 4) {
    fprintf(stderr, "pipeline_bench: %s: no video stream\n", path.c_str());
    return false;
  }
  in->w = f.width;
  in->h = f.height;
  auto copy = [&]() { in->pictures.emplace_back(f.pixels, f.pixels + size_t(f.size)); };
  copy();
  Series decode;
  // A new picture comes while the video stream has a chunk left.
  while (int(in->pictures.size()) < most && avi.video && avi.video->currentPos < avi.dataEnd) {
    Clock::time_point a = Clock::now();
    avi.DecodeFrame();
    decode.v.push_back(Ms(a, Clock::now()));
    copy();
  }
  printf("avi=\"%s\" size=%dx%d pictures=%zu open_ms=%.3f decode_ms=%.3f decode_p95_ms=%.3f\n",
         path.c_str(), in->w, in->h, in->pictures.size(), Ms(t0, t1), decode.Mean(), decode.P95());
  return true;
}

ModelPicture ToModel(const std::vector<uint8_t>& bgra, int w, int h) {
  ModelPicture m(w, h);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    m.rgb[i * 3 + 0] = bgra[i * 4 + 2];
    m.rgb[i * 3 + 1] = bgra[i * 4 + 1];
    m.rgb[i * 3 + 2] = bgra[i * 4 + 0];
  }
  return m;
}

// An 8-bit RGB PNG through the engine's image writer.
bool WritePicture(const ModelPicture& m, const std::string& path) {
  ktImage img;
  if (!img.Create(m.w, m.h, 3)) return false;
  for (size_t i = 0; i < size_t(m.w) * m.h; ++i) {
    img.pixels[i * 3 + 0] = m.rgb[i * 3 + 2];
    img.pixels[i * 3 + 1] = m.rgb[i * 3 + 1];
    img.pixels[i * 3 + 2] = m.rgb[i * 3 + 0];
  }
  return img.SavePNG(path.c_str());
}

// --- device ---

DXRDev* g_dev = nullptr;

IDirect3DSurface9* SurfaceOf(int handle) {
  DXTexture* t = g_dev->textures.Get(handle);
  return t && t->surfaces.count > 0 ? t->surfaces.data[0] : nullptr;
}

// The whole target as 8-bit RGB, row 0 on top, copied into system memory by the device; an
// empty picture for a target it cannot read or a format that is not 8-bit B, G, R, X.
ModelPicture ReadTarget(int handle) {
  IDirect3DSurface9* s = SurfaceOf(handle);
  D3DSURFACE_DESC desc;
  if (!s || s->GetDesc(&desc) != D3D_OK ||
      (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8))
    return ModelPicture();
  IDirect3DSurface9* mem = nullptr;
  if (g_dev->device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                 &mem, nullptr) != D3D_OK)
    return ModelPicture();
  ModelPicture m;
  D3DLOCKED_RECT lr;
  if (g_dev->device->GetRenderTargetData(s, mem) == D3D_OK &&
      mem->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    m = ModelPicture(int(desc.Width), int(desc.Height));
    for (int y = 0; y < m.h; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch;
      for (int x = 0; x < m.w; ++x) {
        m.At(x, y)[0] = row[x * 4 + 2];
        m.At(x, y)[1] = row[x * 4 + 1];
        m.At(x, y)[2] = row[x * 4 + 0];
      }
    }
    mem->UnlockRect();
  }
  mem->Release();
  return m;
}

// The device's queries for one frame: a TIMESTAMP after the upload and one after every pass,
// TIMESTAMPDISJOINT around them, and the EVENT that tells when the frame is done.
class FrameQueries {
 public:
  static const int kStamps = 8;  // the start and at most seven passes

  ~FrameQueries() {
    for (IDirect3DQuery9* q : stamps_)
      if (q) q->Release();
    for (IDirect3DQuery9* q : {event_, disjoint_, freq_})
      if (q) q->Release();
  }

  bool Create(IDirect3DDevice9* d) {
    for (IDirect3DQuery9*& q : stamps_)
      if (d->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &q) != D3D_OK) return false;
    if (d->CreateQuery(D3DQUERYTYPE_EVENT, &event_) != D3D_OK ||
        d->CreateQuery(D3DQUERYTYPE_TIMESTAMPDISJOINT, &disjoint_) != D3D_OK ||
        d->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, &freq_) != D3D_OK)
      return false;
    freq_->Issue(D3DISSUE_END);
    return Wait(freq_, &frequency_, sizeof frequency_) && frequency_ > 0;
  }

  // Before the chain: the clock's start.
  void Begin() {
    issued_ = 0;
    disjoint_->Issue(D3DISSUE_BEGIN);
    Stamp(-1);
  }
  // As the pass probe, after each pass's draw.
  static void Probe(void* user, int pass, int target) { static_cast<FrameQueries*>(user)->Stamp(pass); }
  // After the chain: the end of the frame, stamped unless the passes stamped it already.
  void End(bool passesStamped) {
    if (!passesStamped) Stamp(-1);
    disjoint_->Issue(D3DISSUE_END);
    event_->Issue(D3DISSUE_END);
  }
  // Waits for the frame's EVENT. False when the device fails.
  bool WaitDone() {
    BOOL done = FALSE;
    return Wait(event_, &done, sizeof done) && done;
  }
  // Each pass's GPU ms into series[pass]; false (nothing added) when the clock was disjoint or
  // a query failed.
  bool Collect(Series* series) {
    BOOL disjoint = TRUE;
    if (!Wait(disjoint_, &disjoint, sizeof disjoint) || disjoint) return false;
    uint64_t t[kStamps];
    for (int i = 0; i < issued_; ++i)
      if (!Wait(stamps_[i], &t[i], sizeof t[i])) return false;
    for (int i = 1; i < issued_; ++i)
      if (passOf_[i] >= 0) series[passOf_[i]].v.push_back(double(t[i] - t[i - 1]) * 1000.0 / double(frequency_));
    if (issued_ > 1) total_.v.push_back(double(t[issued_ - 1] - t[0]) * 1000.0 / double(frequency_));
    return true;
  }
  Series& Total() { return total_; }

 private:
  void Stamp(int pass) {
    if (issued_ >= kStamps) return;
    passOf_[issued_] = pass;
    stamps_[issued_++]->Issue(D3DISSUE_END);
  }
  // Asks until the answer is there, sending the commands on; false on a device error.
  static bool Wait(IDirect3DQuery9* q, void* data, DWORD size) {
    for (;;) {
      HRESULT hr = q->GetData(data, size, D3DGETDATA_FLUSH);
      if (hr == S_OK) return true;
      if (hr != S_FALSE) return false;
      std::this_thread::yield();
    }
  }

  IDirect3DQuery9* stamps_[kStamps] = {};
  IDirect3DQuery9* event_ = nullptr;
  IDirect3DQuery9* disjoint_ = nullptr;
  IDirect3DQuery9* freq_ = nullptr;
  uint64_t frequency_ = 0;
  int passOf_[kStamps] = {};
  int issued_ = 0;
  Series total_;
};

const char* ProgramName(int view) { return view == 1 ? "gauss" : "bilateral"; }

struct Figures {
  Series frame, upload, submit;
  Series pass[kPassQ + 1];
  Series gpu;
};

void PrintFigures(FILE* out, FILE* csv, int pipeline, int view, int w, int h, int shift, const Figures& f) {
  const double ms = f.frame.Mean(), fps = ms > 0 ? 1000.0 / ms : 0.0;
  fprintf(out,
          "pipeline=%d prog=%s size=%dx%d s=%d frame_ms=%.3f frame_p95_ms=%.3f fps=%.1f upload_ms=%.3f "
          "submit_ms=%.3f gpu_ms=%.3f",
          pipeline, ProgramName(view), w, h, shift, ms, f.frame.P95(), fps, f.upload.Mean(), f.submit.Mean(),
          f.gpu.Mean());
  for (int p = 0; p <= kPassQ; ++p)
    if (!f.pass[p].v.empty())
      fprintf(out, " %s_ms=%.3f %s_p95=%.3f", PassName(p), f.pass[p].Mean(), PassName(p), f.pass[p].P95());
  fprintf(out, "\n");
  if (!csv) return;
  fprintf(csv, "%dx%d,%d,%d,%s,%.4f,%.4f,%.2f,%.4f,%.4f,%.4f", w, h, shift, pipeline, ProgramName(view), ms,
          f.frame.P95(), fps, f.upload.Mean(), f.submit.Mean(), f.gpu.Mean());
  for (int p = 0; p <= kPassQ; ++p) fprintf(csv, ",%.4f,%.4f", f.pass[p].Mean(), f.pass[p].P95());
  fprintf(csv, "\n");
}

// Untimed: the last picture through the chain again, every pass read back. --check runs the
// model on each; --png writes the input and the four targets. False on a mismatch or a write
// error.
bool CheckAndWrite(gPipeline* pipe, int movie, const Input& in, size_t last, int s, const Options& o) {
  bool ok = true;
  ModelPicture input = ToModel(in.pictures[last], in.w, in.h);
  PipelineChecker checker(pipe, ReadTarget);
  g_dev->UpdateTexture(movie, in.pictures[last].data(), 4, 0, 0, 0);
  pipe->Run(movie);
  if (o.check) {
    std::vector<PassDifference> diff;
    std::string failures = checker.Check(input, 1, "", &diff);
    printf("check pipeline=%d prog=%s size=%dx%d s=%d", pipe->pipeline, ProgramName(pipe->view), in.w, in.h,
           pipe->kernels.shift);
    for (const PassDifference& d : diff) printf(" %s=%d", PassName(d.pass), d.largest);
    printf(failures.empty() ? " ok\n" : " MISMATCH\n");
    if (!failures.empty()) {
      fprintf(stderr, "%s", failures.substr(0, 2000).c_str());
      ok = false;
    }
  }
  if (!o.png.empty()) {
    char prefix[256];
    snprintf(prefix, sizeof prefix, "%dx%d_s%d_p%d_%s_", in.w, in.h, s, pipe->pipeline, ProgramName(pipe->view));
    struct {
      const char* name;
      ModelPicture pic;
    } out[] = {{"input", input},
               {"luminance", ReadTarget(pipe->luminanceTarget)},
               {"gradient", ReadTarget(pipe->gradientTarget)},
               {"temporary", ReadTarget(pipe->temporaryTarget)},
               {"result", ReadTarget(pipe->resultTarget)}};
    for (auto& t : out) {
      std::string path = o.png + "/" + prefix + t.name + ".png";
      if (!WritePicture(t.pic, path)) {
        fprintf(stderr, "pipeline_bench: cannot write %s\n", path.c_str());
        ok = false;
      }
    }
  }
  return ok;
}

// Every shift, pipeline and program over one input. False when something failed.
bool RunInput(gPipeline* pipe, FrameQueries* queries, const Input& in, const Options& o, FILE* csv) {
  bool ok = true;
  const size_t count = in.pictures.size();
  for (int s : o.shifts) {
    pipe->CreateTargets(in.w, in.h, s);
    g_dev->Resize(o.clientW, o.clientH);
    pipe->ComputeKernels();
    defTextureDesc desc;
    InitTextureDesc(&desc, uint32_t(in.w), uint32_t(in.h), 4, in.pictures[0].data(), kTex2D, 1,
                    22, 0, 1, 1, 0, 0);
    int movie = g_dev->CreateTexture(&desc);
    if (!movie || !pipe->CanRun(movie)) {
      fprintf(stderr, "pipeline_bench: %dx%d s=%d: no texture or targets\n", in.w, in.h, s);
      if (movie) g_dev->ReleaseTexture(movie);
      ok = false;
      continue;
    }
    for (int pipeline : o.pipelines) {
      for (int view : o.views) {
        pipe->pipeline = pipeline;
        pipe->view = view;
        pipe->probe = o.passTimes ? FrameQueries::Probe : nullptr;
        pipe->probeUser = o.passTimes ? queries : nullptr;
        queries->Total().v.clear();
        Figures f;
        size_t n = 0;
        for (int i = 0; i < o.warmup + o.frames && ok; ++i) {
          const bool measured = i >= o.warmup;
          Clock::time_point t0 = Clock::now();
          g_dev->UpdateTexture(movie, in.pictures[n++ % count].data(), 4, 0, 0, 0);
          Clock::time_point t1 = Clock::now();
          queries->Begin();
          pipe->Run(movie);
          queries->End(o.passTimes);
          Clock::time_point t2 = Clock::now();
          if (!queries->WaitDone()) {
            fprintf(stderr, "pipeline_bench: the device failed\n");
            ok = false;
          }
          if (o.present) g_dev->Present();
          Clock::time_point t3 = Clock::now();
          if (!measured) continue;
          f.upload.v.push_back(Ms(t0, t1));
          f.submit.v.push_back(Ms(t1, t2));
          f.frame.v.push_back(Ms(t0, t3));
          queries->Collect(f.pass);
        }
        pipe->probe = nullptr;
        pipe->probeUser = nullptr;
        f.gpu = queries->Total();
        PrintFigures(stdout, csv, pipeline, view, in.w, in.h, pipe->kernels.shift, f);
        if (ok && (o.check || !o.png.empty())) ok = CheckAndWrite(pipe, movie, in, (n - 1) % count, s, o) && ok;
      }
    }
    g_dev->ReleaseTexture(movie);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, &o)) {
    fprintf(stderr,
            "usage: pipeline_bench [--synthetic | --avi FILE] [--sizes WxH,...] [--frames N] [--warmup N]\n"
            "       [--pipeline 0|1|2] [--program bilateral|gauss] [--shift 0|1|2] [--pass-times]\n"
            "       [--client WxH] [--present] [--csv FILE] [--png DIR] [--check]\n");
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // SDL would turn SIGINT and SIGTERM into a quit event that nothing here reads, leaving a long
  // run unstoppable but by SIGKILL.
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
  g_LogHook = LogToStderr;

  // The file's pictures are decoded before any device exists, so nothing else runs meanwhile.
  Input avi;
  if (!o.avi.empty() && !DecodeAvi(o.avi, o.frames, &avi)) return 1;

  ktApp app;
  if (!app.Create("pipeline_bench", o.clientW, o.clientH, 32, false, 24, 8)) {
    fprintf(stderr, "pipeline_bench: no window\n");
    return 1;
  }
  g_RDevice.flags &= uint8_t(~kRDevPresentVSync);
  DXRDev dev(&g_RDevice);
  if (!dev.Init(app.window)) {
    fprintf(stderr, "pipeline_bench: no device\n");
    return 1;
  }
  g_dev = &dev;
  g_RDevice.device = &dev;
  g_IFace.LoadPack(129, nullptr);  // the shader files, packed as the player packs them

  D3DADAPTER_IDENTIFIER9 id;
  memset(&id, 0, sizeof id);
  if (dev.d3d) dev.d3d->GetAdapterIdentifier(0, 0, &id);
  const char* lpThreads = getenv("LP_NUM_THREADS");
  printf("renderer=\"%s\" version=\"%s\" cpus=%u lp_threads=%s build=%s\n", id.Description, id.Driver,
         std::thread::hardware_concurrency(), lpThreads ? lpThreads : "default", KT_BUILD_TYPE);
  if (strstr(id.Description, "llvmpipe") || strstr(id.Description, "softpipe") ||
      strstr(id.Description, "Software"))
    printf("warning: software renderer: figures measure the CPU\n");

  int status = 0;
  {
    FrameQueries queries;
    if (!queries.Create(dev.device)) {
      fprintf(stderr, "pipeline_bench: the device has no EVENT or TIMESTAMP queries\n");
      status = 1;
    }
    if (!o.png.empty()) mkdir(o.png.c_str(), 0755);  // an existing folder is fine
    FILE* csv = o.csv.empty() ? nullptr : fopen(o.csv.c_str(), "w");
    if (!o.csv.empty() && !csv) {
      fprintf(stderr, "pipeline_bench: cannot write %s\n", o.csv.c_str());
      status = 1;
    }
    if (csv)
      fprintf(csv, "size,s,pipeline,prog,frame_ms,frame_p95_ms,fps,upload_ms,submit_ms,gpu_ms,"
                   "L_ms,L_p95,G_ms,G_p95,S1_ms,S1_p95,H_ms,H_p95,V_ms,V_p95,E_ms,E_p95,Q_ms,Q_p95\n");

    gPipeline pipe;
    pipe.CompileShaders();
    if (status == 0) {
      if (!o.avi.empty()) {
        if (!RunInput(&pipe, &queries, avi, o, csv)) status = 1;
      } else {
        // A few distinct pictures, made before timing, are enough to defeat any caching.
        const int distinct = std::min(o.frames + o.warmup, 16);
        for (auto size : o.sizes)
          if (!RunInput(&pipe, &queries, SyntheticInput(size.first, size.second, distinct), o, csv)) status = 1;
      }
    }
    if (csv && fclose(csv) != 0) status = 1;
    pipe.ReleaseTargets();
    pipe.ReleaseShaders();
  }
  g_RDevice.device = nullptr;
  dev.Release();
  return status;
}
