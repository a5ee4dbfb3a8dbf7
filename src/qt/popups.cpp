#include "qt/popups.h"

#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

#include "qt/engine_urls.h"
#include "qt/permissions.h"

namespace shell::qt {
namespace {

// Gives `page` the engine contents the request made for the new window, with their web
// preferences. Qt 6.4 hands such contents over without them, and the engine reads them (through a
// null pointer) when a document that no navigation brought first paints: one its opener wrote into
// at once, say. A page's settings push preferences into the contents it holds, but only those the
// engine has already computed for that page; it computes them when the page makes contents of its
// own. So the page makes its own first (running an empty script makes them and loads nothing), then
// takes the new contents, and a change of its settings pushes the preferences into them when the
// event loop next turns.
void adopt_new_window(QWebEnginePage& page, QWebEngineNewWindowRequest& request) {
  page.runJavaScript(QString());
  request.openIn(&page);
  page.settings()->resetAttribute(QWebEngineSettings::JavascriptEnabled);
}

}  // namespace

PopupWindows::PopupWindows(QWebEngineProfile* profile, const platform::WebViewHandlers& handlers)
    : profile_(profile), handlers_(handlers) {}

PopupWindows::~PopupWindows() {
  for (const QPointer<QWebEngineView>& popup : popups_)
    delete popup.data();
}

void PopupWindows::on_new_window(QWebEngineNewWindowRequest& request) {
  const std::string url = url_text(request.requestedUrl());
  if (!handlers_.new_window(url))
    return;  // no window

  auto* popup = new QWebEngineView();
  popup->setAttribute(Qt::WA_DeleteOnClose);
  auto* popup_page = new PopupPage(profile_, this, handlers_, popup);
  adopt_new_window(*popup_page, request);
  popup->setPage(popup_page);
  connect(popup_page, &QWebEnginePage::windowCloseRequested, popup, &QWidget::close);
  const QRect geometry = request.requestedGeometry();
  popup->resize(geometry.isValid() && !geometry.isEmpty() ? geometry.size() : QSize(520, 640));
  if (geometry.isValid() && !geometry.isEmpty())
    popup->move(geometry.topLeft());
  // Shown, and so first painted, only after the settings have pushed the preferences (the timer
  // that pushes them was started first, and timers of one interval fire in the order started).
  QTimer::singleShot(0, popup, &QWidget::show);
  popups_.push_back(popup);
  connect(popup, &QObject::destroyed, this, [this] {
    std::erase_if(popups_, [](const QPointer<QWebEngineView>& open) { return open.isNull(); });
  });
}

PopupPage::PopupPage(QWebEngineProfile* profile, PopupWindows* windows,
                     const platform::WebViewHandlers& handlers, QObject* parent)
    : ConsoleEscapingPage(profile, parent), handlers_(handlers) {
  apply_permission_policy(*this, handlers_.permission);
  connect(this, &QWebEnginePage::newWindowRequested, windows,
          [windows](QWebEngineNewWindowRequest& request) { windows->on_new_window(request); });
}

bool PopupPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                        bool is_main_frame) {
  // A pop-up's own document follows the window's link policy: in-app addresses and the sign-in
  // hosts stay (a sign-in goes from the server through them and back), anything else goes to the
  // default browser and the pop-up never shows it. Frames load as they ask, within the engine's
  // schemes.
  if (is_main_frame)
    return handlers_.navigation(url_text(url));
  return on_frame_navigation(url, handlers_.navigation);
}

}  // namespace shell::qt
