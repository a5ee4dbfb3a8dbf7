#pragma once

// The main view: its page, its profile and the navigation state (which load the view expects,
// the string document it shows, the page-load reports). The roles around it live beside it: the
// widget's input (view_input), permissions, the ipc channel, pop-ups, downloads and the folders
// the engine makes for the profile at Qt's default places (engine_made_folders).

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "platform/web_view.h"
#include "qt/console_messages.h"
#include "qt/engine_made_folders.h"
#include "qt/ipc_channel.h"
#include "qt/popups.h"
#include "qt/view_input.h"

namespace shell::qt {

class QtWebView;

// The main view's page: every main-frame navigation passes the shell's policy, documents the
// shell answers itself are loaded from memory under their requested URL, and console messages
// are printed with their control characters escaped.
class MainViewPage : public ConsoleEscapingPage {
  Q_OBJECT

 public:
  MainViewPage(QWebEngineProfile* profile, QtWebView* host);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;

 private:
  QtWebView* host_;
};

class QtWebView : public QObject, public platform::WebView {
  Q_OBJECT

 public:
  // `input` is the platform's application-wide input filter, which the view's widget joins.
  QtWebView(QWidget* parent, ViewInputFilter& input, platform::WebViewSpec spec);
  ~QtWebView() override;

  Status navigate(const std::string& url) override;
  Status navigate_to_string(const std::string& html) override;
  Status set_document_request_handler(platform::DocumentRequestHandler handler) override;

 private:
  friend class MainViewPage;

  // The engine reports a document the view loads from memory (an answered document, or a string)
  // as a main-frame data: navigation; this says which one the next such navigation is. Every
  // other navigation is the network's (or a page's own).
  //   None --navigate_to_string--> StringDocument --its data: navigation--> None
  //   None --a request answered from memory--> ServedPage --its data: navigation--> None
  //   None --a redirect answered from memory--> RedirectToServedPage --the redirected load
  //        ends--> ServedPage
  // A redirect comes inside a load already under way; that load ends when the redirect is
  // cancelled and the answered document loads in its place: one document, reported once, by the
  // answered document's own load. A load the view starts replaces what it expected before.
  enum class ExpectedLoad { None, RedirectToServedPage, ServedPage, StringDocument };

  bool on_main_frame_navigation(const QUrl& url, QWebEnginePage::NavigationType type);
  // Records the load the view starts next; returns its generation.
  int expect(ExpectedLoad load);
  // Loads `response` in place of the navigation to `url` the view has just cancelled;
  // `redirected` when that navigation was a redirect of a load under way.
  void serve_document(const platform::DocumentResponse& response, const QUrl& url, bool redirected);
  // Notes the address a navigation of the main view's page goes to, each redirect's included:
  // the engine says which frame navigates, but not which frame a download comes from, and a
  // download that a navigation brings has that navigation's address. The last address wins: a
  // top-level navigation to an address a frame went to as well makes it the top-level's.
  void note_navigation(const QUrl& url, bool is_main_frame);
  // True, once, when a frame's navigation was the last to go to `url`.
  bool take_frame_navigation(const std::string& url);
  // Writes "page load started" for the load in progress once a document of it begins to load.
  void report_document_start();
  // Notes which document the page's address now names; a local document that the view did not
  // load itself is reported to the shell once its load has ended, and what the shell answers
  // replaces it.
  void on_document_shown();
  // A message of the ipc channel, handed on with what the engine and the view know of its sender.
  void on_script_message(const QUrl& initiator, const QUrl& top_level_url, const std::string& text);

  platform::WebViewSpec spec_;
  platform::DocumentRequestHandler document_handler_;
  // Noted before the profile exists, which makes them.
  EngineMadeFolders engine_made_folders_;
  // Declared in the order they are built; released in reverse: the pop-ups before the page, the
  // page before the profile they live in, the profile and the page before the channel, whose
  // scheme handler and interceptor are installed on them.
  std::unique_ptr<IpcChannel> ipc_channel_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<MainViewPage> page_;
  std::unique_ptr<PopupWindows> popups_;
  // A child of the main window, which may delete it first.
  QPointer<MainWebEngineView> view_;

  ExpectedLoad expected_ = ExpectedLoad::None;
  // Bumped by every load the view starts; a deferred load of an older one gives up.
  int load_generation_ = 0;
  // The data: URL of the string document, while it may still be the one shown.
  QUrl string_document_url_;
  // A main-frame load has started and no document of it has begun to load yet.
  bool start_unreported_ = false;
  // The latest addresses frames of the main view navigated to (a download follows its navigation
  // at once; a few are kept for frames that navigate at the same time).
  static constexpr std::size_t kFrameNavigationsKept = 32;
  std::deque<std::string> frame_navigations_;
  // The view loaded a local document itself (the start page) and has shown no other since.
  bool own_local_document_ = false;
  // A local document that a page made is about to be replaced.
  bool replacing_page_made_document_ = false;
};

}  // namespace shell::qt
