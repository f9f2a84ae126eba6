// The list of the parts a dry run found: a table for people, JSON for scripts.
#include <algorithm>
#include <string>
#include <vector>

#include "dovrel/finish.h"
#include "dovrel/listing.h"

namespace dovrel {

namespace {

// What a dry run found of one part.
struct Row {
  int part = 0;
  std::string instrument;
  int staves = 0;
  std::string file;
  long long lines = 0;
  int rests = 0;
  const char* change = "";  // "new", "changed" or "same"
};

std::vector<Row> rowsof(const Job& job, RunWorld& run) {
  const Layout& layout = job.layout;
  std::vector<Row> rows;
  for (int iv = 1; iv <= layout.ninstr; ++iv) {
    if (!job.parts[iv]) continue;
    Row r;
    r.part = iv;
    r.file = partname(job.names, job.config.chosen, iv);
    r.instrument = layout.instrname[iv].cols(1, trimlen(layout.instrname[iv], namewidth));
    // Without names (a blank first name line) the parts get none.
    if (layout.instrname[1](1) == ' ') r.instrument.clear();
    r.staves = layout.instrstaves[iv];
    auto n = run.lines.find(r.file);
    r.lines = n == run.lines.end() ? 0 : n->second;
    r.rests = run.rests[static_cast<size_t>(iv)];
    // A run would put the part where nothing stands, replace what does (a link too), or
    // leave a file of the same bytes alone.
    r.change = run.unchanged(r.file)             ? "same"
               : run.kind(r.file) == Kind::none ? "new"
                                                : "changed";
    rows.push_back(std::move(r));
  }
  return rows;
}

// A cell padded to a width in characters: numbers to the right, texts to the left.
std::string padded(const std::string& s, size_t width, bool right) {
  size_t w = textwidth(s);
  if (w >= width) return s;
  return right ? std::string(width - w, ' ') + s : s + std::string(width - w, ' ');
}

void table(const std::vector<Row>& rows, World& world) {
  constexpr int ncols = 7;
  std::vector<std::vector<std::string>> cells{
      {"Part", "Instrument", "Staves", "Part file", "Lines", "Rests merged", "Change"}};
  for (const Row& r : rows)
    cells.push_back({std::to_string(r.part), r.instrument, std::to_string(r.staves), r.file,
                     std::to_string(r.lines), std::to_string(r.rests), r.change});
  const bool right[ncols] = {true, false, true, false, true, true, false};
  size_t width[ncols] = {};
  for (const auto& row : cells)
    for (int c = 0; c < ncols; ++c) width[c] = std::max(width[c], textwidth(row[c]));
  for (const auto& row : cells) {
    std::string l;
    for (int c = 0; c < ncols; ++c) {
      l += c == 0 ? " " : "  ";
      l += padded(row[c], width[c], right[c]);
    }
    while (!l.empty() && l.back() == ' ') l.pop_back();
    world.out(l);
  }
}

// One object a line, the array's brackets on lines of their own; every line begins with
// a blank, as every console line does.
void json(const std::vector<Row>& rows, World& world) {
  if (rows.empty()) {
    world.out(" []");
    return;
  }
  world.out(" [");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    world.out("  {\"part\": " + std::to_string(r.part) +
              ", \"instrument\": " + jsonstring(r.instrument) +
              ", \"staves\": " + std::to_string(r.staves) + ", \"file\": " + jsonstring(r.file) +
              ", \"lines\": " + std::to_string(r.lines) +
              ", \"rests_merged\": " + std::to_string(r.rests) + ", \"change\": " +
              jsonstring(r.change) + "}" + (i + 1 < rows.size() ? "," : ""));
  }
  world.out(" ]");
}

}  // namespace

void listparts(const Job& job, RunWorld& run, World& world, bool asjson) {
  std::vector<Row> rows = rowsof(job, run);
  if (asjson)
    json(rows, world);
  else
    table(rows, world);
}

}  // namespace dovrel
