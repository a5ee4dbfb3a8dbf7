#include "qt/view_input.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <optional>

namespace shell::qt {
namespace {

// The browser action a key press stands for, when the browser's keys are on.
std::optional<QWebEnginePage::WebAction> browser_key_action(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers =
      event.modifiers() &
      (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const int key = event.key();
  if ((key == Qt::Key_F5 && modifiers == Qt::NoModifier) ||
      (key == Qt::Key_R && modifiers == Qt::ControlModifier)) {
    return QWebEnginePage::Reload;
  }
  if ((key == Qt::Key_F5 && modifiers == Qt::ShiftModifier) ||
      (key == Qt::Key_R && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) {
    return QWebEnginePage::ReloadAndBypassCache;
  }
  if (key == Qt::Key_Left && modifiers == Qt::AltModifier)
    return QWebEnginePage::Back;
  if (key == Qt::Key_Right && modifiers == Qt::AltModifier)
    return QWebEnginePage::Forward;
  return std::nullopt;
}

}  // namespace

void ViewInputFilter::detach(MainWebEngineView* view) {
  if (view_ == view)
    view_ = nullptr;
}

bool ViewInputFilter::eventFilter(QObject* watched, QEvent* event) {
  if (view_ != nullptr && view_->filter_input(watched, event))
    return true;
  return QObject::eventFilter(watched, event);
}

MainWebEngineView::MainWebEngineView(QWidget* parent, const platform::WebViewSettings& settings,
                                     ViewInputFilter& input)
    : QWebEngineView(parent), settings_(settings), input_(input) {
  input_.attach(this);
}

MainWebEngineView::~MainWebEngineView() {
  input_.detach(this);
}

bool MainWebEngineView::filter_input(QObject* watched, QEvent* event) {
  // Keys the page did not take come back from the engine to the view's parent.
  if (event->type() == QEvent::KeyPress && watched == parentWidget() &&
      settings_.accelerator_keys) {
    if (std::optional<QWebEnginePage::WebAction> action =
            browser_key_action(*static_cast<QKeyEvent*>(event))) {
      page()->triggerAction(*action);
      return true;
    }
  }
  if (!watched->isWidgetType() || !isAncestorOf(static_cast<QWidget*>(watched)))
    return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
      ++user_inputs_;
      break;
    default:
      break;
  }
  switch (event->type()) {
    case QEvent::Wheel:
      if (!settings_.zoom_control &&
          (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier)) {
        return true;
      }
      break;
    case QEvent::NativeGesture:
      if (!settings_.pinch_zoom)
        return true;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      if (settings_.accelerator_keys) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton) {
          if (event->type() == QEvent::MouseButtonRelease) {
            page()->triggerAction(button == Qt::BackButton ? QWebEnginePage::Back
                                                           : QWebEnginePage::Forward);
          }
          return true;
        }
      }
      break;
    default:
      break;
  }
  return false;
}

void MainWebEngineView::contextMenuEvent(QContextMenuEvent* event) {
  if (!settings_.default_context_menus)
    return;
  QMenu* menu = createStandardContextMenu();
  if (!settings_.dev_tools) {
    menu->removeAction(page()->action(QWebEnginePage::InspectElement));
    menu->removeAction(page()->action(QWebEnginePage::ViewSource));
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace shell::qt
