// A whole file's bytes, for tests: from an open file, or by path (empty when the file cannot be
// opened).
#pragma once

#include <cstdio>
#include <string>

inline std::string ReadAll(FILE* f) {
  std::string out;
  fseek(f, 0, SEEK_END);
  out.resize(static_cast<size_t>(ftell(f)));
  rewind(f);
  if (!out.empty() && fread(&out[0], out.size(), 1, f) != 1) out.clear();
  return out;
}

inline std::string ReadAll(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  fclose(f);
  return out;
}
