#include "qt/qt_web_view.h"

#include <QLayout>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <utility>
#include <vector>

#include "core/engine_url_text.h"
#include "qt/downloads.h"
#include "qt/engine_urls.h"
#include "qt/permissions.h"

namespace shell::qt {
namespace {

constexpr char kProfileName[] = "main-view";

// The engine loads such a document itself, without a main-frame navigation request to the page.
bool is_about_url(const QUrl& url) {
  return url.scheme() == QLatin1String("about");
}

}  // namespace

MainViewPage::MainViewPage(QWebEngineProfile* profile, QtWebView* host)
    : ConsoleEscapingPage(profile), host_(host) {}

bool MainViewPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                           bool is_main_frame) {
  // The policy watches top-level documents; frames load as they ask, within the engine's schemes.
  host_->note_navigation(url, is_main_frame);
  if (!is_main_frame)
    return on_frame_navigation(url, host_->spec_.handlers.navigation);
  return host_->on_main_frame_navigation(url, type);
}

QtWebView::QtWebView(QWidget* parent, ViewInputFilter& input, platform::WebViewSpec spec)
    : spec_(std::move(spec)), engine_made_folders_(EngineMadeFolders::for_profile(kProfileName)) {
  const QString profile_folder = QString::fromStdString(spec_.profile_folder);
  profile_ = std::make_unique<QWebEngineProfile>(QString::fromLatin1(kProfileName));
  profile_->setPersistentStoragePath(profile_folder);
  profile_->setCachePath(profile_folder + QStringLiteral("/cache"));
  engine_made_folders_.remove();
  profile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  // Pop-ups only with the user's action, one per click or key, as a browser's pop-up blocker
  // lets them through: a window.open that no action started gets no window, and the engine asks
  // nothing of the shell for it. Every page of the profile takes this, the pop-ups' own included.
  profile_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  if (!spec_.language.empty()) {
    profile_->setHttpAcceptLanguage(QString::fromStdString(spec_.language));
  }
  // Downloads of the view and its pop-ups: the shell's policy says where each one goes; the
  // engine would cancel them all unasked.
  connect(profile_.get(), &QWebEngineProfile::downloadRequested, this,
          [this](QWebEngineDownloadRequest* download) {
            platform::DownloadRequest known;
            known.from_main_view = download->page() == page_.get();
            known.from_frame_navigation =
                known.from_main_view && take_frame_navigation(url_text(download->url()));
            known.user_inputs = view_ ? view_->user_inputs() : 0;
            handle_download(*download, std::move(known), spec_.handlers.download);
          });
  ipc_channel_ = std::make_unique<IpcChannel>(
      [this](const QUrl& initiator, const QUrl& top_level_url, const std::string& text) {
        on_script_message(initiator, top_level_url, text);
      });
  profile_->installUrlSchemeHandler(kIpcScheme, &ipc_channel_->replies());

  page_ = std::make_unique<MainViewPage>(profile_.get(), this);
  page_->setUrlRequestInterceptor(ipc_channel_.get());
  page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled,
                                  spec_.settings.scripts_enabled);
  apply_permission_policy(*page_, spec_.handlers.permission);
  const auto& rgba = spec_.background_rgba;
  page_->setBackgroundColor(QColor(rgba[0], rgba[1], rgba[2], rgba[3]));

  // The channel first: the top-level document's, with the secret, runs in the main frame only.
  struct Script {
    std::string source;
    bool runs_on_frames;
  };
  std::vector<Script> scripts = {{ipc_channel_->top_level_script(), false},
                                 {IpcChannel::frame_script(), true}};
  for (const std::string& source : spec_.scripts)
    scripts.push_back({source, true});
  for (size_t i = 0; i < scripts.size(); ++i) {
    QWebEngineScript script;
    script.setName(QStringLiteral("shell-script-%1").arg(i));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(scripts[i].runs_on_frames);
    script.setSourceCode(QString::fromStdString(scripts[i].source));
    page_->scripts().insert(script);
  }

  // "finished" when a main-frame load ends in any way, under the page's address then. The engine
  // reports a load as started before it knows whether a document comes of it: loads the policy
  // cancels, that a redirect takes away or that bring no content start too. So "started" waits
  // for the first sign of a new document: the page's address changing, or the load ending with a
  // document (loaded, or an error page); a load stopped before that leaves no "started" line.
  connect(page_.get(), &QWebEnginePage::loadingChanged, this,
          [this](const QWebEngineLoadingInfo& info) {
            if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus &&
                expected_ == ExpectedLoad::RedirectToServedPage) {
              // The load redirected to the answered document, which reports it instead.
              expected_ = ExpectedLoad::ServedPage;
              return;
            }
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
            on_document_shown();
            spec_.handlers.page_load(platform::PageLoadPhase::Finished, url_text(page_->url()));
          });
  connect(page_.get(), &QWebEnginePage::urlChanged, this, [this] {
    report_document_start();
    on_document_shown();
  });
  connect(
      page_.get(), &QWebEnginePage::loadFinished, this, [this] { engine_made_folders_.remove(); },
      Qt::SingleShotConnection);

  popups_ = std::make_unique<PopupWindows>(profile_.get(), spec_.handlers);
  connect(page_.get(), &QWebEnginePage::newWindowRequested, popups_.get(),
          [this](QWebEngineNewWindowRequest& request) { popups_->on_new_window(request); });

  // A child of the main window, so the window may take it along when it goes first.
  view_ = new MainWebEngineView(parent, spec_.settings, input);
  view_->setPage(page_.get());
  if (parent && parent->layout())
    parent->layout()->addWidget(view_);
  view_->show();
  const QUrl start_url(QString::fromStdString(spec_.start_url));
  own_local_document_ = is_about_url(start_url);
  page_->setUrl(start_url);
}

QtWebView::~QtWebView() {
  // Pop-ups and the view show pages of the profile: they go before the page and the profile,
  // which the members then release in their declared order.
  popups_.reset();
  delete view_.data();
  profile_->removeAllUrlSchemeHandlers();
  page_.reset();
  profile_.reset();
  engine_made_folders_.remove();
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
  if (is_about_url(target))
    own_local_document_ = true;
  page_->load(target);
  return Status::ok();
}

Status QtWebView::navigate_to_string(const std::string& html) {
  expect(ExpectedLoad::StringDocument);
  page_->setHtml(QString::fromStdString(html));
  return Status::ok();
}

void QtWebView::note_navigation(const QUrl& url, bool is_main_frame) {
  const std::string text = url_text(url);
  std::erase(frame_navigations_, text);
  if (is_main_frame)
    return;
  frame_navigations_.push_back(text);
  if (frame_navigations_.size() > kFrameNavigationsKept)
    frame_navigations_.pop_front();
}

bool QtWebView::take_frame_navigation(const std::string& url) {
  return std::erase(frame_navigations_, url) > 0;
}

void QtWebView::report_document_start() {
  if (std::exchange(start_unreported_, false))
    spec_.handlers.page_load(platform::PageLoadPhase::Started, url_text(page_->url()));
}

void QtWebView::on_document_shown() {
  const QUrl url = page_->url();
  if (url.isEmpty())
    return;
  if (!is_about_url(url)) {
    own_local_document_ = false;
    return;
  }
  if (own_local_document_ || replacing_page_made_document_ || !spec_.handlers.page_made_document)
    return;
  // Replaced after the signal has unwound and the document's load has ended (a load of its own
  // under way would take the replacement in, and the two would be reported as one; its end comes
  // back here), unless the view started a load meanwhile or the page has moved on.
  replacing_page_made_document_ = true;
  QTimer::singleShot(0, page_.get(), [this, generation = load_generation_] {
    replacing_page_made_document_ = false;
    const QUrl shown = page_->url();
    if (generation != load_generation_ || !is_about_url(shown) || own_local_document_ ||
        page_->isLoading()) {
      return;
    }
    if (std::optional<std::string> replacement =
            spec_.handlers.page_made_document(url_text(shown))) {
      (void)navigate(*replacement);
    }
  });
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
    if (expected == ExpectedLoad::ServedPage || expected == ExpectedLoad::RedirectToServedPage)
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
      serve_document(*response, target, type == QWebEnginePage::NavigationTypeRedirect);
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

void QtWebView::serve_document(const platform::DocumentResponse& response, const QUrl& url,
                               bool redirected) {
  // Loaded after the cancelled navigation has unwound, unless another load started meanwhile;
  // the page keeps `url` as its address and origin, so its own requests are same-origin with the
  // server. A redirected load brings no document of its own: its address changing to `url` is
  // no start.
  if (redirected)
    start_unreported_ = false;
  const int generation =
      expect(redirected ? ExpectedLoad::RedirectToServedPage : ExpectedLoad::ServedPage);
  QTimer::singleShot(0, page_.get(), [this, generation, body = response.body, url] {
    if (generation != load_generation_)
      return;
    page_->setContent(QByteArray(body->data(), static_cast<qsizetype>(body->size())),
                      QStringLiteral("text/html;charset=utf-8"), url);
  });
}

void QtWebView::on_script_message(const QUrl& initiator, const QUrl& top_level_url,
                                  const std::string& text) {
  platform::ScriptMessageSender sender;
  sender.origin = initiator.isEmpty() ? std::string() : url_text(initiator);
  sender.top_level_url = url_text(top_level_url);
  // A document loaded from a string has no address of its own: the engine reports it as the top
  // of its window's requests as about:blank. That it is still the string document the view
  // loaded, the view knows.
  sender.top_level_is_shown_string_document =
      top_level_url == QUrl(QStringLiteral("about:blank")) && !string_document_url_.isEmpty() &&
      page_->url() == string_document_url_;
  spec_.handlers.script_message(sender, text);
}

}  // namespace shell::qt
