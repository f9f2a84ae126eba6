// The command line's own options, and the installed program with its manual page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "dovrel/version.h"
#include "shell.h"
#include "testing.h"

namespace fs = std::filesystem;

namespace dovrel::testing {
namespace {

// A whole job in memory (Run, renamed: inside a test, Run is the test's own member).
using JobRun = Run;

// --help and -h print the same usage text, --version the banner alone; each exits 0 without
// looking for a score or writing a file, whatever else the command line holds.
TEST(Options, PrintAndExitZero) {
  JobRun version("", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.world.stdoutlines, Lines{bannerline});

  JobRun help("", {"--help"});
  JobRun shorthelp("", {"-h", "song"});
  JobRun helplast("", {"song", "--version", "-h"});
  for (JobRun* r : {&version, &help, &shorthelp, &helplast}) {
    EXPECT_EQ(r->status, 0);
    EXPECT_TRUE(r->world.stderrlines.empty());
    EXPECT_TRUE(r->world.created.empty());
  }
  EXPECT_EQ(help.world.stdoutlines, shorthelp.world.stdoutlines);
  EXPECT_EQ(help.world.stdoutlines, helplast.world.stdoutlines);
  const Lines& text = help.world.stdoutlines;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), " Usage: dovrel [OPTION]... [JOBNAME]...");
  std::string all;
  for (const std::string& l : text) {
    EXPECT_EQ(l.substr(0, 1), " ") << l;
    EXPECT_LE(l.size(), 80u) << l;
    all += l + "\n";
  }
  // What it reads, what it writes, every option, and the exit statuses.
  for (const char* says :
       {"JOBNAME.qsn", "JOBNAME1.qsn", "AN line", "-o, --output-dir DIR", "-p, --parts LIST",
        "-n, --check", "-l, --list", "-q, --quiet", "--strict", "-f, --force", "-h, --help", "--version", "\"--\"",
        "Exit status: 0", "1 after an error", "as it was", "2 for a wrong command line"})
    EXPECT_NE(all.find(says), std::string::npos) << says;
}

// Only these exact forms are options; anything else that begins with "-" is refused, and
// everything else is a job name.
TEST(Options, AnythingElseIsAJobNameOrRefused) {
  for (const Lines& args :
       {Lines{"-x"}, Lines{"--helps"}, Lines{"-help"}, Lines{"--VERSION"}, Lines{"duet", "-v"}}) {
    JobRun run("", args);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_EQ(run.world.stdoutlines, Lines{}) << args.back();
    ASSERT_EQ(run.world.stderrlines.size(), 1u) << args.back();
    EXPECT_EQ(run.world.stderrlines[0].rfind("dovrel: unknown option -", 0), 0u)
        << run.world.stderrlines[0];
  }
  // After "--", a name beginning with "-" is a job name.
  JobRun run("", {"--", "--help"});
  std::string shown = "--help.qsn";
  shown.resize(27, ' ');
  EXPECT_EQ(run.world.stdoutlines, (Lines{bannerline, " Cannot find file " + shown}));
  EXPECT_EQ(run.status, 1);
}

// The program itself, as a process: the options exit 0 and print on the standard output.
TEST(Options, ProgramExitsZero) {
  TempDir tmp;
  for (const char* opt : {"--help", "-h", "--version"}) {
    fs::path out = tmp.path / "out";
    fs::path err = tmp.path / "err";
    std::string cmd = "cd " + quoted(tmp.path.string()) + " && " + quoted(DOVREL_BINARY) + " " +
                      opt + " >out 2>err";
    EXPECT_EQ(sh(cmd), 0) << opt;
    std::string o = slurp(out);
    if (std::string(opt) == "--version")
      EXPECT_EQ(o, bannerline + "\n");
    else
      EXPECT_EQ(o.rfind(" Usage: dovrel [OPTION]... [JOBNAME]...\n", 0), 0u) << o;
    EXPECT_EQ(slurp(err), "") << opt;
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 2)
        << opt << ": wrote a file";
  }
}

// The build folder: the nearest folder above the program that holds a CMake cache.
fs::path buildfolder() {
  for (fs::path p = fs::path(DOVREL_BINARY).parent_path(); !p.empty(); p = p.parent_path()) {
    if (fs::exists(p / "CMakeCache.txt")) return p;
    if (p == p.root_path()) break;
  }
  return {};
}

// `cmake --install` puts the program and the manual page under the prefix, and man renders the
// page with no warning.
TEST(Install, ProgramAndManualPage) {
  fs::path build = buildfolder();
  ASSERT_FALSE(build.empty()) << "no CMakeCache.txt above " << DOVREL_BINARY;
  fs::path source = fs::weakly_canonical(fs::path(DOVREL_CASES) / ".." / "..");
  TempDir prefix;
  ASSERT_EQ(
      sh("cmake --install " + quoted(build.string()) + " --prefix " + quoted(prefix.path.string()) +
         " >" + quoted((prefix.path / "log").string()) + " 2>&1"),
      0)
      << slurp(prefix.path / "log");

  fs::path program = prefix.path / "bin" / "dovrel";
  // The manual page compressed, as man reads it and Debian wants it.
  fs::path page = prefix.path / "share" / "man" / "man1" / "dovrel.1.gz";
  ASSERT_TRUE(fs::is_regular_file(program));
  EXPECT_EQ(access(program.c_str(), X_OK), 0);
  ASSERT_TRUE(fs::is_regular_file(page));
  EXPECT_FALSE(fs::exists(page.parent_path() / "dovrel.1"));
  ASSERT_EQ(sh("gzip -dc " + quoted(page.string()) + " >" + quoted((prefix.path / "page").string())),
            0);
  EXPECT_EQ(slurp(prefix.path / "page"), slurp(source / "man" / "dovrel.1"));
  // The user's documents, under share/doc/dovrel, as the sources hold them.
  fs::path doc = prefix.path / "share" / "doc" / "dovrel";
  for (const char* f : {"README.md", "docs/SCORE.md", "examples/duet.qsn", "examples/serenade.qsn",
                        "examples/serenade.md"})
    EXPECT_EQ(slurp(doc / f), slurp(source / f)) << f;
  EXPECT_EQ(sh("gzip -dc " + quoted((doc / "changelog.gz").string()) + " >" +
               quoted((prefix.path / "changelog").string())),
            0);
  EXPECT_EQ(slurp(prefix.path / "changelog"), slurp(source / "CHANGELOG.md"));
  // The completion script, where bash-completion looks for it under the prefix.
  fs::path completion = prefix.path / "share" / "bash-completion" / "completions" / "dovrel";
  ASSERT_TRUE(fs::is_regular_file(completion));
  EXPECT_EQ(slurp(completion), slurp(source / "completion" / "dovrel"));
  fs::path out = prefix.path / "out";
  EXPECT_EQ(sh(quoted(program.string()) + " --version >" + quoted(out.string())), 0);
  EXPECT_EQ(slurp(out), bannerline + "\n");

  if (sh("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  // Warnings of the formatter, as a package check makes them: the page must give none.
  fs::path err = prefix.path / "err";
  EXPECT_EQ(sh("LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z " +
               quoted(page.string()) + " >/dev/null 2>" + quoted(err.string())),
            0);
  EXPECT_EQ(slurp(err), "");
  // The rendered page, as a reader sees it.
  EXPECT_EQ(sh("LC_ALL=C MANWIDTH=80 MANPAGER=cat PAGER=cat man -l " + quoted(page.string()) +
               " >" + quoted(out.string()) + " 2>" + quoted(err.string())),
            0);
  EXPECT_EQ(slurp(err), "");
  std::string text = slurp(out);
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SCORE ELEMENTS", "FILES",
                              "EXIT STATUS", "DIAGNOSTICS", "EXAMPLES", "AUTHORS", "BUGS",
                              "COPYRIGHT", "SEE ALSO"})
    EXPECT_NE(text.find(heading), std::string::npos) << heading;
  EXPECT_NE(text.find("dovrel - extract the instrumental parts"), std::string::npos);
}

// `cpack -G DEB` and `cpack -G TGZ` give a Debian package and a tarball that hold the same
// files: the program, the manual page, the completion script, the user's documents, the
// copyright file and lintian's overrides. The package depends on nothing (the program is
// static) and lintian finds nothing in it to warn about.
TEST(Install, Packages) {
  fs::path build = buildfolder();
  ASSERT_FALSE(build.empty());
  if (sh("command -v cpack >/dev/null 2>&1") != 0) GTEST_SKIP() << "cpack is not installed";
  TempDir out;
  std::string log = quoted((out.path / "log").string());
  for (const char* gen : {"DEB", "TGZ"}) {
    ASSERT_EQ(sh("cd " + quoted(build.string()) + " && cpack -G " + gen + " -B " +
                 quoted(out.path.string()) + " >" + log + " 2>&1"),
              0)
        << gen << ": " << slurp(out.path / "log");
  }
  fs::path deb, tgz;
  for (const auto& e : fs::directory_iterator(out.path)) {
    std::string n = e.path().filename().string();
    if (n.size() > 4 && n.substr(n.size() - 4) == ".deb") deb = e.path();
    if (n.size() > 7 && n.substr(n.size() - 7) == ".tar.gz") tgz = e.path();
  }
  ASSERT_FALSE(deb.empty());
  ASSERT_FALSE(tgz.empty());
  const char* held[] = {"usr/bin/dovrel",
                        "usr/share/man/man1/dovrel.1.gz",
                        "usr/share/bash-completion/completions/dovrel",
                        "usr/share/doc/dovrel/copyright",
                        "usr/share/doc/dovrel/changelog.gz",
                        "usr/share/doc/dovrel/changelog.Debian.gz",
                        "usr/share/doc/dovrel/README.md",
                        "usr/share/doc/dovrel/docs/SCORE.md",
                        "usr/share/doc/dovrel/examples/serenade.qsn",
                        "usr/share/lintian/overrides/dovrel"};
  fs::path list = out.path / "list";
  ASSERT_EQ(sh("tar tzf " + quoted(tgz.string()) + " >" + quoted(list.string())), 0);
  std::string tarlist = slurp(list);
  for (const char* f : held)
    EXPECT_NE(tarlist.find("/" + std::string(f).substr(4) + "\n"), std::string::npos)
        << f << "\n" << tarlist;
  if (sh("command -v dpkg-deb >/dev/null 2>&1") != 0) GTEST_SKIP() << "dpkg-deb is not installed";
  ASSERT_EQ(sh("dpkg-deb -c " + quoted(deb.string()) + " >" + quoted(list.string())), 0);
  std::string deblist = slurp(list);
  for (const char* f : held)
    EXPECT_NE(deblist.find("./" + std::string(f) + "\n"), std::string::npos) << f << "\n" << deblist;
  // The packaged program runs.
  fs::path root = out.path / "root";
  ASSERT_EQ(sh("dpkg-deb -x " + quoted(deb.string()) + " " + quoted(root.string())), 0);
  ASSERT_EQ(sh(quoted((root / "usr" / "bin" / "dovrel").string()) + " --version >" +
               quoted(list.string())),
            0);
  EXPECT_EQ(slurp(list), bannerline + "\n");
  // Its control fields. A static program (the usual build) depends on nothing; a dynamic one
  // (such as a sanitized build) on the C and C++ libraries it loads.
  fs::path program = root / "usr" / "bin" / "dovrel";
  bool dynamic = sh("readelf -l " + quoted(program.string()) +
                    " 2>/dev/null | grep -q 'program interpreter'") == 0;
  ASSERT_EQ(sh("dpkg-deb -f " + quoted(deb.string()) + " >" + quoted(list.string())), 0);
  std::string control = slurp(list);
  if (dynamic)
    EXPECT_NE(control.find("libc6 (>= "), std::string::npos) << control;
  else
    EXPECT_EQ(control.find("Depends:"), std::string::npos) << control;
  for (const auto& [field, want] : std::vector<std::pair<std::string, std::string>>{
           {"Package", "dovrel\n"},
           {"Version", DOVREL_VERSION "-1\n"},
           {"Section", "sound\n"},
           {"Priority", "optional\n"}}) {
    ASSERT_EQ(sh("dpkg-deb -f " + quoted(deb.string()) + " " + field + " >" +
                 quoted(list.string())),
              0);
    EXPECT_EQ(slurp(list), want) << field;
  }

  if (sh("command -v lintian >/dev/null 2>&1") != 0) GTEST_SKIP() << "lintian is not installed";
  // No error or warning of lintian's, once the package's overrides are read; for the static
  // program of the usual build, no tag at all, down to the pedantic ones. (A dynamic build gets
  // lintian's notes on hardening, which the static program has no use for.)
  fs::path report = out.path / "lintian";
  std::string levels = dynamic ? "" : "--display-info --pedantic --display-experimental ";
  sh("lintian --info " + levels + quoted(deb.string()) + " >" + quoted(report.string()) +
     " 2>/dev/null");
  EXPECT_EQ(slurp(report), "");
}

// The completion script offers the options, folders after -o, the instruments of the score on
// the line after -p, and the scores of a folder by their job names.
TEST(Completion, OptionsFoldersAndJobNames) {
  if (sh("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash is not installed";
  fs::path script = fs::weakly_canonical(fs::path(DOVREL_CASES) / ".." / ".." / "completion" /
                                         "dovrel");
  TempDir tmp;
  for (const char* f : {"song.qsn", "SER.QSN", "song1.qsn", "notes.txt", "scores/duet.qsn"}) {
    fs::create_directories((tmp.path / f).parent_path());
    std::ofstream(tmp.path / f) << "x";
  }
  std::ofstream(tmp.path / "trio.qsn") << "3 3\n4 4 0 6 0.0 0\n1 4 16 0.0\nFlute\nOboe\n"
                                          "Horn in F\nttt\n./\nc4 /\nd4 /\ne4 /\n";
  struct Row {
    std::string line;  // the command line, the word completed last
    std::string want;  // the offers, sorted, one per line
  } rows[] = {
      {"dovrel s", "scores/\nsong\nsong1\n"},
      {"dovrel S", "SER\n"},
      {"dovrel scores/", "scores/duet\n"},
      {"dovrel --c", "--check\n"},
      {"dovrel -q --p", "--parts\n"},
      {"dovrel -o s", "scores\n"},
      {"dovrel -p ", ""},  // no score on the line to take names from
      {"dovrel trio -p ", "Flute\nHorn\\ in\\ F\nOboe\n"},
      {"dovrel -q trio -p 1,H", "1,Horn\\ in\\ F\n"},
      {"dovrel -o parts trio --parts O", "Oboe\n"},
      {"dovrel --j", "--json\n"},
      {"dovrel -- -", ""},
      {"dovrel n", ""},
  };
  for (const Row& r : rows) {
    fs::path out = tmp.path / "offers";
    const std::string& words = r.line;
    // The program that the script asks for the names is this one.
    std::string cmd = "cd " + quoted(tmp.path.string()) + " && PATH=" +
                      quoted(fs::path(DOVREL_BINARY).parent_path().string()) +
                      ":\"$PATH\" bash -c 'source \"$0\"; " +
                      "read -ra COMP_WORDS <<< \"$1\"; [[ $1 == *\" \" ]] && COMP_WORDS+=(\"\"); " +
                      "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _dovrel; " +
                      "printf \"%s\\n\" \"${COMPREPLY[@]}\" | grep -v \"^$\" | LC_ALL=C sort' " +
                      quoted(script.string()) + " " + quoted(words) + " >" +
                      quoted(out.string());
    EXPECT_EQ(sh(cmd), 0) << r.line;
    EXPECT_EQ(slurp(out), r.want) << r.line;
  }
}

}  // namespace
}  // namespace dovrel