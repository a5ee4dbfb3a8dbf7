#include "qt/engine_made_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "../scratch_folder.h"

namespace shell::qt {
namespace {

namespace fs = std::filesystem;

// A user's home for the engine to leave its folders in.
class ScratchHome {
 public:
  fs::path operator/(const std::string& relative) const { return folder_.fs_path() / relative; }

  void write(const std::string& relative) const {
    fs::create_directories((*this / relative).parent_path());
    std::ofstream(*this / relative) << relative;
  }

  // Every entry below the home, relative to it.
  std::set<std::string> entries() const {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.fs_path()))
      found.insert(fs::relative(entry.path(), folder_.fs_path()).string());
    return found;
  }

 private:
  fakes::ScratchFolder folder_;
};

constexpr char kApplication[] = ".local/share/app";
constexpr char kProfile[] = ".local/share/app/QtWebEngine/main-view";

TEST(EngineMadeFolders, AFreshHomeIsLeftAsItWas) {
  ScratchHome home;
  const EngineMadeFolders folders(home / kApplication, "main-view");
  // What the engine writes before the profile's paths are set.
  home.write(std::string(kProfile) + "/user_prefs.json");
  home.write(std::string(kProfile) + "/.org.chromium.Chromium.a1B2c3");
  folders.remove();
  EXPECT_EQ(home.entries(), std::set<std::string>{});
}

TEST(EngineMadeFolders, RemovesOnlyTheEnginesFilesAndFoldersLeftEmpty) {
  ScratchHome home;
  fs::create_directories(home / ".local");
  const EngineMadeFolders folders(home / kApplication, "main-view");
  const std::string profile = kProfile;
  home.write(profile + "/user_prefs.json");
  home.write(profile + "/.org.chromium.Chromium.Zz0099");
  // Other programs' files, some named almost like the engine's.
  const std::set<std::string> others = {
      profile + "/other.txt",
      profile + "/user_prefs.json.bak",
      profile + "/.org.chromium.Chromium.toolong",
      profile + "/.org.chromium.Chromium.ab-cd",
      ".local/share/app/notes.txt",
      ".local/share/keyrings/login.keyring",
  };
  for (const std::string& file : others)
    home.write(file);
  folders.remove();

  std::set<std::string> expected = others;
  for (const char* folder : {".local", ".local/share", ".local/share/app",
                             ".local/share/app/QtWebEngine", kProfile, ".local/share/keyrings"})
    expected.insert(folder);
  EXPECT_EQ(home.entries(), expected);
}

TEST(EngineMadeFolders, AFolderAboveThatExistedAtStartStays) {
  ScratchHome home;
  fs::create_directories(home / ".local/share");
  const EngineMadeFolders folders(home / kApplication, "main-view");
  home.write(std::string(kProfile) + "/user_prefs.json");
  folders.remove();
  EXPECT_EQ(home.entries(), (std::set<std::string>{".local", ".local/share"}));
}

// A folder of the engine's path that the user (or an earlier run of another program) had made
// stays, empty or not; only the engine's files in it go, and the folders missing at start.
TEST(EngineMadeFolders, TheEnginesFoldersThatExistedAtStartStay) {
  const std::string engine = ".local/share/app/QtWebEngine";
  const std::pair<std::string, std::set<std::string>> cases[] = {
      {kApplication, {".local", ".local/share", kApplication}},
      {engine, {".local", ".local/share", kApplication, engine}},
      {kProfile, {".local", ".local/share", kApplication, engine, kProfile}},
  };
  for (const auto& [made_before, left] : cases) {
    SCOPED_TRACE(made_before);
    ScratchHome home;
    fs::create_directories(home / made_before);
    const EngineMadeFolders folders(home / kApplication, "main-view");
    home.write(std::string(kProfile) + "/user_prefs.json");
    folders.remove();
    EXPECT_EQ(home.entries(), left);
  }
}

TEST(EngineMadeFolders, NoLinkIsFollowed) {
  ScratchHome home;
  // The engine's folder is a link to somebody else's folder holding a file of the engine's name,
  // and the settings file is a link to somebody else's file.
  home.write("elsewhere/user_prefs.json");
  home.write("kept/settings.json");
  fs::create_directories(home / ".local/share/app/QtWebEngine");
  fs::create_directory_symlink(home / "elsewhere", home / kProfile);
  const EngineMadeFolders folders(home / kApplication, "main-view");
  folders.remove();
  EXPECT_TRUE(fs::exists(home / "elsewhere/user_prefs.json"));

  fs::remove(home / kProfile);
  fs::create_directory(home / kProfile);
  fs::create_symlink(home / "kept/settings.json",
                     home / (std::string(kProfile) + "/user_prefs.json"));
  folders.remove();
  EXPECT_TRUE(fs::exists(home / "kept/settings.json"));
  EXPECT_TRUE(fs::is_symlink(home / (std::string(kProfile) + "/user_prefs.json")));
}

}  // namespace
}  // namespace shell::qt
