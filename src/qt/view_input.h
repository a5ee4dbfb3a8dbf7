#pragma once

// The main view's widget and the input it lets through, as the view's settings say: the browser's
// keys and mouse buttons, zoom by Ctrl and the wheel or by a pinch, and the context menu with or
// without the developer tools' entries. The application-wide filter that shows the view its
// input first is installed once, when the engine is set up.

#include <QObject>
#include <QWebEngineView>

#include <cstdint>

#include "platform/web_view.h"

namespace shell::qt {

class MainWebEngineView;

// Every event of the application passes here first: wheel, gesture and mouse events go to the
// engine's own child widget of the view, and keys the page did not take come back from the engine
// to the view's parent. The main view, while it exists, sees them before they arrive.
class ViewInputFilter : public QObject {
 public:
  // The view registers itself when it is built and leaves when it goes.
  void attach(MainWebEngineView* view) { view_ = view; }
  void detach(MainWebEngineView* view);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MainWebEngineView* view_ = nullptr;
};

class MainWebEngineView : public QWebEngineView {
 public:
  // `input` is the platform's, which outlives every view.
  MainWebEngineView(QWidget* parent, const platform::WebViewSettings& settings,
                    ViewInputFilter& input);
  ~MainWebEngineView() override;

  // An event of the application on its way to `watched`; true when the view consumed it.
  bool filter_input(QObject* watched, QEvent* event);

  // How many times the user has pressed a key, a mouse button or the screen in the view so far.
  // Only the user's own input counts: a page's scripts make none of these events.
  std::uint64_t user_inputs() const { return user_inputs_; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  platform::WebViewSettings settings_;
  ViewInputFilter& input_;
  std::uint64_t user_inputs_ = 0;
};

}  // namespace shell::qt
