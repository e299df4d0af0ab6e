// The foundation's hot paths: name look-ups, opening a pack entry (every open inflates the
// entry anew and copies the resource once), reading script lines and number expressions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktMap.h"
#include "core/ktReader.h"
#include "tests/support/PackBuilder.h"  // the tests' pack images serve here too

namespace {

std::vector<std::string> Names(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("Skin_Image_" + std::to_string(i) + ".PNG");
  return names;
}

void BM_IMapFind(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  kt::ktIMap<int> map(17);
  for (size_t i = 0; i < names.size(); ++i) map.Set(names[i].c_str(), static_cast<int>(i));
  size_t i = 0;
  for (auto _ : state) {
    int v = 0;
    benchmark::DoNotOptimize(map.Find(names[i].c_str(), &v));
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_IMapFind)->Arg(40)->Arg(1000);

// A pack of `entries` files of `bytes` each, mounted as resource 900.
void MountPack(int entries, int bytes) {
  std::string data;
  for (int i = 0; i < bytes; ++i) data += char('a' + (i * 7 + i / 13) % 26);
  std::list<PackEntry> files;
  for (int i = 0; i < entries; ++i) files.push_back({"entry" + std::to_string(i) + ".bin", data});
  RegisterPack(900, BuildPack(files));
  g_IFace.ReleaseFiles();
  g_IFace.LoadPack(900, nullptr);
}

void BM_OpenPackEntry(benchmark::State& state) {
  MountPack(40, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ktFile* f = OpenFile("Data/entry17.bin");
    benchmark::DoNotOptimize(f);
    delete f;
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  g_IFace.ReleaseFiles();
}
BENCHMARK(BM_OpenPackEntry)->Arg(4 << 10)->Arg(256 << 10);

void BM_ReadScript(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += i % 10 ? "\tPos 10+" + std::to_string(i) + " 640/2\r\n" : "// a comment line\r\n";
  for (auto _ : state) {
    uint8_t* block = ktFile::AllocBlock(static_cast<int64_t>(text.size()));
    memcpy(block, text.data(), text.size());
    ktFile file;
    file.SetMemory("bench.ui", block, static_cast<int>(text.size()));
    ktReader reader(&file);
    int sum = 0;
    while (reader.NextLine()) sum += EvalInt(ktStrTok(nullptr, " \t"));
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadScript);

}  // namespace
