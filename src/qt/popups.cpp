#include "qt/popups.h"

#include <QWebEngineNewWindowRequest>

#include "qt/engine_urls.h"

namespace shell::qt {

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
  popup->setPage(popup_page);
  connect(popup_page, &QWebEnginePage::windowCloseRequested, popup, &QWidget::close);
  const QRect geometry = request.requestedGeometry();
  popup->resize(geometry.isValid() && !geometry.isEmpty() ? geometry.size() : QSize(520, 640));
  if (geometry.isValid() && !geometry.isEmpty())
    popup->move(geometry.topLeft());
  request.openIn(popup_page);
  popup->show();
  popups_.push_back(popup);
  connect(popup, &QObject::destroyed, this, [this] {
    std::erase_if(popups_, [](const QPointer<QWebEngineView>& open) { return open.isNull(); });
  });
}

PopupPage::PopupPage(QWebEngineProfile* profile, PopupWindows* windows,
                     const platform::WebViewHandlers& handlers, QObject* parent)
    : ConsoleEscapingPage(profile, parent), handlers_(handlers) {
  connect(this, &QWebEnginePage::newWindowRequested, windows,
          [windows](QWebEngineNewWindowRequest& request) { windows->on_new_window(request); });
}

bool PopupPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                        bool is_main_frame) {
  // A pop-up goes where its page leads it (a sign-in takes it through other sites), but a page a
  // document made (blob:, filesystem:) it shows only when the policy takes it, as the window does.
  if (is_main_frame &&
      (url.scheme() == QLatin1String("blob") || url.scheme() == QLatin1String("filesystem"))) {
    return handlers_.navigation(url_text(url));
  }
  return keep_to_engine_schemes(url, handlers_.navigation);
}

}  // namespace shell::qt
