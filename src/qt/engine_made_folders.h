#pragma once

// What Qt 6.4's engine makes for a named profile outside the data folder, and its removal.
// Before a named profile's paths can be set, the engine makes the profile's default folder,
// <the application's data folder>/QtWebEngine/<name>, with every folder missing above it, and
// writes the profile's settings there: user_prefs.json, through a temporary file
// .org.chromium.Chromium.XXXXXX beside it, on a thread of its own, so a write may still finish
// after the paths point into the profile folder. Nothing of the program's may stay outside the
// data folder, and nothing of anybody else's may go: only those files are removed, then each
// folder of the path, the profile's default folder up, only when it is empty and was missing at
// start. Nothing is removed recursively, and no link is followed below the application's data
// folder. The web view removes them once the paths are set, once the first page has loaded and
// when it goes.

#include <string>
#include <vector>

namespace shell::qt {

class EngineMadeFolders {
 public:
  // For the profile `name` of this application; made before the profile exists.
  static EngineMadeFolders for_profile(const std::string& name);

  // `application_folder` is the application's data folder (absolute); the folders of the path to
  // the profile's default folder that are missing now are noted.
  EngineMadeFolders(std::string application_folder, std::string profile_name);

  void remove() const;

 private:
  std::string application_folder_;
  std::string profile_name_;
  // Which of the application's folder, its QtWebEngine folder and the profile's folder in that
  // were missing at start.
  bool application_missing_ = false;
  bool engine_missing_ = false;
  bool profile_missing_ = false;
  // The folders above the application's data folder that were missing, innermost first.
  std::vector<std::string> missing_above_;
};

}  // namespace shell::qt
