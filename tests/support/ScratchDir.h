// A fresh folder under /tmp made the working directory while the object lives, for code that
// writes files where it stands (the crop tool). The folder and its files go afterwards.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/ktscratchXXXXXX";
    if (!mkdtemp(pattern)) return;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return;
    previous_ = cwd;
    if (chdir(pattern) == 0) path = pattern;
  }
  ~ScratchDir() {
    if (path.empty()) return;
    Empty();
    if (chdir(previous_.c_str()) == 0) rmdir(path.c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool Ok() const { return !path.empty(); }
  // The names in the folder (not "." and ".."; folders included).
  std::set<std::string> Names() const {
    std::set<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
      closedir(d);
    }
    return names;
  }
  // Removes the files (and empty folders) in it.
  void Empty() const {
    for (const std::string& n : Names()) {
      std::string p = path + "/" + n;
      if (unlink(p.c_str()) != 0) rmdir(p.c_str());
    }
  }

  std::string path;

 private:
  std::string previous_;
};
