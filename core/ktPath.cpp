/*
 * Turns a file name into a path that opens, trying it as given and then behind each stored folder,
 * and builds that folder list from single paths or whole trees. AddDirectory is the one place that
 * stores a folder, so the tree walks get its separators and duplicate check too.
 */
#include "core/ktPath.h"

#include <cstdio>
#include <cstring>

#include "core/ktFile.h"
#include "core/ktStrUtil.h"
#include "platform/win32/files.h"

namespace {

const size_t kMaxPath = 260;

bool IsRegularFile(const char* path) {
  FILE* f = OpenRegularFile(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

}  // namespace

ktPath::~ktPath() { Clear(); }

char* ktPath::Resolve(const char* name) {
  memset(result, 0, sizeof(result));
  if (!name || !*name) return nullptr;
  size_t len = strlen(name);
  if (len < kMaxPath && IsRegularFile(name)) {
    memcpy(result, name, len + 1);
    return result;
  }
  for (int i = 0; i < directories.count; ++i) {
    const KTSTR* dir = directories[i];
    // One byte is left for the zero: 200 + 59 characters fill the 260 exactly, 200 + 60 are
    // skipped.
    if (size_t(dir->length) + len >= kMaxPath) continue;
    memcpy(result, dir->text, size_t(dir->length));
    memcpy(result + dir->length, name, len + 1);
    if (IsRegularFile(result)) return result;
  }
  // A failed try leaves its path in the buffer, which a miss must not hand to ResolveTo.
  memset(result, 0, sizeof(result));
  return nullptr;
}

char* ktPath::ResolveTo(const char* name, char out[260]) {
  char* found = Resolve(name);
  memcpy(out, result, sizeof(result));
  return found;
}

const char* ktPath::AddDirectory(const char* path) {
  if (!path) return nullptr;
  char folder[kMaxPath + 1];
  size_t n = strnlen(path, kMaxPath);
  memcpy(folder, path, n);
  folder[n] = 0;
  char* last = nullptr;
  for (char* p = folder; *p; ++p) {
    if (*p == '\\') *p = '/';
    if (*p == '/') last = p;
  }
  if (!last) return nullptr;
  // Keeps the separator and drops what follows: "Data\Sfx\a.wav" is stored as "Data/Sfx/", but
  // "Data/Sfx" as "Data/".
  last[1] = 0;
  for (int i = 0; i < directories.count; ++i)
    if (!ktStrICmp(directories[i]->text, folder)) return nullptr;
  KTSTR* stored = new KTSTR(folder);
  directories.Add(stored);
  return stored->text;
}

void ktPath::AddTree(const char* folder) {
  if (!folder) return;
  // A folder already stored is still walked, since its subfolders may be new.
  AddDirectory(folder);
  size_t len = strlen(folder);
  if (len + 3 >= kMaxPath) return;  // folder + "*.*" must fit the platform's 260
  char pattern[kMaxPath];
  snprintf(pattern, sizeof(pattern), "%s*.*", folder);
  WIN32_FIND_DATAA rec;
  HANDLE find = FindFirstFileA(pattern, &rec);
  if (find == INVALID_HANDLE_VALUE) return;
  // Names are collected first so that the search handle is closed before recursing; a deep tree
  // holds one handle at most.
  kt::List<KTSTR*> subfolders;
  do {
    if (!strcmp(rec.cFileName, ".") || !strcmp(rec.cFileName, "..")) continue;
    DWORD a = rec.dwFileAttributes;
    // Links and mount points are skipped: a link to an ancestor would recurse without end.
    if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_SYSTEM) ||
        (a & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    subfolders.Add(new KTSTR(rec.cFileName));
  } while (FindNextFileA(find, &rec));
  FindClose(find);
  for (int i = 0; i < subfolders.count; ++i) {
    char sub[kMaxPath];
    int n = snprintf(sub, sizeof(sub), "%s%s/", folder, subfolders[i]->text);
    if (n > 0 && size_t(n) < kMaxPath) AddTree(sub);
  }
  subfolders.DeleteAll();
}

void ktPath::AddCurrentDirectory() {
  char cwd[kMaxPath];
  DWORD n = GetCurrentDirectoryA(sizeof(cwd), cwd);
  // GetCurrentDirectoryA returns the size it needs when the buffer is too small, so this test
  // catches that too.
  if (n == 0 || n + 1 >= kMaxPath) return;  // unreadable, or no room for the "/"
  cwd[n] = '/';
  cwd[n + 1] = 0;
  AddTree(cwd);
}

void ktPath::Clear() { directories.DeleteAll(); }
