// LeakSanitizer: once SDL's audio or video start-up has touched D-Bus (with an X display
// around, libdbus tries to find a session bus), libdbus keeps a few blocks for the life of the
// process; SDL never shuts D-Bus down, since other users in the process may still need it. Not
// ours to free.
// Include from exactly one source file of a test program that starts SDL audio or video.
#pragma once

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
