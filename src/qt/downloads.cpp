#include "qt/downloads.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>

#include <utility>

#include "qt/engine_urls.h"

namespace shell::qt {
namespace {

// Qt 6.4's engine receives a download into a file of the temporary folder and moves it to the
// chosen name followed by this (copying it where the move fails), then renames it to the chosen
// name once it is complete.
constexpr char kTemporarySuffix[] = ".download";

}  // namespace

void handle_download(
    QWebEngineDownloadRequest& download, platform::DownloadRequest known,
    const std::function<std::optional<std::string>(const platform::DownloadRequest&)>& policy) {
  platform::DownloadRequest request = std::move(known);
  request.url = url_text(download.url());
  request.suggested_name = download.suggestedFileName().toStdString();
  request.temporary_suffix = kTemporarySuffix;
  // The XDG download folder (user-dirs.dirs), as the desktop names it.
  request.folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString();
  request.home_folder = QDir::homePath().toStdString();
  const std::optional<std::string> path = policy(request);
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
