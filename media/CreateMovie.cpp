// The movie factory: the container by the file's extension.

#include "core/KTSTR.h"
#include "core/ktStrUtil.h"
#include "media/ktAVI.h"
#include "media/ktMP3.h"
#include "media/ktMPG.h"

// The extension's case does not matter: ".AVI" makes a ktAVI. Null means no extension or an
// unknown one; non-null does not tell that the file opened.
ktMovie* CreateMovie(const char* path, bool stream) {
  const char* ext = GetExtension(path);
  if (!ext) return nullptr;
  ktMovie* movie = nullptr;
  if (ktStrICmp(ext, ".avi") == 0)
    movie = new ktAVI;
  else if (ktStrICmp(ext, ".mpg") == 0)
    movie = new ktMPG;
  else if (ktStrICmp(ext, ".mp3") == 0)
    movie = new ktMP3;
  if (movie) movie->Open(path, stream);
  return movie;
}
