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

template <class Movie>
int FuzzMovie(const uint8_t* data, size_t size) {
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
    for (int frame = 0; frame < 8 && !(movie.Flags & KTMOVIE_END); ++frame) {
      movie.DecodeFrame();
      movie.UpdateDevice();
    }
  }
  g_RDevice.device = nullptr;
  return 0;
}
