/*
 * Tests writeFileLines when the chosen path is a symbolic link: each case builds links in a
 * temporary folder, saves two lines through the link, then checks that the file the link resolves
 * to holds the data with CRLF endings and that the link itself is still a link. A second test caps
 * the process's file size so the write fails part-way, and checks the returned reason, the
 * untouched target and the folder contents.
 */
#include "model/group_file_format.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>

#include "presets_fixture.h"

namespace audiodsp {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct LinkCase {
  const char* name;
  // Makes the links in dir; returns the path the operator saves to and the file that must get the data.
  std::function<std::pair<fs::path, fs::path>(const fs::path& dir)> make;
};

class SaveOverALink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SaveOverALink, WritesTheFileItPointsToAndKeepsTheLink) {
  TempDir dir;
  const auto [saved, target] = GetParam().make(dir.path());
  // An empty string is what writeFileLines returns on success; anything else is the failure
  // reason.
  EXPECT_EQ(writeFileLines(saved.string(), {"AA", "BB"}), "");
  EXPECT_TRUE(fs::is_symlink(saved));
  // Each line is written followed by CRLF, so two lines give exactly "AA\r\nBB\r\n".
  EXPECT_EQ(TempDir::read(target.string()), "AA\r\nBB\r\n");
  EXPECT_EQ(TempDir::read(saved.string()), "AA\r\nBB\r\n");
}

INSTANTIATE_TEST_SUITE_P(Links, SaveOverALink,
                         ::testing::Values(LinkCase{"ToAFileBeside",
                                                    [](const fs::path& d) {
                                                      // The link's target is relative, so it resolves
                                                      // against the link's own folder rather than the
                                                      // working directory.
                                                      std::ofstream(d / "real_K_7146") << "old\r\n";
                                                      fs::create_symlink("real_K_7146", d / "link_K_7146");
                                                      return std::pair{d / "link_K_7146", d / "real_K_7146"};
                                                    }},
                                           LinkCase{"ThroughTwoLinksIntoAnotherFolder",
                                                    [](const fs::path& d) {
                                                      fs::create_directory(d / "store");
                                                      std::ofstream(d / "store" / "real") << "old\r\n";
                                                      // The inner link holds an absolute path, the outer
                                                      // one a relative one through a subfolder, so the
                                                      // save has to follow both kinds in a chain.
                                                      fs::create_symlink(d / "store" / "real",
                                                                         d / "store" / "inner");
                                                      fs::create_symlink("store/inner", d / "outer");
                                                      return std::pair{d / "outer", d / "store" / "real"};
                                                    }},
                                           LinkCase{"ToAFileNotYetThere",
                                                    [](const fs::path& d) {
                                                      // A dangling link: the target does not exist yet,
                                                      // and the save must create it under the link's name
                                                      // without replacing the link.
                                                      fs::create_symlink("new_K_7146", d / "link_K_7146");
                                                      return std::pair{d / "link_K_7146", d / "new_K_7146"};
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveOverALink, AFailedWriteLeavesTheTargetAndTheLinkAsTheyWere) {
  TempDir dir;
  const fs::path target = dir.write("real_K_7146", "previous contents\r\n");
  const fs::path link = dir.path() / "link_K_7146";
  fs::create_symlink(target, link);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  // Only the soft limit drops to 10 bytes; keeping the hard limit lets the setrlimit call two
  // lines later raise it back.
  const rlimit small{10, before.rlim_max};
  // Ignoring SIGXFSZ makes an over-limit write fail with EFBIG ("File too large") instead of
  // ending the test process.
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The 64 characters plus CRLF exceed the 10-byte cap, so the write is cut off part-way.
  const std::string reason = writeFileLines(link.string(), {std::string(64, 'A')});
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(reason, "File too large");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(TempDir::read(target.string()), "previous contents\r\n");
  // Exactly two entries, the target and the link, so a failed write leaves nothing else in the
  // folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);  // no stray file
}

}  // namespace
}  // namespace audiodsp
