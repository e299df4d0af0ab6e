// The log viewer's text: the engine's Big5 converted, UTF-8 file names kept, the two in one line.
#include "tools/ktlogview/LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogText, Big5AndUtf8InOneViewer) {
  // The engine's own texts: a failed texture load, a failed render target, a shader error.
  const std::string loadFailed = "\xB9\xCF\xA4\xF9\xC0\xC9\xB8\xFC\xA4\x4A\xA5\xA2\xB1\xD1";  // second byte 'J'
  const std::string textureFailed = "\xAB\xD8\xA5\xDF" "2D" "\xA7\xF7\xBD\xE8\xA5\xA2\xB1\xD1";
  const std::string utf8Name = "/m/\xC3\xA9t\xC3\xA9 clip \xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC \xE2\x98\x83.avi";
  const struct {
    const char* why;
    std::string in, out;
  } table[] = {
      {"ASCII", "AVI.Open(/m/a.avi)", "AVI.Open(/m/a.avi)"},
      {"a UTF-8 file name", "AVI.Open(" + utf8Name + ") Failed! (a folder, not a file)",
       "AVI.Open(" + utf8Name + ") Failed! (a folder, not a file)"},
      {"a name with a four-byte character", "MP3.Open(/m/\xF0\x9F\x8E\xB5.mp3)", "MP3.Open(/m/\xF0\x9F\x8E\xB5.mp3)"},
      {"Big5 whose second byte is a letter", "font.png " + loadFailed,
       "font.png \xE5\x9C\x96\xE7\x89\x87\xE6\xAA\x94\xE8\xBC\x89\xE5\x85\xA5\xE5\xA4\xB1\xE6\x95\x97"},
      {"Big5 around ASCII", "D3D " + textureFailed + " 64 64",
       "D3D \xE5\xBB\xBA\xE7\xAB\x8B" "2D\xE6\x9D\x90\xE8\xB3\xAA\xE5\xA4\xB1\xE6\x95\x97 64 64"},
      {"Big5 and a UTF-8 name in one line", utf8Name + " " + loadFailed,
       utf8Name + " \xE5\x9C\x96\xE7\x89\x87\xE6\xAA\x94\xE8\xBC\x89\xE5\x85\xA5\xE5\xA4\xB1\xE6\x95\x97"},
      {"a lone lead byte at the end", "cut \xA4", "cut "},
      {"an overlong form is no UTF-8", "x \xC0\xAF y", "x \xE5\xB6\xB8 y"},
  };
  for (const auto& c : table) EXPECT_EQ(LogTextToUtf8(c.in), c.out) << c.why;
}

}  // namespace
