#pragma once

#include <QApplication>

#include <memory>

#include "platform/platform.h"

namespace shell::qt {

// The platform on Qt Widgets and Qt WebEngine. Construct it first thing in main: the custom
// schemes must be registered before the application object exists.
class QtPlatform : public platform::Platform {
 public:
  explicit QtPlatform(const char* program_name);
  ~QtPlatform() override;

  const Environment& environment() const override { return environment_; }
  void show_message(const std::string& title, const std::string& text, bool is_error) override;
  std::unique_ptr<platform::EventLoop> create_event_loop() override;
  Result<std::unique_ptr<platform::Window>> create_window(const platform::WindowSpec& spec,
                                                          platform::EventLoop& loop) override;
  Result<std::unique_ptr<platform::WebView>> create_web_view(platform::Window& window,
                                                             platform::WebViewSpec spec) override;
  std::unique_ptr<platform::Tray> create_tray(const platform::TraySpec& spec) override;
  platform::BrowserLauncher browser_launcher() override;

 private:
  QApplication& application();

  Environment environment_;
  // Qt keeps references to these for the application's lifetime.
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> application_;
};

}  // namespace shell::qt
