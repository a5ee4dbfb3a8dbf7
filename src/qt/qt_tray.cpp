#include "qt/qt_tray.h"

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace shell::qt {

std::unique_ptr<QtTray> QtTray::create(const platform::TraySpec& spec) {
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    return nullptr;
  if (spec.icon_rgba.size() != 32 * 32 * 4)
    return nullptr;

  std::unique_ptr<QtTray> tray(new QtTray());
  tray->menu_ = std::make_unique<QMenu>();
  for (const platform::TrayMenuEntry& entry : spec.menu) {
    if (entry.is_separator) {
      tray->menu_->addSeparator();
      continue;
    }
    QAction* action = tray->menu_->addAction(QString::fromStdString(entry.label));
    QObject::connect(action, &QAction::triggered, tray.get(), [raw = tray.get(), id = entry.id] {
      if (raw->on_menu_)
        raw->on_menu_(id);
    });
  }

  const QImage image(spec.icon_rgba.data(), 32, 32, QImage::Format_RGBA8888);
  const QIcon icon(QPixmap::fromImage(image.copy()));
  if (icon.isNull())
    return nullptr;

  tray->icon_ = std::make_unique<QSystemTrayIcon>(icon);
  tray->icon_->setToolTip(QString::fromStdString(spec.tooltip));
  tray->icon_->setContextMenu(tray->menu_.get());
  QObject::connect(
      tray->icon_.get(), &QSystemTrayIcon::activated, tray.get(),
      [raw = tray.get()](QSystemTrayIcon::ActivationReason reason) { raw->on_activated(reason); });
  tray->icon_->show();
  if (!tray->icon_->isVisible())
    return nullptr;
  return tray;
}

QtTray::~QtTray() {
  if (icon_)
    icon_->hide();
}

void QtTray::set_handlers(std::function<void(const std::string& id)> on_menu,
                          std::function<void(const platform::TrayEvent&)> on_tray) {
  on_menu_ = std::move(on_menu);
  on_tray_ = std::move(on_tray);
}

void QtTray::on_activated(QSystemTrayIcon::ActivationReason reason) {
  platform::TrayEvent event;
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      event = {platform::TrayEvent::Kind::Click, platform::MouseButton::Left,
               platform::ButtonState::Released};
      break;
    case QSystemTrayIcon::MiddleClick:
      event = {platform::TrayEvent::Kind::Click, platform::MouseButton::Middle,
               platform::ButtonState::Released};
      break;
    case QSystemTrayIcon::Context:
      event = {platform::TrayEvent::Kind::Click, platform::MouseButton::Right,
               platform::ButtonState::Released};
      break;
    case QSystemTrayIcon::DoubleClick:
      event = {platform::TrayEvent::Kind::DoubleClick, platform::MouseButton::Left,
               platform::ButtonState::Released};
      break;
    default:
      return;
  }
  if (on_tray_)
    on_tray_(event);
  // The event is handled first; then a left click opens the menu too (the right click's menu is
  // opened by the system tray itself).
  if (reason == QSystemTrayIcon::Trigger)
    menu_->popup(QCursor::pos());
}

}  // namespace shell::qt
