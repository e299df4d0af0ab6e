// The movie targets: a movie opened from the input, read whole and streamed, each decoding a
// bounded number of frames with the texture upload on the recording device and the sound ring
// going to the fake sound driver.
#pragma once

#include <string>
#include <vector>

#include "core/ktSound.h"
#include "media/ktMovie.h"
#include "render/ktRDevice.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/media/FakeSound.h"
#include "tests/render/RecordingDevice.h"

// `each` (movie, frame, stream) runs after Open (frame 0) and after every frame decoded.
template <class Movie, class Each>
int FuzzMovie(const uint8_t* data, size_t size, Each&& each) {
  QuietLog();
  FuzzFile file(data, size);
  RecordingDevice device;
  g_RDevice.device = &device;
  std::vector<std::string> calls;
  ktSound sound;
  sound.SetDriver(new FakeSoundDriver(&calls));
  for (bool stream : {false, true}) {
    Movie movie;
    movie.Sound = &sound;
    if (!movie.Open(file.Path(), stream)) continue;
    each(movie, 0, stream);  // the frame Open decoded
    for (int frame = 1; frame <= 8 && !(movie.Flags & KTMOVIE_END); ++frame) {
      movie.DecodeFrame();
      movie.UpdateDevice();
      each(movie, frame, stream);
    }
  }
  g_RDevice.device = nullptr;
  return 0;
}

template <class Movie>
int FuzzMovie(const uint8_t* data, size_t size) {
  return FuzzMovie<Movie>(data, size, [](Movie&, int, bool) {});
}
