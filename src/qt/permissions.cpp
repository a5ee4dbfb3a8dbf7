#include "qt/permissions.h"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

#include <optional>

namespace shell::qt {
namespace {

std::optional<platform::PermissionKind> permission_kind(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::Notifications:
      return platform::PermissionKind::Notifications;
    case QWebEnginePage::Geolocation:
      return platform::PermissionKind::Geolocation;
    case QWebEnginePage::MediaAudioCapture:
      return platform::PermissionKind::Microphone;
    case QWebEnginePage::MediaVideoCapture:
      return platform::PermissionKind::Camera;
    case QWebEnginePage::MediaAudioVideoCapture:
      return std::nullopt;  // decided as microphone and camera together
    default:
      return platform::PermissionKind::Unknown;
  }
}

}  // namespace

void apply_permission_policy(
    QWebEnginePage& page,
    const std::function<platform::PermissionDecision(platform::PermissionKind)>& policy) {
  // Pages may write to the clipboard (the engine still asks for a focused document and the
  // user's action). Reading is never granted: Qt 6.4 has one switch for it, script paste, which
  // holds for every document of the page, frames of other sites included, focused or not, and
  // which the Clipboard API's reading needs as well. Reading by the server's own document alone,
  // in the focused window, cannot be expressed with it, so no document reads.
  page.settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  page.settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);

  QObject::connect(&page, &QWebEnginePage::featurePermissionRequested, &page,
                   [&page, &policy](const QUrl& origin, QWebEnginePage::Feature feature) {
                     auto decide = [&policy](platform::PermissionKind kind) {
                       return policy(kind) == platform::PermissionDecision::Allow;
                     };
                     bool allowed;
                     if (std::optional<platform::PermissionKind> kind = permission_kind(feature)) {
                       allowed = decide(*kind);
                     } else {
                       allowed = decide(platform::PermissionKind::Microphone) &&
                                 decide(platform::PermissionKind::Camera);
                     }
                     page.setFeaturePermission(origin, feature,
                                               allowed ? QWebEnginePage::PermissionGrantedByUser
                                                       : QWebEnginePage::PermissionDeniedByUser);
                   });
  QObject::connect(&page, &QWebEnginePage::fileSystemAccessRequested, &page,
                   [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  QObject::connect(&page, &QWebEnginePage::registerProtocolHandlerRequested, &page,
                   [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

}  // namespace shell::qt
