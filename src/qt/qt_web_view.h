#pragma once

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <memory>
#include <string>
#include <vector>

#include "platform/web_view.h"

class QWebEngineDownloadRequest;
class QWebEngineNewWindowRequest;

namespace shell::qt {

// Registers the custom schemes the view uses; must run before QApplication exists.
void register_web_view_schemes();

class QtWebView;

// The main view's page: every main-frame navigation passes the shell's policy, and documents the
// shell answers itself are loaded from memory under their requested URL.
class MainViewPage : public QWebEnginePage {
  Q_OBJECT

 public:
  MainViewPage(QWebEngineProfile* profile, QtWebView* host);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;

 private:
  QtWebView* host_;
};

// The page of an in-app pop-up window: its navigations to schemes the engine does not load
// itself pass the link policy, and its own window requests the new-window policy, as in the main
// view.
class PopupPage : public QWebEnginePage {
  Q_OBJECT

 public:
  PopupPage(QWebEngineProfile* profile, QtWebView* host, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;

 private:
  QtWebView* host_;
};

// Receives ipc.postMessage texts; the sender's origin comes from the engine (the request's
// initiator), never from the message.
class IpcSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  explicit IpcSchemeHandler(QtWebView* host) : host_(host) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  QtWebView* host_;
};

class QtWebView : public QObject, public platform::WebView {
  Q_OBJECT

 public:
  QtWebView(QWidget* parent, platform::WebViewSpec spec);
  ~QtWebView() override;

  Status navigate(const std::string& url) override;
  Status navigate_to_string(const std::string& html) override;
  Status set_document_request_handler(platform::DocumentRequestHandler handler) override;

 private:
  friend class MainViewPage;
  friend class PopupPage;
  friend class IpcSchemeHandler;

  // The engine reports a document the view loads from memory (an answered document, or a string)
  // as a main-frame data: navigation; this says which one the next such navigation is. Every
  // other navigation is the network's (or a page's own).
  //   None --navigate_to_string--> StringDocument --its data: navigation--> None
  //   None --a request answered from memory--> ServedPage --its data: navigation--> None
  // A load the view starts replaces what it expected before.
  enum class ExpectedLoad { None, ServedPage, StringDocument };

  bool on_main_frame_navigation(const QUrl& url, QWebEnginePage::NavigationType type);
  // Records the load the view starts next; returns its generation.
  int expect(ExpectedLoad load);
  void serve_document(const platform::DocumentResponse& response, const QUrl& url);
  // Writes "page load started" for the load in progress once a document of it begins to load.
  void report_document_start();
  void on_ipc_request(const QUrl& initiator, const QByteArray& request_url);
  void on_new_window(QWebEngineNewWindowRequest& request);
  void on_download(QWebEngineDownloadRequest* download);
  // True for a URL of a scheme the engine loads itself; any other goes to the link policy (which
  // may hand it to the default browser) and is refused.
  bool keep_to_engine_schemes(const QUrl& url);
  void on_permission(const QUrl& origin, QWebEnginePage::Feature feature);
  std::string channel_script() const;
  void remove_engine_made_folders();

  platform::WebViewSpec spec_;
  platform::DocumentRequestHandler document_handler_;
  std::string ipc_secret_;
  // Declared in the order they are built; released in reverse: the page before the profile it
  // lives in, the profile before the scheme handler installed on it.
  std::unique_ptr<IpcSchemeHandler> ipc_handler_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<MainViewPage> page_;
  // A child of the main window, which may delete it first.
  QPointer<QWebEngineView> view_;

  ExpectedLoad expected_ = ExpectedLoad::None;
  // Bumped by every load the view starts; a deferred load of an older one gives up.
  int load_generation_ = 0;
  // The data: URL of the string document, while it may still be the one shown.
  QUrl string_document_url_;
  // A main-frame load has started and no document of it has begun to load yet.
  bool start_unreported_ = false;
  // Folders outside the data folder that the profile's construction made; see the constructor.
  QStringList engine_made_folders_;
  // Pop-up windows opened for in-app window.open calls; each deletes itself when closed.
  std::vector<QPointer<QWebEngineView>> popups_;
};

}  // namespace shell::qt
