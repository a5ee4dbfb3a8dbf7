#include "core/download_name.h"

#include <gtest/gtest.h>

#include <set>

namespace shell {
namespace {

TEST(FreeDownloadName, TakesTheSuggestedNameOrTheFirstFreeNumberedOne) {
  struct Case {
    std::string suggested;
    std::set<std::string> existing;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"note.md", {}, "note.md"},
      {"note.md", {"note.md"}, "note (1).md"},
      {"note.md", {"note.md", "note (1).md"}, "note (2).md"},
      {"note.md", {"note.md", "note (2).md"}, "note (1).md"},
      {"note.md", {"note (1).md"}, "note.md"},
      {"README", {"README"}, "README (1)"},
      {".profile", {".profile"}, ".profile (1)"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
      {"Заметка о главном.md", {"Заметка о главном.md"}, "Заметка о главном (1).md"},
      {"a b.c.md", {}, "a b.c.md"},
      // Never a path: only the last component counts.
      {"../../.bashrc", {}, ".bashrc"},
      {"/etc/passwd", {}, "passwd"},
      {"folder/", {}, "download"},
      {"", {}, "download"},
      {".", {}, "download"},
      {"..", {"download"}, "download (1)"},
  };
  for (const auto& c : cases) {
    const auto taken = [&](const std::string& name) { return c.existing.count(name) > 0; };
    EXPECT_EQ(free_download_name(c.suggested, taken), c.expected) << c.suggested;
  }
}

TEST(FreeDownloadName, GivesUpWhenNothingIsFree) {
  EXPECT_EQ(free_download_name("note.md", [](const std::string&) { return true; }), std::nullopt);
}

}  // namespace
}  // namespace shell
