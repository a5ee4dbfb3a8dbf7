#include "app/download_policy.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace shell {
namespace {

using fakes::ScratchFolder;

TEST(DownloadPolicy, SavesIntoTheDownloadFolderNeverOverAnExistingFile) {
  ScratchFolder home;
  const std::string folder = home / "Downloads";
  DownloadPolicyState state;

  // The folder is made when missing.
  EXPECT_EQ(on_download(state, {"note.md", folder}), folder + "/note.md");
  struct stat info;
  EXPECT_EQ(::stat(folder.c_str(), &info), 0);
  // A name handed out is taken even before its file exists; so is an existing file.
  EXPECT_EQ(on_download(state, {"note.md", folder}), folder + "/note (1).md");
  fakes::write_file(folder + "/other.md", "kept");
  EXPECT_EQ(on_download(state, {"other.md", folder}), folder + "/other (1).md");
  EXPECT_EQ(fakes::read_file(folder + "/other.md"), "kept");
  // A suggested path never leaves the folder.
  EXPECT_EQ(on_download(state, {"../escape.md", folder}), folder + "/escape.md");
}

TEST(DownloadPolicy, RefusesWhenTheFolderCannotBeMade) {
  ScratchFolder home;
  fakes::write_file(home / "a-file", "x");
  DownloadPolicyState state;
  EXPECT_EQ(on_download(state, {"note.md", home / "a-file/Downloads"}), std::nullopt);
  EXPECT_EQ(on_download(state, {"note.md", ""}), std::nullopt);
}

}  // namespace
}  // namespace shell
