#include "core/download_name.h"

#include <gtest/gtest.h>

#include <set>

namespace shell {
namespace {

constexpr char kSuffix[] = ".download";

TEST(SafeDownloadName, KeepsOrdinaryNamesAndMakesTheRestHarmless) {
  const std::pair<std::string, std::string> cases[] = {
      {"note.md", "note.md"},
      {"Заметка о главном.md", "Заметка о главном.md"},
      {"a b.c.md", "a b.c.md"},
      {"note.", "note."},
      // Never a path: only the last component counts.
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"folder/", "download"},
      // Never hidden: dots and white space at the start go, white space at the end too.
      {".bashrc", "bashrc"},
      {".xsessionrc", "xsessionrc"},
      {"..profile", "profile"},
      {" . .x.md ", "x.md"},
      {"\xE3\x80\x80.x", "x"},  // an ideographic space first
      // Nothing but dots, or nothing at all.
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"...", "download"},
      {" . ", "download"},
      // Controls, line breaks and what other systems refuse become "_".
      {"a\nb.md", "a_b.md"},
      {"a\rb\tc\x7F"
       "d.md",
       "a_b_c_d.md"},
      {"\x1B[2Jtitle.md", "_[2Jtitle.md"},
      {"a\xC2\x85"
       "b.md",
       "a_b.md"},  // next line (a C1 control)
      {"a\xE2\x80\xA8"
       "b.md",
       "a_b.md"},  // line separator
      {"a<b>:c\"d|e?f*g\\h.md", "a_b__c_d_e_f_g_h.md"},
      // Text that hides or reorders what follows it: "evil<override>dm.exe" shows as evilexe.md.
      {"evil\xE2\x80\xAE"
       "dm.exe",
       "evil_dm.exe"},
      {"a\xE2\x80\x8B"
       "b.md",
       "a_b.md"},  // zero width space
      {"a\xEF\xBB\xBF"
       "b.md",
       "a_b.md"},  // zero width no-break space
      {"a\xE2\x81\xA6"
       "b.md",
       "a_b.md"},  // a direction isolate
      {"a\xEF\xBF\xBE"
       "b.md",
       "a_b.md"},  // a non-character
      // Bytes that are no UTF-8: one "_" each.
      {"\xFF\xFE.md", "__.md"},
      {"a\xD0.md", "a_.md"},
  };
  for (const auto& [suggested, expected] : cases)
    EXPECT_EQ(safe_download_name(suggested), expected) << suggested;
  EXPECT_EQ(safe_download_name(std::string("a\0b.md", 6)), "a_b.md");
}

TEST(FreeDownloadName, TakesTheSafeNameOrTheFirstFreeNumberedOne) {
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
      {".profile", {"profile"}, "profile (1)"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
      {"Заметка о главном.md", {"Заметка о главном.md"}, "Заметка о главном (1).md"},
      {"..", {"download"}, "download (1)"},
      // A temporary name that exists (a file, or a link leading anywhere) takes its name too.
      {"note.md", {"note.md.download"}, "note (1).md"},
      {"note.md", {"note.md.download", "note (1).md"}, "note (2).md"},
  };
  for (const auto& c : cases) {
    const auto taken = [&](const std::string& name) { return c.existing.count(name) > 0; };
    EXPECT_EQ(free_download_name(c.suggested, kSuffix, taken), c.expected) << c.suggested;
  }
}

TEST(FreeDownloadName, ANameAndItsTemporaryNameFitTheFileSystemsLimit) {
  const auto nothing_taken = [](const std::string&) { return false; };
  const auto fits = [](const std::string& name) {
    return name.size() + std::string(kSuffix).size() <= kMaxFileNameBytes;
  };
  const std::string a246 = std::string(243, 'a') + ".md";
  const std::string ya = "\xD1\x8F";  // "я", two bytes
  struct Case {
    std::string suggested;
    std::set<std::string> existing;
    std::string expected;
  };
  const Case cases[] = {
      // 246 bytes and its temporary name of 255 fit as they are.
      {a246, {}, a246},
      // One byte more is cut, keeping the extension.
      {std::string(244, 'a') + ".md", {}, a246},
      {std::string(400, 'a') + ".md", {}, a246},
      {std::string(400, 'a') + ".md", {a246}, std::string(239, 'a') + " (1).md"},
      // A cut never splits a character.
      {[&] {
         std::string name;
         for (int i = 0; i < 200; ++i)
           name += ya;
         return name + ".md";
       }(),
       {},
       [&] {
         std::string name;
         for (int i = 0; i < 121; ++i)
           name += ya;
         return name + ".md";
       }()},
      {std::string(242, 'a') + ya + ".md", {}, std::string(242, 'a') + ".md"},
      // An extension that would leave the name little room is cut with the rest.
      {"a." + std::string(300, 'b'), {}, "a." + std::string(244, 'b')},
  };
  for (const auto& c : cases) {
    const auto taken = [&](const std::string& name) { return c.existing.count(name) > 0; };
    const std::optional<std::string> name = free_download_name(c.suggested, kSuffix, taken);
    ASSERT_TRUE(name) << c.suggested;
    EXPECT_EQ(*name, c.expected) << c.suggested;
    EXPECT_TRUE(fits(*name)) << *name;
  }
  EXPECT_EQ(free_download_name(a246, "", nothing_taken), a246);
}

TEST(FreeDownloadName, GivesUpWhenNothingIsFree) {
  EXPECT_EQ(free_download_name("note.md", kSuffix, [](const std::string&) { return true; }),
            std::nullopt);
}

}  // namespace
}  // namespace shell
