#include "qt/profile_folders.h"

#include <QDir>
#include <QStandardPaths>

#include <string>
#include <vector>

#include "core/files.h"

namespace shell::qt {

EngineMadeFolders::EngineMadeFolders(const QString& name) {
  const auto first_missing = [&name](QStandardPaths::StandardLocation base) -> QString {
    const std::vector<std::string> missing = missing_folders(
        (QStandardPaths::writableLocation(base) + QStringLiteral("/QtWebEngine/") + name)
            .toStdString());
    return missing.empty() ? QString() : QString::fromStdString(missing.front());
  };
  folders_ = {first_missing(QStandardPaths::AppDataLocation),
              first_missing(QStandardPaths::CacheLocation)};
  folders_.removeAll(QString());
}

void EngineMadeFolders::remove() const {
  for (const QString& folder : folders_)
    QDir(folder).removeRecursively();
}

}  // namespace shell::qt
