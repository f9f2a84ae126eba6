// The command line: options, then the job names, read with CLI11.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/driver.h"

namespace dovrel {

namespace {

// Reads a part list such as "2", "1,3-4" or "horn,Violin I" into chosen (the parts given by
// number) and names (those given by instrument name, matched once the score's header is read).
// A token, its blanks around it trimmed, that is all digits and dashes is a number or a
// range; any other is a name. Returns what is wrong with the list, or nothing.
std::string partlist(const std::string& list, std::array<bool, maxparts + 1>& chosen,
                     std::vector<std::string>& names) {
  chosen.fill(false);
  names.clear();
  auto number = [](std::string_view s, int& v) {
    if (s.empty() || s.size() > 2) return false;
    v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    return v >= 1 && v <= maxparts;
  };
  const std::string bad = "bad part list '" + list + "' for --parts: give part numbers 1 to " +
                          std::to_string(maxparts) +
                          ", ranges such as 1,3-4, or instrument names such as horn";
  std::string_view rest(list);
  for (;;) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item.empty()) return bad;
    if (item.find_first_not_of("0123456789-") != std::string_view::npos) {
      names.emplace_back(item);
    } else {
      size_t dash = item.find('-');
      int from = 0, to = 0;
      bool good = dash == std::string_view::npos
                      ? number(item, from) && number(item, to)
                      : number(item.substr(0, dash), from) && number(item.substr(dash + 1), to);
      if (!good || from > to) return bad;
      for (int p = from; p <= to; ++p) chosen[static_cast<size_t>(p)] = true;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return "";
}

}  // namespace

std::string parseoptions(int argc, const char* const* argv, Options& o,
                         std::vector<std::string>& help) {
  CLI::App app("dovrel", "dovrel");
  app.set_help_flag();
  app.allow_extras();
  std::string parts;
  app.add_option("-o,--output-dir", o.outdir,
                 "write the part files into DIR (made when missing); a part is named after "
                 "the last component of the job name, and an AN name is taken inside DIR")
      ->type_name("DIR")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("-p,--parts", parts,
                 "finish and write only these parts, by number or instrument name (without "
                 "regard to case), such as 2, 1,3-4 or \"Violin I\",horn; the other part files "
                 "are left as they are")
      ->type_name("LIST")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("-n,--check", o.check,
               "read the whole score and finish every part, but write no file: the exit "
               "status says whether a real run would succeed");
  app.add_flag("-l,--list", o.list,
               "write no file; print a table of the parts the run would write: number, "
               "instrument, staves, part file, lines, multi-bar rests merged, and whether "
               "the part file would be new, changed or the same (and so left as it is)");
  app.add_flag("--json", o.json,
               "with --list: the list as one JSON array of objects (part, instrument, staves, "
               "file, lines, rests_merged, change), the run's messages on the standard error "
               "stream");
  app.add_flag("-q,--quiet", o.quiet,
               "no banner, \"Inserting\" or \"All done!\" lines; the messages of a stop and "
               "the warnings stay");
  app.add_flag("--strict", o.strict,
               "make every warning about the score an error: the run stops with status 1 "
               "and no part file is changed");
  app.add_flag("-f,--force", o.force,
               "replace part files that you may not write (read-only ones), as rm -f would");
  app.add_flag("-h,--help", o.help, "show this text");
  app.add_flag("--version", o.version, "show the version line");
  app.add_option("jobname", o.jobs, "the score JOBNAME.qsn");

  help = {
      "Usage: dovrel [OPTION]... [JOBNAME]...",
      "",
      "dovrel reads the QSN score JOBNAME.qsn, which holds every instrument of a",
      "piece, and writes one single-instrument score per instrument: JOBNAME1.qsn,",
      "JOBNAME2.qsn, ... (or the name an AN line gives the part), with the lines every",
      "part needs and runs of whole-bar rests merged into one multi-bar rest.",
      "",
      "JOBNAME may be a path, and may end in .qsn or .QSN. Several job names run one",
      "after another as separate jobs; without one, dovrel asks for it. \"--\" ends",
      "the options, so that a job name may begin with \"-\".",
      "",
  };
  for (const CLI::Option* opt : app.get_options()) {
    if (!opt->nonpositional()) continue;
    std::string names = opt->get_name(false, true);
    std::string shown;
    for (char c : names) {
      shown += c;
      if (c == ',') shown += ' ';
    }
    if (!opt->get_type_name().empty() && opt->get_expected_max() > 0)
      shown += " " + opt->get_type_name();
    // The description, wrapped after the names.
    std::string line = "  " + shown;
    const size_t col = 24, width = 79;
    if (line.size() + 2 > col) {
      help.push_back(line);
      line.clear();
    }
    std::string word;
    std::string desc = opt->get_description() + " ";
    for (char c : desc) {
      if (c != ' ') {
        word += c;
        continue;
      }
      if (line.size() < col) line.resize(col, ' ');
      if (line.size() > col && line.size() + 1 + word.size() > width) {
        help.push_back(line);
        line.assign(col, ' ');
      }
      if (line.size() > col) line += ' ';
      line += word;
      word.clear();
    }
    help.push_back(line);
  }
  help.insert(help.end(),
              {
                  "",
                  "Exit status: 0 when every part file is written (or the check finds nothing",
                  "wrong); 1 after an error, which leaves every part file as it was;",
                  "2 for a wrong command line. Of several jobs, the highest.",
              });

  // An option given an empty value with "=" (what --output-dir="$DIR" gives when DIR is
  // unset) is refused, as "-o ''" is: it would otherwise take the next argument as its value.
  for (int i = 0; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--") break;
    if (a == "--output-dir=") return "option --output-dir needs the name of a folder";
    if (a == "--parts=") return "option --parts needs a part list, such as 2 or 1,3-4";
  }
  std::vector<std::string> args(argv, argv + argc);
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ArgumentMismatch& e) {
    // An option at the end of the line without its argument.
    std::string what = e.what();
    return "option " + what.substr(0, what.find(':')) + " needs an argument";
  } catch (const CLI::ParseError& e) {
    return e.what();
  }
  // Arguments no option takes (the "--" that ends the options is among them).
  // Of a cluster of short options ("-qx"), the rest from the first unknown one is left.
  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;
    bool cluster = extra.size() > 2 && extra[0] == '-' && extra[1] != '-';
    return "unknown option " + (cluster ? extra.substr(0, 2) : extra);
  }
  if (o.json && !o.list) return "option --json goes with --list";
  if (app.count("--output-dir") > 0 && o.outdir.empty())
    return "option --output-dir needs the name of a folder";
  if (app.count("--parts") > 0) {
    o.someparts = true;
    std::string bad = partlist(parts, o.parts, o.partnames);
    if (!bad.empty()) return bad;
  }
  return "";
}

}  // namespace dovrel
