// The end of the job: the part file names are checked, every part is finished, and the
// finished part files are put in place together.
#include <string>
#include <vector>

#include "dovrel/driver.h"
#include "dovrel/finish.h"

namespace dovrel {

namespace {

// What stands at an existing part file name that no part can replace.
const char* notreplaceable(Kind k) {
  switch (k) {
    case Kind::folder:
      return "a folder";
    case Kind::fifo:
      return "a FIFO";
    case Kind::device:
      return "a device";
    case Kind::socket:
      return "a socket";
    default:
      return nullptr;
  }
}

// The folder part of a name ("" for a name in the current folder, "/" for one in the root).
std::string folderof(const std::string& name) {
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// A name in a folder ("" for the current one).
std::string intofolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Whether a folder is this one or lies below it, both as placeof gives them.
bool inside(const std::string& folder, const std::string& top) {
  if (top.empty()) return folder.empty() || folder[0] != '/';
  if (top == "/") return !folder.empty() && folder[0] == '/';
  return folder == top || (folder.size() > top.size() && folder.compare(0, top.size(), top) == 0 &&
                           folder[top.size()] == '/');
}

}  // namespace

void checknames(Job& job) {
  std::string names[maxparts + 1], places[maxparts + 1];
  for (int iv = 1; iv <= job.layout.ninstr; ++iv) {
    names[iv] = partname(job.names, job.config.chosen, iv);
    places[iv] = job.world.placeof(names[iv], false);
  }
  // The score counts under its own name, and as the file that name leads to.
  std::string score = job.world.placeof(job.names.scorename, false);
  std::string scorefile = job.world.placeof(job.names.scorename, true);
  auto named = [&job](int iv) {
    return job.names.anline[iv] != 0 && job.names.partfilelen[iv] != 0;
  };
  auto origin = [&](int iv) {
    return named(iv) ? " (named on line " + std::to_string(job.names.anline[iv]) + ")"
                     : std::string();
  };
  // Refuses the names: the message points at the AN lines that named the parts' files,
  // where AN lines did (the first as the error, a further one as a note).
  auto refuse = [&](const std::string& msg, std::initializer_list<int> parts) {
    std::vector<Spot> at;
    for (int iv : parts)
      if (named(iv))
        at.push_back({job.names.anline[iv], job.names.antext[iv],
                      "part " + std::to_string(iv) + " is named here"});
    job.refuse(at.empty() ? Stopkind::plain : Stopkind::ours, {msg}, at);
  };
  // The folder the parts go to, resolved: that of -o, or else the score's own.
  const std::string& dir = job.config.chosen.outdir;
  std::string runfolder = folderof(job.world.placeof(intofolder(
      dir.empty() ? folderof(job.names.jobname.substr(0, size_t(job.names.jobnamelen))) : dir,
      "x"), false));
  // Only the parts to be written are checked.
  for (int iv = 1; iv <= job.layout.ninstr; ++iv) {
    if (!job.parts[iv]) continue;
    // An AN name's folder, links followed, lies in the folder the parts go to or below it, and
    // is there: a score cannot have a file written anywhere else, nor a folder made.
    if (job.names.partfilelen[iv] != 0) {
      std::string folder = folderof(places[iv]);
      if (!inside(folder, runfolder)) {
        refuse("Part " + std::to_string(iv) + origin(iv) + " would be written to " +
                          names[iv] + ", whose folder " + folderof(names[iv]) + " leads to " +
                          folder + ", outside " +
                          (dir.empty() ? "the score's folder" : "the folder " + dir) +
                          "; a part file is written in " +
                          (dir.empty() ? "the score's folder" : "the folder of -o") +
                          " or a folder below it.",
                      {iv});
      }
      if (Kind k = job.world.kind(folder); folder != runfolder && k != Kind::folder) {
        bool none = k == Kind::none || k == Kind::link;  // a link here leads nowhere
        refuse("Part " + std::to_string(iv) + origin(iv) + " would be written to " +
                          names[iv] + ", whose folder " + folderof(names[iv]) +
                          (none ? " does not exist" : " is no folder") +
                          "; no part file is written.",
                      {iv});
      }
    }
    if (places[iv] == score || places[iv] == scorefile) {
      refuse("Part " + std::to_string(iv) + origin(iv) + " would be written to " +
                        names[iv] + ", which is the score file " + job.names.scorename +
                        "; no part file is written.",
                    {iv});
    }
    for (int other = 1; other < iv; ++other) {
      if (!job.parts[other]) continue;
      if (places[iv] == places[other]) {
        // One file, shown once; by both its names when they differ.
        std::string file = names[other];
        if (names[iv] != names[other]) file += " (also named " + names[iv] + ")";
        refuse("Parts " + std::to_string(other) + origin(other) + " and " +
                          std::to_string(iv) + origin(iv) + " would both be written to one file, " +
                          file + "; no part file is written.",
                      {other, iv});
      }
    }
    if (const char* what = notreplaceable(job.world.kind(names[iv]))) {
      refuse("Part " + std::to_string(iv) + origin(iv) + " would be written to " +
                        names[iv] + ", which is " + what + "; no part file is written.",
                    {iv});
    }
    // A part file the user may not write (made read-only to keep it) is kept, unless
    // --force replaces it as rm -f would.
    if (!job.config.chosen.force) {
      std::string why = job.world.whykept(names[iv]);
      if (!why.empty()) refuse("Cannot create part file " + names[iv] + ": " + why, {iv});
    }
  }
}

void endjob(Job& job) {
  // The score stays: the parts' stores refer to its text.
  checknames(job);
  const std::string& dir = job.config.chosen.outdir;
  if (!dir.empty()) {
    try {
      job.world.makefolder(dir);
    } catch (const IoError& e) {
      job.refuse(Stopkind::plain,
                 {"Cannot create the folder " + dir + " for the part files: " + e.reason});
    }
  }
  finishparts(job);
}

void putparts(Job& job) {
  // Every part is complete: a part whose bytes are those of the file it would replace is left
  // out, so that the file stays as it was (its time too), and its new file is thrown away.
  std::vector<std::string> names;
  for (int iv = 1; iv <= job.layout.ninstr; ++iv) {
    if (!job.parts[iv]) continue;
    std::string name = partname(job.names, job.config.chosen, iv);
    if (!job.world.unchanged(name)) names.push_back(name);
  }
  try {
    job.world.commit(names);
  } catch (const IoError& e) {
    job.refuse(Stopkind::plain, {"Cannot put part file " + e.name + " in place: " + e.reason});
  }
}

}  // namespace dovrel
