// Present at the display's pace: with a presentation interval of ONE (TWO, ...) a present returns
// no sooner than the display's next refresh (the one after, ...) after the one before returned.
// A GL driver that honours its swap interval has already waited in the swap, so the wait here
// is then about nothing; one that cannot (software rasterisers, virtual displays) would let a
// loop that never blocks on messages spin. Separate from the copy to the window, which a hidden
// window skips.
#include <SDL.h>
#include <time.h>

#include <cerrno>

#include "platform/d3d9/resources.h"

namespace ktd3d9 {

namespace {
int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
}  // namespace

int DisplayRefreshRate(SDL_Window* window) {
  SDL_DisplayMode mode;
  const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return 60;
}

int RefreshesPerPresent(UINT interval) {
  switch (interval) {
    case D3DPRESENT_INTERVAL_IMMEDIATE: return 0;
    case D3DPRESENT_INTERVAL_TWO: return 2;
    case D3DPRESENT_INTERVAL_THREE: return 3;
    case D3DPRESENT_INTERVAL_FOUR: return 4;
    default: return 1;  // DEFAULT and ONE
  }
}

bool WindowOnScreen(SDL_Window* window) {
  return window && !(SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

void PresentPacer::Wait(UINT interval, SDL_Window* window) {
  const int refreshes = RefreshesPerPresent(interval);
  int64_t now = NowNs();
  if (refreshes == 0) {
    last = now;
    return;
  }
  const int64_t rate = DisplayRefreshRate(window);
  const int64_t due = last + refreshes * ((1000000000 + rate - 1) / rate);  // never short of a period
  if (last != 0 && now < due) {
    // A late frame is shown at once rather than held for a further refresh, as a display that
    // cannot wait would: holding it would drop the player below a movie's rate.
    timespec t = {time_t(due / 1000000000), long(due % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
    waitedNs += due - now;
    now = due;
  }
  last = now;
}

}  // namespace ktd3d9
