// ktMP3: the movie container for MPEG audio files. Playing them is not built yet: Open refuses
// every file with the container's failure line, so a dropped ".mp3" plays nothing.
#pragma once

#include "media/ktMovie.h"

class ktMP3 : public ktMovie {
 public:
  ~ktMP3() override;

  // Logs "MP3.Open(<path>) Failed!" and leaves the movie closed: false.
  bool Open(const char* path, bool stream) override;
  void Close() override;
  bool IsOpen() override;
  void Rewind() override;
  void SetAudioBufferSize(int bytes) override;
  // 0: no stream has a chunk buffer.
  int GetSuggestedBufferSize(int stream) override;
};
