#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "platform/window.h"

namespace shell::qt {

// The top-level widget: a close request is handed on instead of closing.
class MainWindowWidget : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindowWidget(std::function<void()> on_close_request);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void()> on_close_request_;
};

class QtWindow : public platform::Window {
 public:
  explicit QtWindow(MainWindowWidget* widget) : widget_(widget) {}
  ~QtWindow() override;

  void show() override;
  void hide() override;
  void restore() override;
  bool is_visible() const override;
  bool is_minimized() const override;
  bool is_foreground() const override;
  bool bring_to_foreground() override;

  // The widget the web view fills; null after it was destroyed.
  MainWindowWidget* widget() const { return widget_; }

 private:
  QPointer<MainWindowWidget> widget_;
};

}  // namespace shell::qt
