#pragma once

#include <QWidget>

#include <functional>
#include <memory>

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
  explicit QtWindow(std::unique_ptr<MainWindowWidget> widget) : widget_(std::move(widget)) {}

  void show() override;
  void hide() override;
  void restore() override;
  bool is_visible() const override;
  bool is_minimized() const override;
  bool is_foreground() const override;
  bool bring_to_foreground() override;

  // The widget the web view fills.
  MainWindowWidget* widget() const { return widget_.get(); }

 private:
  // A top-level widget without a Qt parent: nothing but this object deletes it.
  std::unique_ptr<MainWindowWidget> widget_;
};

}  // namespace shell::qt
