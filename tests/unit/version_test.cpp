// The version is written once, in CMakeLists.txt; the program has it from the configured
// header, and the documents that name it must name that one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dovrel/driver.h"
#include "dovrel/version.h"
#include "testing.h"

namespace fs = std::filesystem;

namespace dovrel::testing {
namespace {

TEST(Version, TheBannerKeepsItsForm) {
  EXPECT_EQ(" " + std::string(banner), bannerline);
}

TEST(Version, EveryDocumentNamesTheProgramsVersion) {
  fs::path source = fs::weakly_canonical(fs::path(DOVREL_CASES) / ".." / "..");
  const std::string v = DOVREL_VERSION;
  struct Row {
    const char* file;
    std::string holds;  // a text that names the version
  } rows[] = {
      {"man/dovrel.1", "\"dovrel " + v + "\""},
      {"CHANGELOG.md", "\n## [" + v + "] - "},
      {"README.md", "dovrel_" + v + "-1_amd64.deb"},
      {"README.md", "This is dovrel for QSN " + v + ", " DOVREL_VERSION_DATE},
  };
  for (const Row& r : rows) {
    std::string text = slurp(source / r.file);
    ASSERT_FALSE(text.empty()) << r.file;
    EXPECT_NE(text.find(r.holds), std::string::npos) << r.file << " lacks " << r.holds;
  }
  // The newest release of the changelog is this one.
  std::string changelog = slurp(source / "CHANGELOG.md");
  EXPECT_EQ(changelog.find("\n## ["), changelog.find("\n## [" + v + "]"));
}

}  // namespace
}  // namespace dovrel::testing
