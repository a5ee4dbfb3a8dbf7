#pragma once

// The main view's widget and the input it lets through, as the view's settings say: the browser's
// keys and mouse buttons, zoom by Ctrl and the wheel or by a pinch, and the context menu with or
// without the developer tools' entries.

#include <QWebEngineView>

#include "platform/web_view.h"

namespace shell::qt {

class MainWebEngineView : public QWebEngineView {
 public:
  MainWebEngineView(QWidget* parent, const platform::WebViewSettings& settings);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  platform::WebViewSettings settings_;
};

}  // namespace shell::qt
