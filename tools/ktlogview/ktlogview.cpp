// ktlogview: a terminal stand-in for the external log window. Binds the "KTDebugWin" address,
// then prints every record the engine sends: its colour as 24-bit terminal colour and its text
// in UTF-8 (the engine's Big5 converted, file names kept as the UTF-8 they are). Ends with
// Ctrl+C. Only one viewer can listen at a time.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/ktlogview/LogText.h"

int main() {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path + 1, "KTDebugWin", 10);  // abstract address: leading zero
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), offsetof(sockaddr_un, sun_path) + 11) != 0) {
    perror("ktlogview: cannot listen on KTDebugWin (is another viewer running?)");
    return 1;
  }
  static char record[8192];
  for (;;) {
    ssize_t n = recv(fd, record, sizeof(record) - 1, 0);
    if (n < 5) continue;  // colour and at least the zero
    record[n] = 0;
    uint32_t colour;
    memcpy(&colour, record, 4);  // 0x00BBGGRR
    std::string text = LogTextToUtf8(std::string(record + 4));
    printf("\x1b[38;2;%u;%u;%um%s\x1b[0m\n", colour & 0xFF, (colour >> 8) & 0xFF,
           (colour >> 16) & 0xFF, text.c_str());
    fflush(stdout);
  }
}
