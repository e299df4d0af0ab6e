// Runs a piece of a test in a child process whose address space may grow by only so much, so
// that a reader which allocates what a lying header claims fails the test instead of passing
// with gigabytes reserved. Works in the plain and the sanitizer builds: large blocks are mapped
// afresh by either allocator, and the limit refuses them (ASan then ends the child).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// body's result (0..255), or -1 when the child did not exit by itself (killed, crashed, or out
// of memory under the sanitizers).
inline int WithAddressSpaceLimit(size_t extraBytes, const std::function<int()>& body) {
  fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(255);
    fclose(statm);
    rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    struct rlimit limit = {now + extraBytes, now + extraBytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(255);
    int result = body();
    fflush(nullptr);
    _exit(result & 0xFF);  // no exit handlers: the parent's leak check is the one that counts
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
