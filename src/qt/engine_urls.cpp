#include "qt/engine_urls.h"

#include <QStringList>

#include "qt/ipc_channel.h"

namespace shell::qt {

std::string url_text(const QUrl& url) {
  return url.toEncoded().toStdString();
}

bool is_network_url(const QUrl& url) {
  return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

bool on_frame_navigation(const QUrl& url,
                         const std::function<bool(const std::string& url)>& navigation) {
  static const QStringList kEngineSchemes = {
      QStringLiteral("http"),       QStringLiteral("https"),  QStringLiteral("about"),
      QStringLiteral("data"),       QStringLiteral("blob"),   QStringLiteral("file"),
      QStringLiteral("filesystem"), QStringLiteral("chrome"), QStringLiteral("javascript"),
      QStringLiteral("qrc"),        QLatin1String(kIpcScheme)};
  if (kEngineSchemes.contains(url.scheme()))
    return true;
  // Any other scheme the engine would hand to the desktop's opener: the link policy decides what
  // the default browser gets instead, and the navigation never happens.
  navigation(url_text(url));
  return false;
}

}  // namespace shell::qt
