// Helpers for the tests that run programs: shell commands, fresh folders (and, from
// testing.h, files read whole).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing.h"

namespace dovrel::testing {

// A word for the shell.
inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command; its exit status (-1 when it did not exit).
inline int sh(const std::string& cmd) {
  int r = std::system(cmd.c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// A fresh folder, removed with the object.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "dovrel-test-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace dovrel::testing
