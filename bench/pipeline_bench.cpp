// pipeline_bench: how fast the abstraction pipelines run on this machine's device, through the
// real chains of gPipeline on the engine's Direct3D 9 device (SDL's offscreen driver unless a
// video driver is chosen). Prints one line per configuration; timing is only ever printed.
//
//   pipeline_bench [--synthetic] [--sizes 320x240,640x480,...] [--frames N] [--warmup N]
//                  [--pass-frames N] [--client WxH] [--present] [--csv FILE] [--png DIR]
//                  [--check]
//
// Each frame uploads the next picture into an X8R8G8B8 texture as the player does, runs the
// chain and waits for its result. Completion is observed by reading one pixel of the target
// back (the device offers no query objects here), which waits for everything drawn into it.
// --png writes the last frame's input and targets; --check runs the CPU model on every pass of
// the last frame and exits 1 on a mismatch.
// Per-pass figures come from a second run of --pass-frames frames that waits after every pass.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <vector>

#include "core/ktApp.h"
#include "core/ktIFace.h"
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
  int passFrames = 50;
  int clientW = 640, clientH = 480;
  bool present = false;
  bool check = false;
  std::string csv, png;
};

bool ParseSize(const char* s, int* w, int* h) {
  return sscanf(s, "%dx%d", w, h) == 2 && *w > 0 && *h > 0 && *w <= 8192 && *h <= 8192;
}

bool ParseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--synthetic") {
      // the only input this build offers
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
    } else if (a == "--pass-frames" && (v = next())) {
      o->passFrames = atoi(v);
    } else if (a == "--client" && (v = next())) {
      if (!ParseSize(v, &o->clientW, &o->clientH)) return false;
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
  return o->frames > 0 && o->warmup >= 0 && o->passFrames >= 0 && !o->sizes.empty();
}

// --- pictures ---

// A seeded picture: colour ramps, a rectangle and a disc with hard edges that move one pixel a
// frame, and a band of noise. B, G, R, A.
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

ModelPicture ToModel(const std::vector<uint8_t>& bgra, int w, int h) {
  ModelPicture m(w, h);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    m.rgb[i * 3 + 0] = bgra[i * 4 + 2];
    m.rgb[i * 3 + 1] = bgra[i * 4 + 1];
    m.rgb[i * 3 + 2] = bgra[i * 4 + 0];
  }
  return m;
}

// --- device ---

DXRDev* g_dev = nullptr;

IDirect3DSurface9* SurfaceOf(int handle) {
  DXTexture* t = g_dev->textures.Get(handle);
  return t && t->surfaces.count > 0 ? t->surfaces.data[0] : nullptr;
}

// Waits for everything drawn into the target by reading one of its pixels back.
void Finish(int handle) {
  IDirect3DSurface9* s = SurfaceOf(handle);
  if (!s) return;
  RECT one = {0, 0, 1, 1};
  D3DLOCKED_RECT lr;
  if (s->LockRect(&lr, &one, D3DLOCK_READONLY) == D3D_OK) s->UnlockRect();
}

// The whole target as 8-bit RGB, row 0 on top.
ModelPicture ReadTarget(int handle) {
  IDirect3DSurface9* s = SurfaceOf(handle);
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT lr;
  if (!s || s->GetDesc(&desc) != D3D_OK || s->LockRect(&lr, nullptr, D3DLOCK_READONLY) != D3D_OK)
    return ModelPicture();
  ModelPicture m(int(desc.Width), int(desc.Height));
  for (int y = 0; y < m.h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch;
    for (int x = 0; x < m.w; ++x) {
      m.At(x, y)[0] = row[x * 4 + 2];
      m.At(x, y)[1] = row[x * 4 + 1];
      m.At(x, y)[2] = row[x * 4 + 0];
    }
  }
  s->UnlockRect();
  return m;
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

struct PassTimer {
  Clock::time_point last;
  Series pass[kPassQ + 1];
  bool on = false;
};
PassTimer g_passTimer;

void TimePass(void* user, int pass, int target) {
  if (!g_passTimer.on) return;
  Finish(target);
  Clock::time_point now = Clock::now();
  g_passTimer.pass[pass].v.push_back(Ms(g_passTimer.last, now));
  g_passTimer.last = now;
}

const char* ProgramName(int view) { return view == 1 ? "gauss" : "bilateral"; }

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

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, &o)) {
    fprintf(stderr,
            "usage: pipeline_bench [--synthetic] [--sizes WxH,...] [--frames N] [--warmup N]\n"
            "       [--pass-frames N] [--client WxH] [--present] [--csv FILE] [--png DIR] [--check]\n");
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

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
  unsigned cpus = std::thread::hardware_concurrency();
  const char* lpThreads = getenv("LP_NUM_THREADS");
  printf("renderer=\"%s\" version=\"%s\" cpus=%u lp_threads=%s build=%s\n", id.Description,
         id.Driver, cpus, lpThreads ? lpThreads : "default", KT_BUILD_TYPE);
  if (strstr(id.Description, "llvmpipe") || strstr(id.Description, "softpipe") ||
      strstr(id.Description, "Software"))
    printf("warning: software renderer: figures measure the CPU\n");

  if (!o.png.empty()) mkdir(o.png.c_str(), 0755);  // an existing folder is fine
  gPipeline pipe;
  pipe.CompileShaders();
  FILE* csv = o.csv.empty() ? nullptr : fopen(o.csv.c_str(), "w");
  if (!o.csv.empty() && !csv) fprintf(stderr, "pipeline_bench: cannot write %s\n", o.csv.c_str());
  if (csv)
    fprintf(csv, "size,s,pipeline,prog,frame_ms,frame_p95_ms,fps,upload_ms,submit_ms,"
                 "L_ms,L_p95,G_ms,G_p95,S1_ms,S1_p95,H_ms,H_p95,V_ms,V_p95,E_ms,E_p95,Q_ms,Q_p95\n");
  int status = 0;

  for (auto size : o.sizes) {
    const int w = size.first, h = size.second;
    const int distinct = std::min(o.frames + o.warmup, 16);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < distinct; ++i) frames.push_back(Synthetic(w, h, i));

    for (int s : {0, 1, 2}) {
      pipe.CreateTargets(w, h, s);
      dev.Resize(o.clientW, o.clientH);
      pipe.ComputeKernels();
      defTextureDesc desc;
      InitTextureDesc(&desc, uint32_t(w), uint32_t(h), 4, frames[0].data(), kTex2D, 1, 22, 0, 1, 1, 0, 0);
      int movie = dev.CreateTexture(&desc);
      if (!movie || !pipe.CanRun(movie)) {
        fprintf(stderr, "pipeline_bench: %dx%d s=%d: no texture or targets\n", w, h, s);
        status = 1;
        if (movie) dev.ReleaseTexture(movie);
        continue;
      }
      for (int pipeline : {0, 1, 2}) {
        for (int view : {0, 1}) {
          pipe.pipeline = pipeline;
          pipe.view = view;
          Series frame, upload, submit;
          int n = 0;
          auto one = [&](bool measured) {
            const std::vector<uint8_t>& px = frames[size_t(n++ % distinct)];
            Clock::time_point t0 = Clock::now();
            dev.UpdateTexture(movie, px.data(), 4, 0, 0, 0);
            Clock::time_point t1 = Clock::now();
            g_passTimer.last = t1;
            pipe.Run(movie);
            Clock::time_point t2 = Clock::now();
            Finish(pipe.resultTarget);
            if (o.present) dev.Present();
            Clock::time_point t3 = Clock::now();
            if (measured) {
              upload.v.push_back(Ms(t0, t1));
              submit.v.push_back(Ms(t1, t2));
              frame.v.push_back(Ms(t0, t3));
            }
          };
          pipe.probe = TimePass;
          g_passTimer = PassTimer();
          for (int i = 0; i < o.warmup; ++i) one(false);
          for (int i = 0; i < o.frames; ++i) one(true);
          g_passTimer.on = true;
          for (int i = 0; i < o.passFrames; ++i) one(false);
          g_passTimer.on = false;
          pipe.probe = nullptr;

          double ms = frame.Mean();
          printf("pipeline=%d prog=%s size=%dx%d s=%d frame_ms=%.3f frame_p95_ms=%.3f fps=%.1f "
                 "upload_ms=%.3f submit_ms=%.3f",
                 pipeline, ProgramName(view), w, h, pipe.kernels.shift, ms, frame.P95(),
                 ms > 0 ? 1000.0 / ms : 0.0, upload.Mean(), submit.Mean());
          for (int p = 0; p <= kPassQ; ++p)
            if (!g_passTimer.pass[p].v.empty())
              printf(" %s=%.3f/%.3f", PassName(p), g_passTimer.pass[p].Mean(), g_passTimer.pass[p].P95());
          printf("\n");
          if (csv) {
            fprintf(csv, "%dx%d,%d,%d,%s,%.4f,%.4f,%.2f,%.4f,%.4f", w, h, pipe.kernels.shift, pipeline,
                    ProgramName(view), ms, frame.P95(), ms > 0 ? 1000.0 / ms : 0.0, upload.Mean(),
                    submit.Mean());
            for (int p = 0; p <= kPassQ; ++p)
              fprintf(csv, ",%.4f,%.4f", g_passTimer.pass[p].Mean(), g_passTimer.pass[p].P95());
            fprintf(csv, "\n");
          }

          // Untimed: the last frame again, read back pass by pass.
          if (o.check || !o.png.empty()) {
            const std::vector<uint8_t>& last = frames[size_t((n - 1) % distinct)];
            ModelPicture input = ToModel(last, w, h);
            PipelineChecker checker(&pipe, ReadTarget);
            dev.UpdateTexture(movie, last.data(), 4, 0, 0, 0);
            pipe.Run(movie);
            if (o.check) {
              std::vector<PassDifference> diff;
              std::string failures = checker.Check(input, 1, "", &diff);
              printf("check pipeline=%d prog=%s size=%dx%d s=%d", pipeline, ProgramName(view), w, h,
                     pipe.kernels.shift);
              for (const PassDifference& d : diff) printf(" %s=%d", PassName(d.pass), d.largest);
              printf(failures.empty() ? " ok\n" : " MISMATCH\n");
              if (!failures.empty()) {
                fprintf(stderr, "%s", failures.substr(0, 2000).c_str());
                status = 1;
              }
            }
            if (!o.png.empty()) {
              char prefix[256];
              snprintf(prefix, sizeof prefix, "%s/%dx%d_s%d_p%d_%s_", o.png.c_str(), w, h, s, pipeline,
                       ProgramName(view));
              struct {
                const char* name;
                ModelPicture pic;
              } out[] = {{"input", input},
                         {"luminance", ReadTarget(pipe.luminanceTarget)},
                         {"gradient", ReadTarget(pipe.gradientTarget)},
                         {"temporary", ReadTarget(pipe.temporaryTarget)},
                         {"result", ReadTarget(pipe.resultTarget)}};
              for (auto& t : out) {
                std::string path = std::string(prefix) + t.name + ".png";
                if (!WritePicture(t.pic, path)) {
                  fprintf(stderr, "pipeline_bench: cannot write %s\n", path.c_str());
                  status = 1;
                }
              }
            }
          }
        }
      }
      dev.ReleaseTexture(movie);
    }
  }
  if (csv) fclose(csv);
  pipe.ReleaseTargets();
  pipe.ReleaseShaders();
  g_RDevice.device = nullptr;
  dev.Release();
  return status;
}
