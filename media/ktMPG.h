// ktMPG: the movie container for MPEG program streams (".mpg"). Playing them is not built yet:
// Open refuses every file with the container's failure line, so a dropped ".mpg" plays nothing.
#pragma once

#include "media/ktMovie.h"

class ktMPG : public ktMovie {
 public:
  ~ktMPG() override;

  // Logs "MPG.Open(<path>) Failed!" and leaves the movie closed: false.
  bool Open(const char* path, bool stream) override;
  void Close() override;
  bool IsOpen() override;
  void Rewind() override;
  void SetAudioBufferSize(int bytes) override;
  // 0: no stream has a chunk buffer.
  int GetSuggestedBufferSize(int stream) override;
};
