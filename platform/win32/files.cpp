/*
 * Lists a folder by reading it whole into a heap FindList whose address is the find handle, so
 * later changes to the folder do not show in a running listing. FindFirstFileA builds and sorts
 * the records and gives out the first, FindNextFileA walks on by index, and FindClose frees the
 * list. The working-folder query shares no state with this.
 */
#include "platform/win32/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const DWORD kFindTag = 0x46494E44;

struct FindList {
  DWORD tag = kFindTag;
  std::vector<WIN32_FIND_DATAA> records;
  // Index of the record FindNextFileA gives next; it starts at 1 after FindFirstFileA, which has
  // already given record 0.
  size_t next = 0;
};

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool Before(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a.cFileName);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b.cFileName);
  // A shorter name differs at its zero, so neither name is read past its end: "ab" sorts before
  // "ABC" because 0 < 'c'.
  for (size_t i = 0;; ++i) {
    unsigned char x = Lower(p[i]), y = Lower(q[i]);
    if (x != y) return x < y;
    if (!p[i]) break;
  }
  // Names equal but for case fall back to byte order, "A" before "a", so the result does not
  // depend on readdir's order.
  return strcmp(a.cFileName, b.cFileName) < 0;
}

WIN32_FIND_DATAA Record(const char* name, DWORD attributes) {
  WIN32_FIND_DATAA r;
  memset(&r, 0, sizeof(r));
  r.dwFileAttributes = attributes;
  strncpy(r.cFileName, name, MAX_PATH - 1);
  return r;
}

FindList* AsFind(HANDLE h) {
  FindList* f = static_cast<FindList*>(h);
  return f && h != INVALID_HANDLE_VALUE && f->tag == kFindTag ? f : nullptr;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA record) {
  if (!pattern || !record) return INVALID_HANDLE_VALUE;
  std::string folder(pattern);
  if (folder.size() >= 3 && folder.compare(folder.size() - 3, 3, "*.*") == 0)
    folder.resize(folder.size() - 3);
  else if (!folder.empty() && folder.back() == '*')
    folder.pop_back();
  else
    return INVALID_HANDLE_VALUE;  // only "match everything" patterns are supported
  if (folder.empty()) folder = ".";

  DIR* dir = opendir(folder.c_str());
  if (!dir) return INVALID_HANDLE_VALUE;
  struct stat self;
  if (fstat(dirfd(dir), &self) != 0) {
    closedir(dir);
    return INVALID_HANDLE_VALUE;
  }
  FindList* list = new (std::nothrow) FindList;
  if (!list) {
    closedir(dir);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<WIN32_FIND_DATAA> entries;
  while (dirent* e = readdir(dir)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    // Left out rather than cut, since a cut name would no longer lead to the file.
    if (strlen(e->d_name) >= MAX_PATH) continue;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    DWORD attributes = 0;
    if (S_ISLNK(st.st_mode)) {
      attributes = FILE_ATTRIBUTE_REPARSE_POINT;
      struct stat target;
      // Flags 0 follows the link; a dangling link fails here and stays a plain REPARSE_POINT.
      if (fstatat(dirfd(dir), e->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISDIR(st.st_mode)) {
      attributes = FILE_ATTRIBUTE_DIRECTORY;
      if (st.st_dev != self.st_dev) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;  // mount point
    } else {
      attributes = FILE_ATTRIBUTE_NORMAL;
    }
    entries.push_back(Record(e->d_name, attributes));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), Before);
  list->records.push_back(Record(".", FILE_ATTRIBUTE_DIRECTORY));
  list->records.push_back(Record("..", FILE_ATTRIBUTE_DIRECTORY));
  list->records.insert(list->records.end(), entries.begin(), entries.end());
  *record = list->records[0];
  list->next = 1;
  return list;
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA record) {
  FindList* list = AsFind(find);
  if (!list || !record || list->next >= list->records.size()) return FALSE;
  *record = list->records[list->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  FindList* list = AsFind(find);
  if (!list) return FALSE;
  list->tag = 0;
  delete list;
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD n, LPSTR buffer) {
  std::vector<char> cwd(4096);
  while (!getcwd(cwd.data(), cwd.size())) {
    // Only a too-short buffer is retried: it doubles from 4096 bytes, and the last try is at 2
    // MiB.
    if (errno != ERANGE || cwd.size() > (1u << 20)) return 0;
    cwd.resize(cwd.size() * 2);
  }
  size_t len = strlen(cwd.data());
  if (!buffer || n < len + 1) return static_cast<DWORD>(len + 1);
  memcpy(buffer, cwd.data(), len + 1);
  return static_cast<DWORD>(len);
}
