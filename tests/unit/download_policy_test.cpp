#include "app/download_policy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace shell {
namespace {

using fakes::ScratchFolder;

constexpr char kOrigin[] = "http://127.0.0.1:8080";

DownloadPolicyState policy_state(
    std::shared_ptr<CurrentServer> server = std::make_shared<CurrentServer>(std::string(kOrigin) +
                                                                            "/tavrin/")) {
  DownloadPolicyState state;
  state.current_server = std::move(server);
  return state;
}

// A download of the notes page's own export, as the engine reports it; each one after a new
// input of the user, unless a test says otherwise.
platform::DownloadRequest page_export(const std::string& home, const std::string& name,
                                      std::uint64_t user_inputs) {
  platform::DownloadRequest request;
  request.url = std::string("blob:") + kOrigin + "/0d2c4f3e-7a51-4d0b-9c3f-3f5e8a1b2c3d";
  request.from_main_view = true;
  request.suggested_name = name;
  request.temporary_suffix = ".download";
  request.folder = home + "/Downloads";
  request.home_folder = home;
  request.user_inputs = user_inputs;
  return request;
}

TEST(DownloadPolicy, SavesIntoTheDownloadFolderNeverOverAnExistingFileOrLink) {
  ScratchFolder home;
  const std::string folder = home / "Downloads";
  DownloadPolicyState state = policy_state();
  std::uint64_t inputs = 0;

  // The folder is made when missing.
  EXPECT_EQ(on_download(state, page_export(home.path(), "note.md", ++inputs)), folder + "/note.md");
  struct stat info;
  EXPECT_EQ(::stat(folder.c_str(), &info), 0);
  // A name handed out is taken even before its file exists; so is an existing file.
  EXPECT_EQ(on_download(state, page_export(home.path(), "note.md", ++inputs)),
            folder + "/note (1).md");
  fakes::write_file(folder + "/other.md", "kept");
  EXPECT_EQ(on_download(state, page_export(home.path(), "other.md", ++inputs)),
            folder + "/other (1).md");
  EXPECT_EQ(fakes::read_file(folder + "/other.md"), "kept");
  // A link where the engine would write its temporary file, leading nowhere yet, takes the name.
  ASSERT_EQ(::symlink((home / "elsewhere").c_str(), (folder + "/report.md.download").c_str()), 0);
  EXPECT_EQ(on_download(state, page_export(home.path(), "report.md", ++inputs)),
            folder + "/report (1).md");
  // A suggested path never leaves the folder, nor makes a hidden file.
  EXPECT_EQ(on_download(state, page_export(home.path(), "../.bash_profile", ++inputs)),
            folder + "/bash_profile");
}

TEST(DownloadPolicy, TheHomeFolderItselfIsNeverTheDownloadFolder) {
  ScratchFolder home;
  struct Case {
    std::string name;
    std::string folder;  // as the desktop names it
    std::string saved_in;
  };
  const Case cases[] = {
      {"the XDG folder", home / "Загрузки", home / "Загрузки"},
      {"none named", "", home / "Downloads"},
      {"the home folder", home.path(), home / "Downloads"},
      {"the home folder with a slash", home.path() + "/", home / "Downloads"},
      {"the home folder by another path", home.path() + "/.", home / "Downloads"},
  };
  for (const Case& c : cases) {
    DownloadPolicyState state = policy_state();
    platform::DownloadRequest request = page_export(home.path(), "note.md", 1);
    request.folder = c.folder;
    EXPECT_EQ(on_download(state, request), c.saved_in + "/note.md") << c.name;
  }
}

TEST(DownloadPolicy, OnlyTheMainViewsDownloadsOfTheCurrentOriginAreSaved) {
  ScratchFolder home;
  struct Case {
    std::string name;
    std::string url;
    bool from_main_view;
    bool saved;
    bool from_frame_navigation = false;
  };
  const Case cases[] = {
      {"the page's export", std::string("blob:") + kOrigin + "/uuid", true, true},
      {"a file of the server", std::string(kOrigin) + "/files/note.md", true, true},
      // Like a blob: URL, a filesystem: URL carries the origin of the document that made it.
      {"a filesystem: URL of the origin", std::string("filesystem:") + kOrigin + "/temporary/x",
       true, true},
      {"in a pop-up", std::string("blob:") + kOrigin + "/uuid", false, false},
      {"a file of the server in a pop-up", std::string(kOrigin) + "/files/note.md", false, false},
      {"a frame gone to a file of the server", std::string(kOrigin) + "/files/note.md", true, false,
       true},
      {"a frame's export of its own origin", "blob:http://localhost:8080/uuid", true, false},
      {"another port", "http://127.0.0.1:8081/note.md", true, false},
      {"another scheme", "https://127.0.0.1:8080/note.md", true, false},
      {"a data: URL", "data:text/plain,hello", true, false},
      {"a blob: URL of an opaque origin", "blob:null/uuid", true, false},
      {"a filesystem: URL of another origin", "filesystem:http://localhost:8080/temporary/x", true,
       false},
      {"no URL", "", true, false},
      // Addresses whose text begins with the origin's.
      {"the origin as user and password of another host", std::string(kOrigin) + "@other.example/x",
       true, false},
      {"an export of another host behind the origin as user",
       std::string("blob:") + kOrigin + "@other.example/uuid", true, false},
      {"the same host with a longer port", std::string(kOrigin) + "1/note.md", true, false},
      {"an export of the same host with a longer port", std::string("blob:") + kOrigin + "1/uuid",
       true, false},
  };
  for (const Case& c : cases) {
    DownloadPolicyState state = policy_state();
    platform::DownloadRequest request = page_export(home.path(), "note.md", 1);
    request.url = c.url;
    request.from_main_view = c.from_main_view;
    request.from_frame_navigation = c.from_frame_navigation;
    EXPECT_EQ(on_download(state, request).has_value(), c.saved) << c.name;
  }
  // The origin is read at each download: after a server switch the new one's documents save.
  auto server = std::make_shared<CurrentServer>(std::string(kOrigin) + "/tavrin/");
  DownloadPolicyState state = policy_state(server);
  server->set("http://localhost:8080/tavrin/");
  platform::DownloadRequest request = page_export(home.path(), "note.md", 1);
  EXPECT_FALSE(on_download(state, request));
  request.url = "blob:http://localhost:8080/uuid";
  EXPECT_TRUE(on_download(state, request));
  // A longer port that is a port: the server at :808 does not save for the one at :8080.
  server->set("http://localhost:808/tavrin/");
  request.url = "http://localhost:8080/note.md";
  request.user_inputs = 2;
  EXPECT_FALSE(on_download(state, request));
  request.url = "http://localhost:808/note.md";
  EXPECT_TRUE(on_download(state, request));
}

TEST(DownloadPolicy, AfterOneAutomaticDownloadTheNextWaitsForTheUser) {
  ScratchFolder home;
  DownloadPolicyState state = policy_state();
  // Twenty downloads a timer starts, with no input of the user: one is saved.
  int saved = 0;
  for (int i = 0; i < 20; ++i)
    saved += on_download(state, page_export(home.path(), "note.md", 0)).has_value();
  EXPECT_EQ(saved, 1);
  // The user acts in the window: one more, then none again.
  EXPECT_TRUE(on_download(state, page_export(home.path(), "note.md", 2)));
  EXPECT_FALSE(on_download(state, page_export(home.path(), "note.md", 2)));
  // Each click of the user saves.
  for (std::uint64_t inputs = 4; inputs <= 10; inputs += 2)
    EXPECT_TRUE(on_download(state, page_export(home.path(), "note.md", inputs))) << inputs;
  // A refused download uses nothing up.
  platform::DownloadRequest foreign = page_export(home.path(), "note.md", 12);
  foreign.url = "http://localhost:1/x";
  EXPECT_FALSE(on_download(state, foreign));
  EXPECT_TRUE(on_download(state, page_export(home.path(), "note.md", 12)));
}

TEST(DownloadPolicy, RefusesWhenTheFolderCannotBeMade) {
  ScratchFolder home;
  fakes::write_file(home / "a-file", "x");
  DownloadPolicyState state = policy_state();
  platform::DownloadRequest request = page_export(home.path(), "note.md", 1);
  request.folder = home / "a-file/Downloads";
  EXPECT_EQ(on_download(state, request), std::nullopt);
  request.folder = "";
  request.home_folder = "";
  EXPECT_EQ(on_download(state, request), std::nullopt);
}

}  // namespace
}  // namespace shell
