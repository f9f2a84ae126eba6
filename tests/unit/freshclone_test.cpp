// The README's two commands, in the README's order, on a fresh clone of the repository: the
// example runs, and the test command builds the tests and runs them. (The commands build
// everything once more: this test takes as long as a build.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "shell.h"

namespace fs = std::filesystem;

namespace {

using dovrel::testing::bannerline;
using dovrel::testing::quoted;
using dovrel::testing::sh;
using dovrel::testing::slurp;
using dovrel::testing::TempDir;

TEST(FreshClone, TheReadmeCommandsRunTheTests) {
  // The clone's own tests hold this test too: there it has nothing more to show.
  if (std::getenv("DOVREL_IN_FRESH_CLONE") != nullptr) GTEST_SKIP() << "inside a fresh clone";
  if (sh("command -v git >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
  fs::path source = fs::weakly_canonical(fs::path(DOVREL_CASES) / ".." / "..");
  if (sh("git -C " + quoted(source.string()) + " rev-parse --git-dir >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the sources are not a git repository";

  TempDir tmp;
  fs::path repo = tmp.path / "dovrel";
  ASSERT_EQ(sh("git clone -q " + quoted(source.string()) + " " + quoted(repo.string()) + " >" +
               quoted((tmp.path / "clone.log").string()) + " 2>&1"),
            0)
      << slurp(tmp.path / "clone.log");
  // As a new user runs them: none of the settings of this build's own test run.
  std::string env = "cd " + quoted(repo.string()) +
                    " && env -u BUILD -u BUILD_TYPE -u JOBS DOVREL_IN_FRESH_CLONE=1 ";

  fs::path log = tmp.path / "example.log";
  ASSERT_EQ(sh(env + "./scripts/example >" + quoted(log.string()) + " 2>&1"), 0) << slurp(log);
  EXPECT_NE(slurp(log).find(dovrel::testing::bannerline), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(repo / "out" / "serenade5.qsn"));
  // A user's build keeps warnings warnings (a newer compiler's new warning costs no program);
  // the test command makes them errors in the same folder.
  EXPECT_NE(slurp(repo / "build" / "CMakeCache.txt").find("DOVREL_WERROR:BOOL=OFF"),
            std::string::npos);

  log = tmp.path / "test.log";
  ASSERT_EQ(sh(env + "./scripts/test >" + quoted(log.string()) + " 2>&1"), 0) << slurp(log);
  std::string text = slurp(log);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(100% tests passed, 0 tests failed out of (\d+))")))
      << text;
  EXPECT_GT(std::stoi(m[1].str()), 0);
  EXPECT_NE(slurp(repo / "build" / "CMakeCache.txt").find("DOVREL_WERROR:BOOL=ON"),
            std::string::npos);
  // The end-to-end cases are among them.
  EXPECT_NE(text.find("Cases/Case.GivesItsPartsAndConsole/serenade"), std::string::npos);
}

}  // namespace
