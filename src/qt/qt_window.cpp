#include "qt/qt_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace shell::qt {

MainWindowWidget::MainWindowWidget(std::function<void()> on_close_request)
    : on_close_request_(std::move(on_close_request)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void MainWindowWidget::closeEvent(QCloseEvent* event) {
  // The loop's handler decides: hide (with a tray) or end the program.
  event->ignore();
  if (on_close_request_)
    on_close_request_();
}

void QtWindow::show() {
  widget_->show();
}

void QtWindow::hide() {
  widget_->hide();
}

void QtWindow::restore() {
  widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
}

bool QtWindow::is_visible() const {
  return widget_->isVisible();
}

bool QtWindow::is_minimized() const {
  return widget_->isMinimized();
}

bool QtWindow::is_foreground() const {
  return widget_->isActiveWindow();
}

bool QtWindow::bring_to_foreground() {
  // X11 and Wayland activate asynchronously and may refuse silently; the request is all there is.
  widget_->raise();
  widget_->activateWindow();
  return true;
}

}  // namespace shell::qt
