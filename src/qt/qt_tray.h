#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

#include "platform/tray.h"

namespace shell::qt {

class QtTray : public QObject, public platform::Tray {
  Q_OBJECT

 public:
  // nullptr when there is no notification area or the icon cannot be shown.
  static std::unique_ptr<QtTray> create(const platform::TraySpec& spec);
  ~QtTray() override;

  void set_handlers(std::function<void(const std::string& id)> on_menu,
                    std::function<void(const platform::TrayEvent&)> on_tray) override;

 private:
  QtTray() = default;
  void on_activated(QSystemTrayIcon::ActivationReason reason);

  // The icon shows the menu, so it is declared after it and goes first.
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::function<void(const std::string& id)> on_menu_;
  std::function<void(const platform::TrayEvent&)> on_tray_;
};

}  // namespace shell::qt
