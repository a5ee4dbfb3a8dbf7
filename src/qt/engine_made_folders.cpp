#include "qt/engine_made_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "core/files.h"

namespace shell::qt {
namespace {

constexpr char kEngineFolder[] = "QtWebEngine";

// The profile's settings, and the temporary file the engine writes them through (mkstemp's six
// letters and digits after its prefix).
bool is_engine_file(std::string_view name) {
  constexpr std::string_view kTemporaryPrefix = ".org.chromium.Chromium.";
  if (name == "user_prefs.json")
    return true;
  if (!name.starts_with(kTemporaryPrefix) || name.size() != kTemporaryPrefix.size() + 6)
    return false;
  const std::string_view suffix = name.substr(kTemporaryPrefix.size());
  return std::all_of(suffix.begin(), suffix.end(), [](char c) { return is_ascii_alphanumeric(c); });
}

// An open folder, closed when it goes; invalid when it could not be opened.
class OpenFolder {
 public:
  explicit OpenFolder(int fd) : fd_(fd) {}
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder() {
    if (fd_ >= 0)
      ::close(fd_);
  }

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // The folder `name` in this one, opened only when it is a folder and not a link.
  OpenFolder child(const std::string& name) const {
    if (!valid())
      return OpenFolder(-1);
    return OpenFolder(::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }

  void remove_empty_child(const std::string& name) const {
    if (valid())
      ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR);
  }

  // Removes the engine's regular files in this folder; links and everything else stay.
  void remove_engine_files() const {
    if (!valid())
      return;
    DIR* listing = ::fdopendir(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
    if (listing == nullptr)
      return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
      if (is_engine_file(entry->d_name))
        names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    for (const std::string& name : names) {
      struct stat info;
      if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
        ::unlinkat(fd_, name.c_str(), 0);
    }
  }

 private:
  int fd_;
};

}  // namespace

EngineMadeFolders EngineMadeFolders::for_profile(const std::string& name) {
  return EngineMadeFolders(
      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString(), name);
}

EngineMadeFolders::EngineMadeFolders(std::string application_folder, std::string profile_name)
    : application_folder_(std::move(application_folder)), profile_name_(std::move(profile_name)) {
  // Outermost first, the profile's folder last; a folder is missing only when every folder in it
  // is.
  std::vector<std::string> missing =
      missing_folders(join_path(join_path(application_folder_, kEngineFolder), profile_name_));
  for (bool* was_missing : {&profile_missing_, &engine_missing_, &application_missing_}) {
    if (missing.empty())
      return;
    *was_missing = true;
    missing.pop_back();
  }
  missing_above_.assign(missing.rbegin(), missing.rend());
}

void EngineMadeFolders::remove() const {
  const size_t slash = application_folder_.rfind('/');
  if (slash == std::string::npos || slash + 1 == application_folder_.size())
    return;
  const std::string above = slash == 0 ? "/" : application_folder_.substr(0, slash);
  const std::string application_name = application_folder_.substr(slash + 1);

  const OpenFolder parent(::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const OpenFolder application = parent.child(application_name);
  const OpenFolder engine = application.child(kEngineFolder);
  engine.child(profile_name_).remove_engine_files();
  if (profile_missing_)
    engine.remove_empty_child(profile_name_);
  if (engine_missing_)
    application.remove_empty_child(kEngineFolder);
  if (application_missing_)
    parent.remove_empty_child(application_name);
  for (const std::string& folder : missing_above_)
    ::rmdir(folder.c_str());
}

}  // namespace shell::qt
