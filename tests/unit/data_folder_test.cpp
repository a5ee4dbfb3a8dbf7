#include "core/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "fake_platform.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

using TempFolder = fakes::ScratchFolder;

using Variables = std::map<std::string, std::string>;

using fakes::make_env;

Manifest manifest_with(std::string name, std::optional<std::string> data_dir) {
  Manifest manifest;
  manifest.name = std::move(name);
  manifest.data_dir = std::move(data_dir);
  return manifest;
}

TEST(ResolveDataFolder, FollowsTheRulesInOrder) {
  TempFolder folder;
  fs::create_directories(folder.fs_path() / "bin");
  const std::string executable = folder / "bin/velmora";
  const std::string executable_dir = folder / "bin";

  const Manifest tavrin = manifest_with("Tavrin", "Tavrin");
  const Manifest spaced = manifest_with("Velmora App", " My Notes ");
  const Manifest blank = manifest_with("Velmora App", "   ");
  const Manifest absolute = manifest_with("Velmora App", "/srv/notes");
  const Manifest cyrillic = manifest_with("Velmora App", "Заметки");
  const Manifest unnamed = manifest_with("Заметки", std::nullopt);
  const Manifest nbsp = manifest_with("Velmora App", "\xC2\xA0Notes\xC2\xA0");

  struct Case {
    Variables variables;
    Manifest manifest;
    std::string expected;
  };
  const Case cases[] = {
      // The explicit folder wins over everything, taken as it is.
      {{{"APP_DESKTOP_DATA_DIR", ""}, {"LOCALAPPDATA", "/l"}, {"HOME", "/h"}}, tavrin, ""},
      {{{"APP_DESKTOP_DATA_DIR", "/d/x  "}}, tavrin, "/d/x  "},
      {{{"APP_DESKTOP_DATA_DIR", "relative"}}, tavrin, "relative"},
      {{{"APP_DESKTOP_DATA_DIR", "/d/\xFF"}}, tavrin, "/d/\xFF"},
      // LOCALAPPDATA: the folder name unslugged.
      {{{"LOCALAPPDATA", "/l"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, tavrin, "/l/Tavrin"},
      {{{"LOCALAPPDATA", "/l/"}}, tavrin, "/l/Tavrin"},
      {{{"LOCALAPPDATA", ""}}, tavrin, "Tavrin"},
      {{{"LOCALAPPDATA", "/l\xFF"}}, tavrin, "/l\xFF/Tavrin"},
      {{{"LOCALAPPDATA", "/l"}}, spaced, "/l/My Notes"},
      {{{"LOCALAPPDATA", "/l"}}, nbsp, "/l/Notes"},
      {{{"LOCALAPPDATA", "/l"}}, blank, "/l/Velmora-App"},
      {{{"LOCALAPPDATA", "/l"}}, absolute, "/srv/notes"},
      {{{"LOCALAPPDATA", "/l"}}, cyrillic, "/l/Заметки"},
      {{{"LOCALAPPDATA", "/l"}}, unnamed, "/l/app"},
      // XDG_DATA_HOME and HOME: the folder name slugged.
      {{{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, spaced, "/x/My-Notes"},
      {{{"XDG_DATA_HOME", "/x"}}, absolute, "/x/srv-notes"},
      {{{"XDG_DATA_HOME", "/x"}}, cyrillic, "/x/app"},
      {{{"XDG_DATA_HOME", ""}}, tavrin, "Tavrin"},
      {{{"HOME", "/home/u"}}, tavrin, "/home/u/.local/share/Tavrin"},
      {{{"HOME", "/home/u/"}}, blank, "/home/u/.local/share/Velmora-App"},
      {{{"HOME", "C:\\Users\\u"}}, tavrin, "C:\\Users\\u/.local/share/Tavrin"},
      {{{"HOME", ""}}, absolute, ".local/share/srv-notes"},
      // Nothing set: the executable's folder.
      {{}, tavrin, executable_dir},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_data_folder(c.manifest, make_env(c.variables, executable)), c.expected)
        << c.expected;
  }
  EXPECT_EQ(resolve_data_folder(tavrin, make_env({}, std::nullopt)), ".");
}

TEST(ResolveDataFolder, PortableMarkerOfAnyKindSelectsTheExecutableFolder) {
  const Variables per_user = {{"LOCALAPPDATA", "/l"}, {"HOME", "/h"}};
  const Manifest manifest = manifest_with("Tavrin", "Tavrin");

  struct Case {
    std::string label;
    void (*make_marker)(const fs::path& marker, const fs::path& folder);
    bool portable;
  };
  const Case cases[] = {
      {"file", [](const fs::path& m, const fs::path&) { std::ofstream(m) << "x"; }, true},
      {"empty file", [](const fs::path& m, const fs::path&) { std::ofstream{m}; }, true},
      {"folder", [](const fs::path& m, const fs::path&) { fs::create_directory(m); }, true},
      {"link to a file",
       [](const fs::path& m, const fs::path& f) {
         std::ofstream(f / "target") << "x";
         fs::create_symlink(f / "target", m);
       },
       true},
      {"dangling link",
       [](const fs::path& m, const fs::path& f) { fs::create_symlink(f / "missing", m); }, false},
      {"none", [](const fs::path&, const fs::path&) {}, false},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    fs::create_directories(folder.fs_path() / "bin");
    c.make_marker(folder.fs_path() / "bin" / "portable.flag", folder.fs_path());
    const std::string executable = folder / "bin/velmora";
    const std::string expected = c.portable ? folder / "bin" : "/l/Tavrin";
    EXPECT_EQ(resolve_data_folder(manifest, make_env(per_user, executable)), expected) << c.label;
    // The explicit folder still comes first.
    EXPECT_EQ(resolve_data_folder(manifest, make_env({{"APP_DESKTOP_DATA_DIR", "/d"}}, executable)),
              "/d")
        << c.label;
  }
}

TEST(DataFolderSlug, KeepsAsciiLettersAndDigitsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"Velmora App", "Velmora-App"},
      {"Tavrin", "Tavrin"},
      {"my.notes_app", "my-notes-app"},
      {"a  b", "a--b"},
      {"  Notes  ", "Notes"},
      {"Заметки 2", "2"},
      {"Заметки", "app"},
      {"", "app"},
      {"---", "app"},
      {"-a-b-", "a-b"},
      {"a\xF0\x9F\x93\x9D"
       "b",
       "a-b"},  // one dash per character, not per byte
      {"a\xFF\xFE"
       "b",
       "a--b"},  // stray bytes count one each
      {"a\xED\xA0\x80"
       "b",
       "a---b"},  // so do the bytes of a sequence that is no character (a surrogate)
      {"\xD0", "app"},
  };
  for (const auto& [text, slug] : cases) {
    EXPECT_EQ(data_folder_slug(text), slug) << text;
  }
}

TEST(SlugMapChar, MapsEverythingButAsciiLettersAndDigitsToADash) {
  for (char32_t kept : {U'A', U'Z', U'a', U'z', U'0', U'9', U'm'}) {
    EXPECT_EQ(slug_map_char(kept), kept);
  }
  for (char32_t dashed : {U'-', U'_', U'.', U' ', U'/', U'@', U'[', U'`', U'{', U':', U'\0',
                          U'\u00E9', U'\u0416', U'\uFF21', U'\U0001F4DD'}) {
    EXPECT_EQ(slug_map_char(dashed), U'-') << static_cast<uint32_t>(dashed);
  }
}

}  // namespace
}  // namespace shell
