// The text of a log record as the terminal shows it.
#pragma once

#include <string>

// The engine's own texts are Big5 (code page 950); file names and other text from the system
// reach the log as UTF-8. A stretch of bytes above 0x7F that is whole, well-formed UTF-8 is kept
// as it is; everything else is read as Big5 (whose second bytes may be ASCII letters) and
// converted to UTF-8.
std::string LogTextToUtf8(const std::string& text);
