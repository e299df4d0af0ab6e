// The movie factory: the container by the file's extension.
#include <strings.h>

#include "core/KTSTR.h"
#include "core/ktIFace.h"
#include "media/ktAVI.h"

ktMovie* CreateMovie(const char* path, bool stream) {
  const char* ext = GetExtension(path);
  if (!ext) return nullptr;
  ktMovie* movie = nullptr;
  if (strcasecmp(ext, ".avi") == 0) {
    movie = new ktAVI;
  } else if (strcasecmp(ext, ".mpg") == 0 || strcasecmp(ext, ".mp3") == 0) {
    // MPEG program streams and MPEG audio files have no container here yet.
    Log(kLogRed, "Movie format not supported yet: %s", path);
    return nullptr;
  }
  if (movie) movie->Open(path, stream);
  return movie;
}
