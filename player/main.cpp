// The player's entry point. The window and message loop come next; until then it only reports.
#include <cstdio>

int main() {
  std::puts("player: the window layer is not built yet");
  return 0;
}
