#include "qt/qt_web_view.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <random>
#include <utility>

#include "core/files.h"
#include "core/server_address.h"

namespace shell::qt {
namespace {

constexpr char kIpcScheme[] = "velmora-ipc";

// The URL text the shell's handlers see: ASCII, host in its ACE form, as the engine reports it.
std::string url_text(const QUrl& url) {
  return url.toEncoded().toStdString();
}

bool is_network_url(const QUrl& url) {
  return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

std::string random_hex(int bytes) {
  std::random_device device;
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < bytes; ++i) {
    const unsigned value = device() & 0xFF;
    text += kDigits[value >> 4];
    text += kDigits[value & 0xF];
  }
  return text;
}

// The browser action a key press stands for, when the browser's keys are on.
std::optional<QWebEnginePage::WebAction> browser_key_action(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers =
      event.modifiers() &
      (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const int key = event.key();
  if ((key == Qt::Key_F5 && modifiers == Qt::NoModifier) ||
      (key == Qt::Key_R && modifiers == Qt::ControlModifier)) {
    return QWebEnginePage::Reload;
  }
  if ((key == Qt::Key_F5 && modifiers == Qt::ShiftModifier) ||
      (key == Qt::Key_R && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) {
    return QWebEnginePage::ReloadAndBypassCache;
  }
  if (key == Qt::Key_Left && modifiers == Qt::AltModifier)
    return QWebEnginePage::Back;
  if (key == Qt::Key_Right && modifiers == Qt::AltModifier)
    return QWebEnginePage::Forward;
  return std::nullopt;
}

// The main view with the settings the shell gives it: browser zoom, the developer tools' entries
// of the context menu, the context menu itself and the browser's keys and mouse buttons.
class MainWebEngineView : public QWebEngineView {
 public:
  MainWebEngineView(QWidget* parent, const platform::WebViewSettings& settings)
      : QWebEngineView(parent), settings_(settings) {
    // Wheel, gesture and mouse events go to the engine's own child widget; they are seen here
    // first.
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Keys the page did not take come back from the engine to the view's parent.
    if (event->type() == QEvent::KeyPress && watched == parentWidget() &&
        settings_.accelerator_keys) {
      if (std::optional<QWebEnginePage::WebAction> action =
              browser_key_action(*static_cast<QKeyEvent*>(event))) {
        page()->triggerAction(*action);
        return true;
      }
    }
    if (!watched->isWidgetType() || !isAncestorOf(static_cast<QWidget*>(watched)))
      return QWebEngineView::eventFilter(watched, event);
    switch (event->type()) {
      case QEvent::Wheel:
        if (!settings_.zoom_control &&
            (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier)) {
          return true;
        }
        break;
      case QEvent::NativeGesture:
        if (!settings_.pinch_zoom)
          return true;
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        if (settings_.accelerator_keys) {
          const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
          if (button == Qt::BackButton || button == Qt::ForwardButton) {
            if (event->type() == QEvent::MouseButtonRelease) {
              page()->triggerAction(button == Qt::BackButton ? QWebEnginePage::Back
                                                             : QWebEnginePage::Forward);
            }
            return true;
          }
        }
        break;
      default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    if (!settings_.default_context_menus)
      return;
    QMenu* menu = createStandardContextMenu();
    if (!settings_.dev_tools) {
      menu->removeAction(page()->action(QWebEnginePage::InspectElement));
      menu->removeAction(page()->action(QWebEnginePage::ViewSource));
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
  }

 private:
  platform::WebViewSettings settings_;
};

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

void register_web_view_schemes() {
  QWebEngineUrlScheme ipc(kIpcScheme);
  ipc.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Reachable by XHR from documents of any origin, https included, whatever their CSP says.
  ipc.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
               QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(ipc);
}

MainViewPage::MainViewPage(QWebEngineProfile* profile, QtWebView* host)
    : QWebEnginePage(profile), host_(host) {}

bool MainViewPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                           bool is_main_frame) {
  // The policy watches top-level documents; frames load as they ask, within the engine's schemes.
  if (!is_main_frame)
    return host_->keep_to_engine_schemes(url);
  return host_->on_main_frame_navigation(url, type);
}

PopupPage::PopupPage(QWebEngineProfile* profile, QtWebView* host, QObject* parent)
    : QWebEnginePage(profile, parent), host_(host) {
  connect(this, &QWebEnginePage::newWindowRequested, host,
          [host](QWebEngineNewWindowRequest& request) { host->on_new_window(request); });
}

bool PopupPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                        bool /*is_main_frame*/) {
  return host_->keep_to_engine_schemes(url);
}

void IpcSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  host_->on_ipc_request(job->initiator(), job->requestUrl().toEncoded());
  auto* empty = new QBuffer(job);
  job->reply("text/plain", empty);
}

QtWebView::QtWebView(QWidget* parent, platform::WebViewSpec spec)
    : spec_(std::move(spec)), ipc_secret_(random_hex(16)) {
  const QString profile_folder = QString::fromStdString(spec_.profile_folder);
  // Qt 6.4 makes a named profile's folders, and its settings file, at its default place (under the
  // user's data and cache folders) before its paths can be set. Nothing may stay outside the data
  // folder: the folders it made there are removed again, with what it put in them, once the paths
  // point into the profile folder. The engine may still finish a settings write to the old place
  // on a thread of its own, so they are removed once more when the first page has loaded and when
  // the view goes.
  const QString name = QStringLiteral("main-view");
  const auto first_missing = [&name](QStandardPaths::StandardLocation base) -> QString {
    const std::vector<std::string> missing = missing_folders(
        (QStandardPaths::writableLocation(base) + QStringLiteral("/QtWebEngine/") + name)
            .toStdString());
    return missing.empty() ? QString() : QString::fromStdString(missing.front());
  };
  engine_made_folders_ = {first_missing(QStandardPaths::AppDataLocation),
                          first_missing(QStandardPaths::CacheLocation)};
  engine_made_folders_.removeAll(QString());
  profile_ = std::make_unique<QWebEngineProfile>(name);
  profile_->setPersistentStoragePath(profile_folder);
  profile_->setCachePath(profile_folder + QStringLiteral("/cache"));
  remove_engine_made_folders();
  profile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  if (!spec_.language.empty()) {
    profile_->setHttpAcceptLanguage(QString::fromStdString(spec_.language));
  }
  // Downloads of the view and its pop-ups: the shell's policy says where each one goes; the
  // engine would cancel them all unasked.
  connect(profile_.get(), &QWebEngineProfile::downloadRequested, this,
          [this](QWebEngineDownloadRequest* download) { on_download(download); });
  ipc_handler_ = std::make_unique<IpcSchemeHandler>(this);
  profile_->installUrlSchemeHandler(kIpcScheme, ipc_handler_.get());

  page_ = std::make_unique<MainViewPage>(profile_.get(), this);
  QWebEngineSettings* settings = page_->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, spec_.settings.scripts_enabled);
  const bool clipboard_read = spec_.handlers.permission(platform::PermissionKind::ClipboardRead) ==
                              platform::PermissionDecision::Allow;
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, clipboard_read);
  settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, clipboard_read);
  const auto& rgba = spec_.background_rgba;
  page_->setBackgroundColor(QColor(rgba[0], rgba[1], rgba[2], rgba[3]));

  std::vector<std::string> scripts = {channel_script()};
  scripts.insert(scripts.end(), spec_.scripts.begin(), spec_.scripts.end());
  for (size_t i = 0; i < scripts.size(); ++i) {
    QWebEngineScript script;
    script.setName(QStringLiteral("shell-script-%1").arg(i));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString::fromStdString(scripts[i]));
    page_->scripts().insert(script);
  }

  // "finished" when a main-frame load ends in any way, under the page's address then. The engine
  // reports a load as started before it knows whether a document comes of it: loads the policy
  // cancels, that a redirect takes away or that bring no content start too. So "started" waits
  // for the first sign of a new document: the page's address changing, or the load ending with a
  // document (loaded, or an error page); a load stopped before that leaves no "started" line.
  connect(page_.get(), &QWebEnginePage::loadingChanged, this,
          [this](const QWebEngineLoadingInfo& info) {
            switch (info.status()) {
              case QWebEngineLoadingInfo::LoadStartedStatus:
                start_unreported_ = true;
                return;
              case QWebEngineLoadingInfo::LoadSucceededStatus:
              case QWebEngineLoadingInfo::LoadFailedStatus:
                report_document_start();
                break;
              case QWebEngineLoadingInfo::LoadStoppedStatus:
                start_unreported_ = false;
                break;
            }
            spec_.handlers.page_load(platform::PageLoadPhase::Finished, url_text(page_->url()));
          });
  connect(page_.get(), &QWebEnginePage::urlChanged, this, [this] { report_document_start(); });
  connect(
      page_.get(), &QWebEnginePage::loadFinished, this, [this] { remove_engine_made_folders(); },
      Qt::SingleShotConnection);
  connect(page_.get(), &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) { on_new_window(request); });
  connect(page_.get(), &QWebEnginePage::featurePermissionRequested, this,
          [this](const QUrl& origin, QWebEnginePage::Feature feature) {
            on_permission(origin, feature);
          });
  connect(page_.get(), &QWebEnginePage::fileSystemAccessRequested, this,
          [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  connect(page_.get(), &QWebEnginePage::registerProtocolHandlerRequested, this,
          [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });

  // A child of the main window, so the window may take it along when it goes first.
  view_ = new MainWebEngineView(parent, spec_.settings);
  view_->setPage(page_.get());
  if (parent && parent->layout())
    parent->layout()->addWidget(view_);
  view_->show();
  page_->setUrl(QUrl(QString::fromStdString(spec_.start_url)));
}

QtWebView::~QtWebView() {
  // Pop-ups and the view show pages of the profile: they go before the page and the profile,
  // which the members then release in their declared order.
  for (const QPointer<QWebEngineView>& popup : popups_)
    delete popup.data();
  delete view_.data();
  profile_->removeAllUrlSchemeHandlers();
  page_.reset();
  profile_.reset();
  remove_engine_made_folders();
}

void QtWebView::remove_engine_made_folders() {
  for (const QString& folder : std::as_const(engine_made_folders_))
    QDir(folder).removeRecursively();
}

Status QtWebView::navigate(const std::string& url) {
  // The URL Standard leaves characters in a path that Qt's URL type refuses; in the engine's own
  // escaping every address the shell makes is one it takes.
  const QUrl target =
      QUrl::fromEncoded(QByteArray::fromStdString(engine_url_text(url)), QUrl::StrictMode);
  if (!target.isValid() || target.isRelative()) {
    return Status::fail("WebView error: invalid URL " + url);
  }
  expect(ExpectedLoad::None);
  page_->load(target);
  return Status::ok();
}

Status QtWebView::navigate_to_string(const std::string& html) {
  expect(ExpectedLoad::StringDocument);
  page_->setHtml(QString::fromStdString(html));
  return Status::ok();
}

void QtWebView::report_document_start() {
  if (std::exchange(start_unreported_, false))
    spec_.handlers.page_load(platform::PageLoadPhase::Started, url_text(page_->url()));
}

int QtWebView::expect(ExpectedLoad load) {
  expected_ = load;
  return ++load_generation_;
}

Status QtWebView::set_document_request_handler(platform::DocumentRequestHandler handler) {
  document_handler_ = std::move(handler);
  return Status::ok();
}

bool QtWebView::on_main_frame_navigation(const QUrl& url, QWebEnginePage::NavigationType type) {
  const bool is_data = url.scheme() == QLatin1String("data");
  if (is_data && expected_ != ExpectedLoad::None) {
    const ExpectedLoad expected = std::exchange(expected_, ExpectedLoad::None);
    // The document the shell just answered, loading from memory under its requested URL.
    if (expected == ExpectedLoad::ServedPage)
      return true;
    // The string document, which the policy sees like any other load.
    const bool allowed = spec_.handlers.navigation(url_text(url));
    if (allowed)
      string_document_url_ = url;
    return allowed;
  }

  // A reload of an answered document arrives as its data: URL; it is asked for again under the
  // URL it is shown with, so it is answered anew (or fetched, when it no longer matches).
  QUrl target = url;
  if (is_data && type == QWebEnginePage::NavigationTypeReload && is_network_url(page_->url())) {
    target = page_->url();
  }

  const std::string text = url_text(target);
  if (!spec_.handlers.navigation(text))
    return false;
  if (document_handler_ && is_network_url(target)) {
    // Asked with the request URI, which never carries the fragment; the page keeps it.
    const std::string request_uri = url_text(target.adjusted(QUrl::RemoveFragment));
    if (std::optional<platform::DocumentResponse> response = document_handler_(request_uri)) {
      serve_document(*response, target);
      return false;
    }
  }
  if (target != url) {
    const int generation = expect(ExpectedLoad::None);
    QTimer::singleShot(0, page_.get(), [this, generation, target] {
      if (generation == load_generation_)
        page_->load(target);
    });
    return false;
  }
  return true;
}

void QtWebView::serve_document(const platform::DocumentResponse& response, const QUrl& url) {
  // Loaded after the cancelled navigation has unwound, unless another load started meanwhile;
  // the page keeps `url` as its address and origin, so its own requests are same-origin with the
  // server.
  const int generation = expect(ExpectedLoad::ServedPage);
  QTimer::singleShot(0, page_.get(), [this, generation, body = response.body, url] {
    if (generation != load_generation_)
      return;
    page_->setContent(QByteArray(body->data(), static_cast<qsizetype>(body->size())),
                      QStringLiteral("text/html;charset=utf-8"), url);
  });
}

void QtWebView::on_ipc_request(const QUrl& initiator, const QByteArray& request_url) {
  // velmora-ipc:post/<secret>/<percent-encoded text>; the secret is known only to the documents
  // of the main view, so pop-ups and other pages of the profile cannot use the channel.
  const QByteArray prefix =
      QByteArray(kIpcScheme) + ":post/" + QByteArray::fromStdString(ipc_secret_) + "/";
  if (!request_url.startsWith(prefix))
    return;
  const QByteArray text = QByteArray::fromPercentEncoding(request_url.mid(prefix.size()));

  platform::ScriptMessageSender sender;
  sender.url = initiator.toEncoded().toStdString();
  const bool opaque_sender = sender.url.empty() || sender.url == "null";
  sender.is_shown_string_document =
      opaque_sender && !string_document_url_.isEmpty() && page_->url() == string_document_url_;
  spec_.handlers.script_message(sender, text.toStdString());
}

void QtWebView::on_new_window(QWebEngineNewWindowRequest& request) {
  const std::string url = url_text(request.requestedUrl());
  if (!spec_.handlers.new_window(url))
    return;  // no window

  // An in-app pop-up: the engine's own window in the same profile, with the page as its opener.
  // The shell's scripts and the main view's handlers are not attached to it; only the rules for
  // new windows and for schemes the engine does not load apply in it too.
  auto* popup = new QWebEngineView();
  popup->setAttribute(Qt::WA_DeleteOnClose);
  auto* popup_page = new PopupPage(profile_.get(), this, popup);
  popup->setPage(popup_page);
  connect(popup_page, &QWebEnginePage::windowCloseRequested, popup, &QWidget::close);
  const QRect geometry = request.requestedGeometry();
  popup->resize(geometry.isValid() && !geometry.isEmpty() ? geometry.size() : QSize(520, 640));
  if (geometry.isValid() && !geometry.isEmpty())
    popup->move(geometry.topLeft());
  request.openIn(popup_page);
  popup->show();
  popups_.push_back(popup);
  // Closing deletes the pop-up; the list forgets it then.
  connect(popup, &QObject::destroyed, this, [this] {
    std::erase_if(popups_, [](const QPointer<QWebEngineView>& open) { return open.isNull(); });
  });
}

void QtWebView::on_download(QWebEngineDownloadRequest* download) {
  // The XDG download folder (user-dirs.dirs), else ~/Downloads.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty())
    folder = QDir::homePath() + QStringLiteral("/Downloads");
  const std::optional<std::string> path =
      spec_.handlers.download({download->suggestedFileName().toStdString(), folder.toStdString()});
  if (!path) {
    download->cancel();
    return;
  }
  const QFileInfo target(QString::fromStdString(*path));
  download->setDownloadDirectory(target.absolutePath());
  download->setDownloadFileName(target.fileName());
  download->accept();
}

bool QtWebView::keep_to_engine_schemes(const QUrl& url) {
  static const QStringList kEngineSchemes = {
      QStringLiteral("http"),       QStringLiteral("https"),  QStringLiteral("about"),
      QStringLiteral("data"),       QStringLiteral("blob"),   QStringLiteral("file"),
      QStringLiteral("filesystem"), QStringLiteral("chrome"), QStringLiteral("javascript"),
      QStringLiteral("qrc"),        QLatin1String(kIpcScheme)};
  if (kEngineSchemes.contains(url.scheme()))
    return true;
  // Any other scheme the engine would hand to the desktop's opener: the link policy decides what
  // the default browser gets instead, and the navigation never happens.
  spec_.handlers.navigation(url_text(url));
  return false;
}

void QtWebView::on_permission(const QUrl& origin, QWebEnginePage::Feature feature) {
  auto decide = [this](platform::PermissionKind kind) {
    return spec_.handlers.permission(kind) == platform::PermissionDecision::Allow;
  };
  bool allowed;
  if (std::optional<platform::PermissionKind> kind = permission_kind(feature)) {
    allowed = decide(*kind);
  } else {
    allowed =
        decide(platform::PermissionKind::Microphone) && decide(platform::PermissionKind::Camera);
  }
  page_->setFeaturePermission(
      origin, feature,
      allowed ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
}

std::string QtWebView::channel_script() const {
  // Defines window.ipc before any script of the document: a frozen object whose postMessage
  // hands text to the shell. What it captures here cannot be swapped by the page later. Every
  // document gets the channel, but the shell hears the top-level document only: in a frame
  // postMessage does nothing, as the engine's own message event fires for the top document only.
  return R"JS((function () {
  "use strict";
  var Request = XMLHttpRequest, open = Request.prototype.open, send = Request.prototype.send;
  var encode = encodeURIComponent, replace = String.prototype.replace;
  var endpoint = ")JS" +
         std::string(kIpcScheme) + ":post/" + ipc_secret_ + R"JS(/";
  var loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
  var isTopLevel = window.top === window;
  function postMessage(text) {
    if (!isTopLevel || typeof text !== "string") return;
    var request = new Request();
    open.call(request, "GET", endpoint + encode(replace.call(text, loneSurrogate, "\uFFFD")), true);
    send.call(request);
  }
  Object.defineProperty(window, "ipc", {
    value: Object.freeze({ postMessage: postMessage }),
    writable: false, enumerable: false, configurable: false
  });
})();)JS";
}

}  // namespace shell::qt
