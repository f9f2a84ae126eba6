// A user's build of the program alone: configured without GoogleTest, it builds the program
// and says that the tests are off, while the test command refuses to pass without tests.
// (The GoogleTest package is hidden from CMake rather than removed; the test builds the
// program once more, and so takes as long as a build.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell.h"
#include "testing.h"

namespace fs = std::filesystem;

namespace dovrel::testing {
namespace {

TEST(PlainBuild, WithoutGoogleTestBuildsTheProgramAlone) {
  fs::path source = fs::weakly_canonical(fs::path(DOVREL_CASES) / ".." / "..");
  TempDir tmp;
  fs::path build = tmp.path / "b";
  std::string hide = " -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON";
  std::string configure =
      "cmake -S " + quoted(source.string()) + " -B " + quoted(build.string()) + hide;
  struct Row {
    std::string options;  // added to the configure command
    std::string says;     // what the configure output says of the tests
  } rows[] = {
      {" -DDOVREL_TESTS=OFF", "DOVREL_TESTS is OFF: the tests are off"},
      {" -DDOVREL_TESTS=ON", "GoogleTest not found (Debian: libgtest-dev): the tests are off"},
  };
  fs::path log = tmp.path / "log";
  for (const Row& r : rows) {
    ASSERT_EQ(sh(configure + r.options + " >" + quoted(log.string()) + " 2>&1"), 0) << slurp(log);
    EXPECT_NE(slurp(log).find(r.says), std::string::npos) << r.options << "\n" << slurp(log);
    EXPECT_NE(slurp(build / "CMakeCache.txt").find("DOVREL_TESTS_ON:INTERNAL=OFF"),
              std::string::npos);
  }
  // A plain build: every default target, as `cmake --build` makes it.
  ASSERT_EQ(sh("cmake --build " + quoted(build.string()) + " -j4 >" + quoted(log.string()) + " 2>&1"),
            0)
      << slurp(log);
  fs::path out = tmp.path / "out";
  ASSERT_EQ(sh(quoted((build / "dovrel").string()) + " --version >" + quoted(out.string())), 0);
  EXPECT_EQ(slurp(out), bannerline + "\n");
  EXPECT_FALSE(fs::exists(build / "tests"));

  // The test command on that folder stops before it builds, and says why.
  fs::path err = tmp.path / "err";
  EXPECT_NE(sh("cd " + quoted(source.string()) + " && BUILD=" + quoted(build.string()) +
               " ./scripts/test" + hide + " >/dev/null 2>" + quoted(err.string())),
            0);
  EXPECT_NE(slurp(err).find("the tests are off"), std::string::npos) << slurp(err);
}

}  // namespace
}  // namespace dovrel::testing
