// The outside world of one run: the score file, the part files and the console. A real
// implementation works on the disk and the process's streams; an in-memory one serves tests
// and the fuzzer. The scratch stores are in memory in both (see scratch.h).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel {

// A failure of the platform's file layer, with the system's reason ("Is a directory").
struct IoError {
  std::string reason;
};

// Bytes of the score file, read from its start.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to n bytes; 0 at the end of the file. Throws IoError.
  virtual size_t read(char* buf, size_t n) = 0;
  // The size of the file when it was opened, as far as it is known (0 when it is not).
  virtual size_t size() const { return 0; }
  // The whole file at once without reading it, where the system can give it so (a file
  // mapped into memory): its bytes stay as long as the source. False when it cannot, and
  // read() gives the bytes.
  virtual bool whole(std::string_view&) { return false; }
};

// A part file being written.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Throws IoError.
  virtual void write(const char* data, size_t n) = 0;
  // Throws IoError; a failed write that only shows when the file is closed shows here.
  virtual void close() = 0;
};

class World {
 public:
  virtual ~World() = default;
  virtual bool exists(const std::string& name) = 0;
  // Throws IoError when the file cannot be opened for reading.
  virtual std::unique_ptr<ByteSource> openscore(const std::string& name) = 0;
  // Creates or replaces a part file. Throws IoError.
  virtual std::unique_ptr<ByteSink> createpart(const std::string& name) = 0;
  // Whether two names lead to the same file (whether or not it exists yet).
  virtual bool samefile(const std::string& a, const std::string& b) = 0;
  // One line on the standard output, one on the standard error stream.
  virtual void out(std::string_view line) = 0;
  virtual void err(std::string_view line) = 0;
  // One line from the console; false at the end of the input.
  virtual bool prompt(std::string& answer) = 0;
};

// The process's own world: files on the disk, standard streams.
class RealWorld : public World {
 public:
  RealWorld();
  ~RealWorld() override;
  bool exists(const std::string& name) override;
  std::unique_ptr<ByteSource> openscore(const std::string& name) override;
  std::unique_ptr<ByteSink> createpart(const std::string& name) override;
  bool samefile(const std::string& a, const std::string& b) override;
  void out(std::string_view line) override;
  void err(std::string_view line) override;
  bool prompt(std::string& answer) override;
  void flush();
};

// A world held in memory: files are strings, the console is two lists of lines.
class MemoryWorld : public World {
 public:
  std::map<std::string, std::string> files;  // name -> contents (scores and part files)
  std::set<std::string> folders;             // names that are folders
  std::set<std::string> unreadable;          // names whose reading fails
  std::set<std::string> uncreatable;         // part files that cannot be created
  std::set<std::string> fullfiles;           // part files whose writing fails
  std::vector<std::string> created;          // part files in the order created
  std::vector<std::string> stdoutlines, stderrlines;
  std::optional<std::string> answer;  // the prompt's answer; none: end of input

  bool exists(const std::string& name) override;
  std::unique_ptr<ByteSource> openscore(const std::string& name) override;
  std::unique_ptr<ByteSink> createpart(const std::string& name) override;
  bool samefile(const std::string& a, const std::string& b) override;
  void out(std::string_view line) override { stdoutlines.emplace_back(line); }
  void err(std::string_view line) override { stderrlines.emplace_back(line); }
  bool prompt(std::string& answer) override;
};

}  // namespace dovrel
