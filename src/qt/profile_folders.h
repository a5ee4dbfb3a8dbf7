#pragma once

// The folders Qt makes for a named profile outside the data folder, and their removal. Qt 6.4
// makes a named profile's folders, and its settings file, at its default place (under the user's
// data and cache folders) before its paths can be set. Nothing may stay outside the data folder:
// the folders it made there are removed again, with what it put in them, once the paths point
// into the profile folder. The engine may still finish a settings write to the old place on a
// thread of its own, so the web view removes them once more when the first page has loaded and
// when it goes.

#include <QString>
#include <QStringList>

namespace shell::qt {

class EngineMadeFolders {
 public:
  // Notes the outermost folder that is still missing above each default place of the profile
  // `name`; made before the profile exists.
  explicit EngineMadeFolders(const QString& name);

  // Removes the noted folders with everything in them.
  void remove() const;

 private:
  QStringList folders_;
};

}  // namespace shell::qt
