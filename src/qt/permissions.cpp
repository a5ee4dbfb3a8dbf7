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
  const bool clipboard_read =
      policy(platform::PermissionKind::ClipboardRead) == platform::PermissionDecision::Allow;
  page.settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, clipboard_read);
  page.settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, clipboard_read);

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
