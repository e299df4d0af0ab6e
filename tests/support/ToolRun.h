// Runs one of the build's programs (build/bin/NAME ARGS) and keeps its exit status, its standard
// output and its standard error, for the tools' tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

struct ToolRun {
  int status = -1;  // -1: did not run or did not exit
  std::string out, err;
};

// `args` go to the shell as they are: quote paths.
inline ToolRun RunTool(const std::string& name, const std::string& args) {
  const std::string errFile = std::string(KT_TEST_TMP) + "/" + name + "-err." + std::to_string(getpid());
  ToolRun r;
  FILE* p = popen((std::string(KT_BIN_DIR) + "/" + name + " " + args + " 2>'" + errFile + "'").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream e(errFile, std::ios::binary);
  r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
  unlink(errFile.c_str());
  return r;
}
