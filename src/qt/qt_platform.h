#pragma once

#include <QApplication>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "qt/view_input.h"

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
  Status configure_engine(const std::string& browser_args) override;
  Result<std::unique_ptr<platform::WebView>> create_web_view(platform::Window& window,
                                                             platform::WebViewSpec spec) override;
  std::unique_ptr<platform::Tray> create_tray(const platform::TraySpec& spec) override;
  platform::BrowserLauncher browser_launcher() override;

 private:
  QApplication& application();

  // Hands the browser engine its arguments through the application's command line, where it
  // reads them when the view's profile is made. Only the engine sees them: unlike the engine's
  // environment variable, nothing the program starts inherits a command line.
  Status hand_engine_arguments(const std::string& browser_args);

  // Chooses how the view draws, before the first view exists: in software when OpenGL is a
  // rasteriser that runs on the processor, else through OpenGL.
  void choose_rendering();

  Environment environment_;
  // No logging rules set: the engine's chatter is kept off the terminal.
  bool quiet_ = true;
  // The arguments Qt is given. Qt keeps the count and the array's address for the application's
  // lifetime and reads them anew when asked for the arguments, so the engine's arguments are
  // appended in place once they are known, and the array can never move. It is allocated once
  // with room for more arguments than an environment variable can carry (the system caps one at
  // 128 KiB, so at most 64 Ki arguments); an allocation that large is mapped by the system, which
  // provides its pages only as they are written.
  static constexpr std::size_t kArgumentRoom = std::size_t{1} << 17;
  int argc_ = 0;
  std::unique_ptr<char*[]> argv_;
  std::deque<std::string> argument_texts_;  // what argv_ points to; a deque never moves them
  std::unique_ptr<QApplication> application_;
  // Made by configure_engine; goes before the application it is installed on.
  std::unique_ptr<ViewInputFilter> input_filter_;
};

}  // namespace shell::qt
