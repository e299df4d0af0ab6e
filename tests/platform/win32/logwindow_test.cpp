/*
 * Looks up a window by class or title and sends it WM_COPYDATA, expecting success to depend on
 * whether a listener is bound at that moment. Each test constructs its lock before its listener,
 * so the listener is destroyed first when the test ends. A handle found while the listener exists
 * is then used for sending, and the listener's Receive shows what arrived.
 */
#include "platform/win32/logwindow.h"

#include "tests/support/LogListener.h"
#include "tests/support/MachineLock.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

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

TEST(LogWindow, AProcessThatIgnoresItFindsNoneWhileOneIsBound) {
  MachineLock lock("KTDebugWin");
  LogListener listener;
  ASSERT_TRUE(listener.bound());
  // This call takes no window handle, so the setting is not tied to this listener and has to be
  // switched back before the last lookup and later tests.
  ktwin32::SetLogWindowIgnored(true);
  EXPECT_EQ(FindWindowA("KTDebugWin", nullptr), nullptr) << "ignored, by class";
  EXPECT_EQ(FindWindowA(nullptr, "KTDebugWin"), nullptr) << "ignored, by title";
  ktwin32::SetLogWindowIgnored(false);
  EXPECT_NE(FindWindowA("KTDebugWin", nullptr), nullptr) << "found again";
}

TEST(LogWindow, CopyDataArrivesAsOneDatagramOfExactlyCbDataBytes) {
  MachineLock lock("KTDebugWin");
  LogListener listener;
  ASSERT_TRUE(listener.bound());
  HWND log = FindWindowA("KTDebugWin", nullptr);
  ASSERT_NE(log, nullptr);
  // The h ends the \x04 escape because it is not a hex digit; text starting with a to f would be
  // swallowed. sizeof gives 4 + 5 + 1 = 10 bytes, hence the explicit length below.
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
  // The handle outlives its listener here, and sending still has to return 1.
  COPYDATASTRUCT cds{0, 3, const_cast<char*>("ab")};
  EXPECT_EQ(SendMessageA(log, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
}

}  // namespace
