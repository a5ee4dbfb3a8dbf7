#include "qt/downloads.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>

namespace shell::qt {
namespace {

// The XDG download folder (user-dirs.dirs), else ~/Downloads.
QString download_folder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty())
    folder = QDir::homePath() + QStringLiteral("/Downloads");
  return folder;
}

}  // namespace

void handle_download(
    QWebEngineDownloadRequest& download,
    const std::function<std::optional<std::string>(const platform::DownloadRequest&)>& policy) {
  const std::optional<std::string> path =
      policy({download.suggestedFileName().toStdString(), download_folder().toStdString()});
  if (!path) {
    download.cancel();
    return;
  }
  const QFileInfo target(QString::fromStdString(*path));
  download.setDownloadDirectory(target.absolutePath());
  download.setDownloadFileName(target.fileName());
  download.accept();
}

}  // namespace shell::qt
