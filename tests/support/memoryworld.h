// A world held in memory, for the tests and the fuzz targets: the score and the part files
// are strings, the console two lists of lines, and the file layer's faults are asked for by
// name.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/io.h"

namespace dovrel {

class MemoryWorld : public World {
 public:
  std::map<std::string, std::string> files;  // name -> contents (scores and part files)
  std::set<std::string> folders;             // names that are folders
  std::set<std::string> unreadable;          // names whose reading fails
  std::set<std::string> uncreatable;         // part files that cannot be created
  std::set<std::string> fullfiles;           // part files whose writing fails
  std::set<std::string> readonly;            // files the user may not write
  std::vector<std::string> created;          // part files put in place, in that order
  std::vector<std::string> stdoutlines, stderrlines;
  std::optional<std::string> answer;  // the prompt's answer; none: end of input

  bool exists(const std::string& name) override;
  std::unique_ptr<ByteSource> openscore(const std::string& name) override;
  std::unique_ptr<ByteSink> createpart(const std::string& name) override;
  void commit(const std::vector<std::string>& names) override;
  void discard() override;
  std::unique_ptr<ByteSource> openpart(const std::string& name) override;
  Kind kind(const std::string& name) override;
  std::string placeof(const std::string& name, bool follow) override;
  void makefolder(const std::string& name) override;
  std::string whynot(const std::string& name) override;
  std::string whykept(const std::string& name) override {
    return files.count(name) && readonly.count(name) ? "Permission denied" : "";
  }
  void out(std::string_view line) override { stdoutlines.emplace_back(line); }
  void err(std::string_view line) override { stderrlines.emplace_back(line); }
  bool prompt(std::string& answer) override;

  // A part file being written: its bytes, and whether it was closed without a failure.
  struct Temp {
    std::string name, bytes;
    bool closed = false;
  };
  // The part files created and not yet put in place or thrown away, in the order created.
  std::vector<std::shared_ptr<Temp>> temps;
  std::vector<std::string> madefolders;  // the folders made, in the order made

 private:
  std::mutex m_;
};

}  // namespace dovrel
