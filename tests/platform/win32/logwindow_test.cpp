#include "platform/win32/logwindow.h"

#include "tests/support/MachineLock.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

// A listener on the log window's address, as an external log viewer would bind it.
class LogListener {
 public:
  LogListener() {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path + 1, "KTDebugWin", 10);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), offsetof(sockaddr_un, sun_path) + 11) == 0;
  }
  ~LogListener() { close(fd_); }
  bool bound() const { return bound_; }
  std::string Receive() {
    char buf[8192];
    ssize_t n = recv(fd_, buf, sizeof(buf), MSG_DONTWAIT);
    return n < 0 ? std::string("<nothing>") : std::string(buf, static_cast<size_t>(n));
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

TEST(LogWindow, FoundOnlyWhileAListenerIsBoundAndOnlyByItsName) {
  MachineLock lock("KTDebugWin");
  EXPECT_EQ(FindWindowA("KTDebugWin", nullptr), nullptr) << "no listener yet";
  LogListener listener;
  ASSERT_TRUE(listener.bound());
  EXPECT_NE(FindWindowA("KTDebugWin", nullptr), nullptr) << "by class";
  EXPECT_NE(FindWindowA(nullptr, "KTDebugWin"), nullptr) << "by title";
  EXPECT_EQ(FindWindowA("Other", "Other"), nullptr);
  EXPECT_EQ(FindWindowA(nullptr, nullptr), nullptr);
}

TEST(LogWindow, CopyDataArrivesAsOneDatagramOfExactlyCbDataBytes) {
  MachineLock lock("KTDebugWin");
  LogListener listener;
  ASSERT_TRUE(listener.bound());
  HWND log = FindWindowA("KTDebugWin", nullptr);
  ASSERT_NE(log, nullptr);
  const char record[] = "\x01\x02\x03\x04hello";  // 4-byte colour, then text and its zero
  COPYDATASTRUCT cds{7, sizeof(record), const_cast<char*>(record)};
  EXPECT_EQ(SendMessageA(log, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
  EXPECT_EQ(listener.Receive(), std::string(record, sizeof(record)));
  EXPECT_EQ(listener.Receive(), "<nothing>") << "dwData and wParam are not sent";
}

TEST(LogWindow, ListenerGoneSinceTheFindIsHarmless) {
  MachineLock lock("KTDebugWin");
  HWND log;
  {
    LogListener listener;
    ASSERT_TRUE(listener.bound());
    log = FindWindowA("KTDebugWin", nullptr);
  }
  COPYDATASTRUCT cds{0, 3, const_cast<char*>("ab")};
  EXPECT_EQ(SendMessageA(log, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
}

}  // namespace
