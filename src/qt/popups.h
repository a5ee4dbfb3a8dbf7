#pragma once

// The in-app pop-up windows: the engine's own windows in the main view's profile, with the page
// that asked for them as their opener, and the list of those open. The shell's scripts are not
// attached to them; the window's rules for top-level navigations, new windows, schemes the engine
// does not load and permissions apply in them too, and, as everywhere in the profile, a page opens
// a window only with the user's action.

#include <QObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <vector>

#include "platform/web_view.h"
#include "qt/console_messages.h"

class QWebEngineNewWindowRequest;

namespace shell::qt {

class PopupWindows : public QObject {
  Q_OBJECT

 public:
  // `handlers` are the main view's; both outlive the pop-ups.
  PopupWindows(QWebEngineProfile* profile, const platform::WebViewHandlers& handlers);
  // Closes every pop-up still open.
  ~PopupWindows() override;

  // A window request of the main view or of a pop-up: the new-window policy decides, and an
  // in-app URL opens in a new pop-up.
  void on_new_window(QWebEngineNewWindowRequest& request);

 private:
  QWebEngineProfile* profile_;
  const platform::WebViewHandlers& handlers_;
  // Each deletes itself when closed, and the list forgets it then.
  std::vector<QPointer<QWebEngineView>> popups_;
};

// The page of a pop-up: its top-level navigations and its frames' navigations to schemes the
// engine does not load itself pass the link policy, its own window requests the new-window policy,
// its permission requests get the window's answers, and its console messages are printed escaped,
// as in the main view.
class PopupPage : public ConsoleEscapingPage {
  Q_OBJECT

 public:
  PopupPage(QWebEngineProfile* profile, PopupWindows* windows,
            const platform::WebViewHandlers& handlers, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;

 private:
  const platform::WebViewHandlers& handlers_;
};

}  // namespace shell::qt
