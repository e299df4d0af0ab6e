// ktPath: the ordered disk folders in which a name is looked for when no mounted pack holds it.
// Not thread-safe: the facade resolves under its file lock (`result` is shared).
#pragma once

#include "core/KTSTR.h"

class ktPath {
 public:
  kt::List<KTSTR*> directories;  // "/"-separated, ending in "/", unique ignoring ASCII case
  char result[260] = {};         // the last resolution; all zeros after a miss

  ktPath() = default;
  ktPath(const ktPath&) = delete;
  ktPath& operator=(const ktPath&) = delete;
  virtual ~ktPath();

  // The first regular file among name itself and each folder + name (in the order added);
  // returns `result`, or NULL with `result` zeroed. Paths of 260 characters or more count as
  // absent; folders never match. Case-sensitive, as the disk is.
  char* Resolve(const char* name);
  // Resolve, then all 260 bytes of `result` into out.
  char* ResolveTo(const char* name, char out[260]);
  // Adds the folder part of path (up to its last separator); returns the stored text, or NULL
  // when there is no separator or the folder is already stored (ignoring ASCII case).
  const char* AddDirectory(const char* path);
  // folder (ending in "/") and every subfolder below it, depth first, in listing order.
  // Links and mount points are not followed; folders too deep for 260 characters stop there.
  void AddTree(const char* folder);
  // AddTree of the working folder; nothing when it cannot be read or is 260 characters or more.
  void AddCurrentDirectory();
  void Clear();
};
