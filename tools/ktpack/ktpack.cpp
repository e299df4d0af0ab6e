// ktpack OUT.pack FOLDER [FILE...]
// Packs every regular file below FOLDER (and each extra FILE) under its base name, in the order
// of the lower-cased names. Fails on two base names equal ignoring ASCII case (the later would
// shadow the earlier) and on empty files (a pack never hands those out). Writes a temporary file
// and renames it, so a failed run leaves no half pack behind.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/ktFile.h"
#include "core/ktPackWriter.h"
#include "core/ktStrUtil.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string path, name, key;
};

int Fail(const std::string& message) {
  fprintf(stderr, "ktpack: %s\n", message.c_str());
  return 1;
}

std::string Lowered(std::string s) {
  for (char& c : s) c = ktLower(c);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: ktpack OUT.pack FOLDER [FILE...]");
  const std::string out = argv[1];
  std::vector<Entry> entries;
  std::error_code ec;
  if (!fs::is_directory(argv[2], ec)) return Fail(std::string("not a folder: ") + argv[2]);
  // The pack (or a half-written one) may lie inside the folder: it never packs itself.
  const fs::path outAbs = fs::absolute(out, ec), tempAbs = fs::absolute(out + ".tmp", ec);
  for (fs::recursive_directory_iterator it(argv[2], ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const fs::path p = fs::absolute(it->path(), ec);
    if (p.lexically_normal() == outAbs.lexically_normal() ||
        p.lexically_normal() == tempAbs.lexically_normal())
      continue;
    entries.push_back({it->path().string(), "", ""});
  }
  if (ec) return Fail(std::string("cannot list ") + argv[2] + ": " + ec.message());
  for (int i = 3; i < argc; ++i) entries.push_back({argv[i], "", ""});

  for (Entry& e : entries) {
    e.name = fs::path(e.path).filename().string();
    e.key = Lowered(e.name);
    if (e.name.size() >= 260) return Fail("name too long: " + e.path);
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.path < b.path;
  });
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i].key == entries[i - 1].key)
      return Fail("names equal ignoring case: " + entries[i - 1].path + " and " + entries[i].path);

  const std::string temp = out + ".tmp";
  FILE* f = fopen(temp.c_str(), "wb");
  if (!f) return Fail("cannot write " + temp);
  ktPackWriter writer(f);
  bool ok = writer.Begin();
  std::string failure;
  for (const Entry& e : entries) {
    if (!ok) break;
    ktFile data;
    if (!data.Open(e.path.c_str())) {
      failure = "cannot read " + e.path;
      ok = false;
    } else if (data.size == 0) {
      failure = "empty file: " + e.path;
      ok = false;
    } else {
      ok = writer.AddFile(e.name.c_str(), data.base, data.size);
    }
  }
  ok = ok && writer.Finish();
  ok = (fclose(f) == 0) && ok;
  if (!ok) {
    remove(temp.c_str());
    return Fail(failure.empty() ? "cannot write " + out : failure);
  }
  if (rename(temp.c_str(), out.c_str()) != 0) {
    remove(temp.c_str());
    return Fail("cannot rename " + temp + " to " + out);
  }
  return 0;
}
