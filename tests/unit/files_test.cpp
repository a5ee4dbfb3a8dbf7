#include "core/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/os_error.h"
#include "fake_platform.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

using fakes::ScratchFolder;

TEST(ReadRegularFile, ReadsWholeFilesUpToTheLimitAndNothingElse) {
  ScratchFolder folder;
  const std::string binary("a\0b\xFF", 4);
  fakes::write_file(folder.file("small"), binary);
  fakes::write_file(folder.file("empty"), "");
  fakes::write_file(folder.file("big"), std::string(200000, 'x'));
  ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.file("folder").c_str(), 0700), 0);

  EXPECT_EQ(read_regular_file(folder.file("small")), binary);
  EXPECT_EQ(read_regular_file(folder.file("empty")), "");
  EXPECT_EQ(read_regular_file(folder.file("big"))->size(), 200000u);
  EXPECT_EQ(read_regular_file(folder.file("big"), 200000)->size(), 200000u);
  EXPECT_EQ(read_regular_file(folder.file("big"), 199999), std::nullopt);
  EXPECT_EQ(read_regular_file(folder.file("missing")), std::nullopt);
  EXPECT_EQ(read_regular_file(folder.file("folder")), std::nullopt);
  // A pipe without a writer would block a plain open and read; it is refused at once.
  EXPECT_EQ(read_regular_file(folder.file("pipe")), std::nullopt);
}

TEST(WriteAll, WritesEveryByteOrReportsTheError) {
  ScratchFolder folder;
  int fd = ::open(folder.file("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string bytes(300000, 'q');
  EXPECT_TRUE(write_all(fd, bytes));
  ::close(fd);
  EXPECT_EQ(fakes::read_file(folder.file("out")), bytes);

  fd = ::open(folder.file("out").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(write_all(fd, "x"));
  EXPECT_EQ(errno, EBADF);
  ::close(fd);
}

std::vector<std::string> folder_entries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFile, WritesExactlyTheBytesInPlaceOfTheOldContent) {
  ScratchFolder folder;
  const std::string path = folder.file("server.url");
  EXPECT_TRUE(replace_file(path, "https://example.com/tavrin/"));
  EXPECT_EQ(fakes::read_file(path), "https://example.com/tavrin/");
  fakes::write_file(path, "https://a-much-longer-previous-address.example/x/\n");
  EXPECT_TRUE(replace_file(path, "https://example.org/"));
  EXPECT_EQ(fakes::read_file(path), "https://example.org/");
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"server.url"});
  EXPECT_EQ(replace_file(folder.file("missing/server.url"), "x").error(),
            "No such file or directory (os error 2)");
}

TEST(ReplaceFile, FailedReplaceLeavesNoTemporaryFileBehind) {
  // A folder in place of the file: the new file cannot take its place.
  ScratchFolder folder;
  const std::string path = folder.file("server.url");
  std::filesystem::create_directory(path);
  fakes::write_file(path + "/keep", "x");
  const Status replaced = replace_file(path, "https://example.org/tavrin/");
  ASSERT_FALSE(replaced);
  EXPECT_TRUE(replaced.error().ends_with(")")) << replaced.error();
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"server.url"});
  EXPECT_EQ(fakes::read_file(path + "/keep"), "x");
}

TEST(ReplaceFile, WriteFailingHalfWayKeepsThePreviousContent) {
  ScratchFolder folder;
  const std::string path = folder.file("server.url");
  const std::string previous = "https://previous.example/tavrin/";
  fakes::write_file(path, previous);

  // Files may not grow past 8 bytes: the write stops part-way with EFBIG.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto saved_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status replaced = replace_file(path, "https://example.org/tavrin/");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);

  EXPECT_EQ(replaced.error(), "File too large (os error 27)");
  EXPECT_EQ(fakes::read_file(path), previous);
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"server.url"});
}

TEST(JoinPath, PutsOneSeparatorUnlessTheComponentIsAbsolute) {
  struct Case {
    std::string base, component, expected;
  };
  const Case cases[] = {
      {"/a", "b", "/a/b"},
      {"/a/", "b", "/a/b"},
      {"", "b", "b"},
      {"/a", ".local/share", "/a/.local/share"},
      {"/a", "/b", "/b"},
      {"", "/b", "/b"},
      {"a\\b", "c", "a\\b/c"},
      {"/", "b", "/b"},
      {"/a", "b c ", "/a/b c "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_path(c.base, c.component), c.expected) << c.base << " + " << c.component;
  }
}

TEST(MissingFolders, ListsTheFoldersStillToBeMadeOutermostFirst) {
  ScratchFolder folder;
  ASSERT_EQ(::mkdir(folder.file("a").c_str(), 0700), 0);
  EXPECT_EQ(missing_folders(folder.file("a/b/c")),
            (std::vector<std::string>{folder.file("a/b"), folder.file("a/b/c")}));
  EXPECT_EQ(missing_folders(folder.file("a/b/c/")),
            (std::vector<std::string>{folder.file("a/b"), folder.file("a/b/c")}));
  EXPECT_EQ(missing_folders(folder.file("a")), std::vector<std::string>{});
  EXPECT_EQ(missing_folders(folder.path()), std::vector<std::string>{});
  EXPECT_EQ(missing_folders("/"), std::vector<std::string>{});
}

TEST(CheckUsableFolder, AcceptsFoldersToWriteInAndNamesTheFault) {
  ScratchFolder folder;
  ASSERT_EQ(::mkdir(folder.file("profile").c_str(), 0700), 0);
  fakes::write_file(folder.file("a-file"), "x");
  EXPECT_TRUE(check_usable_folder(folder.file("profile")));
  EXPECT_EQ(check_usable_folder(folder.file("a-file")).error(), "Not a directory (os error 20)");
  EXPECT_EQ(check_usable_folder(folder.file("missing")).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(check_usable_folder(folder.file("a-file/profile")).error(),
            "Not a directory (os error 20)");
}

TEST(CreateFolderTree, CreatesEveryMissingFolderAndAcceptsExistingOnes) {
  ScratchFolder folder;
  const std::string logs = folder / "a/b/c/logs";
  ASSERT_TRUE(create_folder_tree(logs));
  EXPECT_TRUE(fs::is_directory(logs));
  EXPECT_TRUE(create_folder_tree(logs));
  EXPECT_TRUE(create_folder_tree(folder / "a/b/"));
  EXPECT_TRUE(create_folder_tree(folder / "a//b2/./logs"));
  EXPECT_TRUE(fs::is_directory(folder / "a/b2/logs"));

  fs::create_symlink(folder / "a", folder / "link");
  EXPECT_TRUE(create_folder_tree(folder / "link/b/c/logs"));
}

TEST(CreateFolderTree, ReportsTheFirstFailingCreation) {
  ScratchFolder folder;
  std::ofstream(folder / "file") << "x";
  Status below_file = create_folder_tree(folder / "file/data/logs");
  ASSERT_FALSE(below_file);
  EXPECT_EQ(below_file.error(), os_error_text(ENOTDIR)) << "a file where a folder is needed";
  EXPECT_FALSE(fs::exists(folder / "file/data"));

  Status file_in_place = create_folder_tree(folder / "file");
  ASSERT_FALSE(file_in_place);
  EXPECT_EQ(file_in_place.error(), os_error_text(EEXIST));

  if (::geteuid() != 0) {
    fs::create_directory(folder / "locked");
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    Status locked = create_folder_tree(folder / "locked/data/logs");
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(), os_error_text(EACCES));
  }
}

}  // namespace
}  // namespace shell
