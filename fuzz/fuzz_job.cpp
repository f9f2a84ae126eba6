// Fuzz target: a whole job in memory, from the score "song.qsn" holding the input bytes to
// the part files. After each run it checks what every run must give, whatever the score:
// - the exit status is 0 or 1;
// - a run that ends with 1 said why: its last console line is a message, not the banner nor
//   one of the progress lines a run prints on its way;
// - the stop code of an error stop is the last line of the standard error stream;
// - a run that ends with 0 wrote one part file for each of its instruments;
// - a run that ends with 1 leaves every part file it found exactly as it was, and no part file
//   of its own behind;
// - the score is never written, and no file is written twice;
// - every line of a part fits the line width;
// - the same score with CR LF line ends gives the same run, and so does a run that ended
//   well with a blank line added at the end of the score;
// - a fault of the file layer (chosen by the input's length) that meets the run ends it with 1;
// - finishing the parts one after the other, without the short way for plain lines, gives
//   the same run (for a quarter of the inputs).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/body.h"
#include "dovrel/driver.h"
#include "dovrel/finish.h"
#include "dovrel/job.h"
#include "memoryworld.h"

namespace {

[[noreturn]] void broken(const char* what, const dovrel::MemoryWorld& w) {
  std::fprintf(stderr, "fuzz_job: %s\n", what);
  for (const std::string& l : w.stdoutlines) std::fprintf(stderr, "  out|%s\n", l.c_str());
  for (const std::string& l : w.stderrlines) std::fprintf(stderr, "  err|%s\n", l.c_str());
  std::abort();
}

// Lines a run prints on its way that say nothing about a stop.
bool progressline(std::string_view l) {
  static constexpr std::string_view heads[] = {
      " Inserting rm, iv,nmbr:",
      " All done!",
      " Any whole-bar rests of duration ",
      " Error #3.",
  };
  if (l == std::string(" ") + std::string(dovrel::banner)) return true;
  for (std::string_view h : heads)
    if (l.substr(0, h.size()) == h) return true;
  return false;
}

// One whole job on the score, as the program runs it.
struct Outcome {
  dovrel::MemoryWorld w;
  int status = 0;
  int ninstr = 0;
  std::vector<std::string> names;  // the part file names, parts 1 to ninstr
};

// A fault of the file layer, chosen by the length of the input so that every score meets
// each: none (most lengths), the score unreadable, or one part file that cannot be written,
// cannot be created, or is a folder.
enum class Fault { none, unreadable, full, uncreatable, folder };
struct Injected {
  Fault fault = Fault::none;
  std::string name;
};
Injected faultfor(size_t size) {
  switch (size % 16) {
    case 11:
      return {Fault::unreadable, "song.qsn"};
    case 12:
      return {Fault::full, "song1.qsn"};
    case 13:
      return {Fault::uncreatable, "song2.qsn"};
    case 14:
      return {Fault::folder, "song1.qsn"};
    case 15:
      return {Fault::full, "song3.qsn"};
    default:
      return {};
  }
}

// The files a run finds: the score, and part files of an earlier run (none where a folder
// stands instead).
std::map<std::string, std::string> found(const std::string& score, const Injected& f) {
  std::map<std::string, std::string> files{{"song.qsn", score}};
  for (const std::string old : {"song1.qsn", "song2.qsn", "song3.qsn"})
    if (!(f.fault == Fault::folder && f.name == old)) files[old] = "old " + old;
  return files;
}

// With slow, the parts are finished one after the other and every line takes the long way.
void runjob(const std::string& score, const Injected& f, Outcome& o, bool slow = false) {
  o.w.files = found(score, f);
  switch (f.fault) {
    case Fault::none:
      break;
    case Fault::unreadable:
      o.w.unreadable.insert(f.name);
      break;
    case Fault::full:
      o.w.fullfiles.insert(f.name);
      break;
    case Fault::uncreatable:
      o.w.uncreatable.insert(f.name);
      break;
    case Fault::folder:
      o.w.folders.insert(f.name);
      break;
  }
  dovrel::Settings settings;
  if (slow) {
    settings.fastlines = settings.sidebyside = false;
  } else {
    settings.threads = 2;  // the parts finished in parallel, whatever the score's size
  }
  dovrel::Job job(o.w, dovrel::Config{settings, {}});
  try {
    dovrel::onejob(job, "song");
  } catch (const dovrel::Stop& s) {
    o.w.discard();
    o.status = s.status;
  }
  o.ninstr = job.layout.ninstr;
  if (o.ninstr >= 1 && o.ninstr <= dovrel::maxparts)
    for (int iv = 1; iv <= job.layout.ninstr; ++iv)
      o.names.push_back(dovrel::partname(job.names, job.config.chosen, iv));
}

void checkrun(const std::string& score, const Injected& f, Outcome& o) {
  dovrel::MemoryWorld& w = o.w;
  if (o.status == 1) {
    if (w.files != found(score, f)) broken("a run that failed changed a file", w);
    if (!w.created.empty()) broken("a run that failed put a part file in place", w);
  }
  if (!w.temps.empty()) broken("a part file of the run's own left behind", w);
  if (o.status == 0 && f.fault != Fault::none)
    for (const std::string& name : o.names)
      if (name == f.name) broken("a part file that failed, reported as success", w);
  if (o.status == 0 && f.fault == Fault::unreadable) broken("an unreadable score read", w);
  if (o.status != 0 && o.status != 1) broken("exit status other than 0 and 1", w);
  if (w.stdoutlines.empty() || w.stdoutlines.front() != " " + std::string(dovrel::banner))
    broken("no banner", w);
  if (o.status == 1 && progressline(w.stdoutlines.back())) broken("a stop without a message", w);
  // The stop code of an error stop is the last line of the standard error stream.
  for (size_t i = 0; i + 1 < w.stderrlines.size(); ++i)
    if (w.stderrlines[i] == "1") broken("a line after the stop code", w);
  if (o.status == 0) {
    if (o.ninstr < 1 || o.ninstr > dovrel::maxparts) broken("instrument count out of range", w);
    if (w.created.size() != static_cast<size_t>(o.ninstr))
      broken("not one part file per instrument", w);
    for (const std::string& name : o.names) {
      bool made = false;
      for (const std::string& c : w.created) made = made || c == name;
      if (!made) broken("a part file is missing", w);
      const std::string& text = w.files[name];
      if (text.empty() || text.back() != '\n') broken("a part file without its last line end", w);
      // A part is a score itself: a line longer than the line width would be cut when read.
      size_t from = 0;
      for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        if (nl - from > static_cast<size_t>(dovrel::linewidth)) broken("a part line too long", w);
    }
  }
  if (w.files["song.qsn"] != score) broken("the score was written", w);
  std::set<std::string> seen;
  for (const std::string& c : w.created)
    if (!seen.insert(c).second) broken("a file written twice", w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string score(reinterpret_cast<const char*>(data), size);
  const Injected f = faultfor(size);
  Outcome o;
  runjob(score, f, o);
  checkrun(score, f, o);

  // Parts finished in parallel, plain lines taken the short way, show the world just what
  // the long way, one part after the other, does.
  if (size % 4 == 1) {
    Outcome d;
    runjob(score, f, d, true);
    if (d.status != o.status) broken("the short ways change the exit status", d.w);
    if (d.w.stdoutlines != o.w.stdoutlines) broken("the short ways change the console", d.w);
    if (d.w.stderrlines != o.w.stderrlines) broken("the short ways change the stop code", d.w);
    if (d.w.created != o.w.created) broken("the short ways change the part files made", d.w);
    if (d.w.files != o.w.files) broken("the short ways change a file", d.w);
  }

  // The same score saved with CR LF line ends gives the same run: the CR belongs to the line
  // end. (A score that holds a CR already would change its meaning.)
  if (score.find('\r') == std::string::npos && score.find('\n') != std::string::npos) {
    std::string crlf;
    for (char c : score) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    Outcome d;
    runjob(crlf, f, d);
    checkrun(crlf, f, d);
    if (d.status != o.status) broken("CR LF line ends change the exit status", d.w);
    if (d.w.stdoutlines != o.w.stdoutlines) broken("CR LF line ends change the console", d.w);
    if (d.w.stderrlines != o.w.stderrlines) broken("CR LF line ends change the stop code", d.w);
    if (d.w.created != o.w.created) broken("CR LF line ends change the part files", d.w);
    for (const std::string& name : o.w.created)
      if (d.w.files[name] != o.w.files[name]) broken("CR LF line ends change a part", d.w);
  }

  // Blank lines reach no part: after a run that ended well, a blank line more at the end of
  // the score changes nothing.
  if (o.status == 0) {
    std::string more = score + (score.empty() || score.back() == '\n' ? "\n" : "\n\n");
    Outcome d;
    runjob(more, f, d);
    checkrun(more, f, d);
    if (d.status != 0) broken("a blank line at the end stops the run", d.w);
    if (d.w.stdoutlines != o.w.stdoutlines)
      broken("a blank line at the end changes the console", d.w);
    if (d.w.created != o.w.created) broken("a blank line at the end changes the part files", d.w);
    for (const std::string& name : o.w.created)
      if (d.w.files[name] != o.w.files[name]) broken("a blank line at the end changes a part", d.w);
  }
  return 0;
}
