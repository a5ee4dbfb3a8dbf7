#pragma once

// Fakes of every platform interface, for tests of the shell's logic, start-up and loop.
//
// Each fake object shares a record with FakePlatform, so a test can script results before the
// object exists and read what happened after it was destroyed: the records outlive the objects.

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/app_event.h"
#include "core/environment.h"
#include "core/result.h"
#include "platform/browser_launcher.h"
#include "platform/event_loop.h"
#include "platform/platform.h"
#include "platform/tray.h"
#include "platform/web_view.h"
#include "platform/window.h"
#include "scratch_folder.h"

namespace shell::fakes {

// --- Event loop and proxy ------------------------------------------------------------------------

struct EventLoopRecord {
  // Every event that a proxy delivered, in the order sent.
  std::vector<AppEvent> sent;
  // Sends refused because the loop had ended.
  int dropped = 0;
  // Events waiting for the loop's handler: delivered AppEvents and whatever a test queues.
  std::deque<platform::LoopEvent> queue;
  // Once set, every send fails (the loop is gone). run() sets it when the handler asks to exit.
  bool ended = false;
  int proxies_made = 0;  // create_proxy() and clone() together
  bool ran = false;
  std::optional<int> exit_code;
  platform::LoopHandler handler;

  // Runs the installed handler on one event, as the loop would; returns the control flow it set.
  platform::ControlFlow dispatch(const platform::LoopEvent& event) {
    platform::ControlFlow flow;
    handler(event, flow);
    return flow;
  }
};

class FakeEventLoopProxy : public platform::EventLoopProxy {
 public:
  explicit FakeEventLoopProxy(std::shared_ptr<EventLoopRecord> record)
      : record_(std::move(record)) {
    ++record_->proxies_made;
  }

  bool send(AppEvent event) override {
    if (record_->ended) {
      ++record_->dropped;
      return false;
    }
    record_->sent.push_back(event);
    record_->queue.push_back(std::move(event));
    return true;
  }

  std::unique_ptr<platform::EventLoopProxy> clone() const override {
    return std::make_unique<FakeEventLoopProxy>(record_);
  }

 private:
  std::shared_ptr<EventLoopRecord> record_;
};

// A loop that hands every queued event (including those sent while it runs) to the handler in
// order. Unlike the real loop it returns when the queue runs dry: then it returns kIdleExit and
// the loop stays open (sends still succeed), so a test can queue more and run again.
class FakeEventLoop : public platform::EventLoop {
 public:
  static constexpr int kIdleExit = -1;

  explicit FakeEventLoop(std::shared_ptr<EventLoopRecord> record) : record_(std::move(record)) {}

  std::unique_ptr<platform::EventLoopProxy> create_proxy() override {
    return std::make_unique<FakeEventLoopProxy>(record_);
  }

  int run(platform::LoopHandler handler) override {
    record_->ran = true;
    record_->handler = std::move(handler);
    while (!record_->queue.empty()) {
      platform::LoopEvent event = std::move(record_->queue.front());
      record_->queue.pop_front();
      platform::ControlFlow flow = record_->dispatch(event);
      if (flow.is_exit()) {
        record_->ended = true;
        record_->exit_code = flow.exit_code();
        return flow.exit_code();
      }
    }
    return kIdleExit;
  }

 private:
  std::shared_ptr<EventLoopRecord> record_;
};

// --- Window --------------------------------------------------------------------------------------

struct WindowRecord {
  std::optional<platform::WindowSpec> spec;
  // "show", "hide", "restore", "bring_to_foreground", in call order.
  std::vector<std::string> calls;
  bool visible = true;
  bool minimized = false;
  bool foreground = true;
  // Answers of bring_to_foreground, used up front to back; true once they run out.
  std::deque<bool> foreground_answers;
  bool destroyed = false;
};

class FakeWindow : public platform::Window {
 public:
  explicit FakeWindow(std::shared_ptr<WindowRecord> record) : record_(std::move(record)) {}
  ~FakeWindow() override { record_->destroyed = true; }

  void show() override {
    record_->calls.push_back("show");
    record_->visible = true;
  }
  void hide() override {
    record_->calls.push_back("hide");
    record_->visible = false;
    record_->foreground = false;
  }
  void restore() override {
    record_->calls.push_back("restore");
    record_->minimized = false;
  }
  bool is_visible() const override { return record_->visible; }
  bool is_minimized() const override { return record_->minimized; }
  bool is_foreground() const override { return record_->foreground; }
  bool bring_to_foreground() override {
    record_->calls.push_back("bring_to_foreground");
    bool granted = true;
    if (!record_->foreground_answers.empty()) {
      granted = record_->foreground_answers.front();
      record_->foreground_answers.pop_front();
    }
    if (granted)
      record_->foreground = true;
    return granted;
  }

 private:
  std::shared_ptr<WindowRecord> record_;
};

// --- Web view ------------------------------------------------------------------------------------

struct WebViewRecord {
  // The spec the view was built with, handlers included, so a test can fire them.
  std::optional<platform::WebViewSpec> spec;
  // Every call, refused ones included.
  std::vector<std::string> navigations;
  std::vector<std::string> string_loads;
  int handler_installs = 0;
  // Set to make the matching call fail with this text.
  std::optional<std::string> navigate_error;
  std::optional<std::string> navigate_to_string_error;
  std::optional<std::string> document_handler_error;
  // The installed handler (kept even when installing was scripted to fail).
  platform::DocumentRequestHandler document_handler;
  bool destroyed = false;

  // Asks the installed document handler, as the engine does for a top-level document request.
  std::optional<platform::DocumentResponse> request_document(const std::string& uri) const {
    if (!document_handler)
      return std::nullopt;
    return document_handler(uri);
  }
};

class FakeWebView : public platform::WebView {
 public:
  explicit FakeWebView(std::shared_ptr<WebViewRecord> record) : record_(std::move(record)) {}
  ~FakeWebView() override { record_->destroyed = true; }

  Status navigate(const std::string& url) override {
    record_->navigations.push_back(url);
    return record_->navigate_error ? Status::fail(*record_->navigate_error) : Status::ok();
  }
  Status navigate_to_string(const std::string& html) override {
    record_->string_loads.push_back(html);
    return record_->navigate_to_string_error ? Status::fail(*record_->navigate_to_string_error)
                                             : Status::ok();
  }
  Status set_document_request_handler(platform::DocumentRequestHandler handler) override {
    ++record_->handler_installs;
    record_->document_handler = std::move(handler);
    return record_->document_handler_error ? Status::fail(*record_->document_handler_error)
                                           : Status::ok();
  }

 private:
  std::shared_ptr<WebViewRecord> record_;
};

// --- Tray ----------------------------------------------------------------------------------------

struct TrayRecord {
  std::optional<platform::TraySpec> spec;
  int handler_installs = 0;
  std::function<void(const std::string&)> on_menu;
  std::function<void(const platform::TrayEvent&)> on_tray;
  bool destroyed = false;

  // The user chooses a menu item.
  void choose(const std::string& id) const {
    if (on_menu)
      on_menu(id);
  }
  // The icon reports a mouse event.
  void report(const platform::TrayEvent& event) const {
    if (on_tray)
      on_tray(event);
  }
};

class FakeTray : public platform::Tray {
 public:
  explicit FakeTray(std::shared_ptr<TrayRecord> record) : record_(std::move(record)) {}
  ~FakeTray() override { record_->destroyed = true; }

  void set_handlers(std::function<void(const std::string&)> on_menu,
                    std::function<void(const platform::TrayEvent&)> on_tray) override {
    ++record_->handler_installs;
    record_->on_menu = std::move(on_menu);
    record_->on_tray = std::move(on_tray);
  }

 private:
  std::shared_ptr<TrayRecord> record_;
};

// --- Browser launcher ----------------------------------------------------------------------------

struct LauncherRecord {
  std::vector<std::string> opened;   // every URL asked for, failed launches included
  std::optional<std::string> error;  // set to make every launch fail with this text
};

inline platform::BrowserLauncher make_launcher(std::shared_ptr<LauncherRecord> record) {
  return [record](const std::string& url) {
    record->opened.push_back(url);
    return record->error ? Status::fail(*record->error) : Status::ok();
  };
}

// --- Platform ------------------------------------------------------------------------------------

struct ShownMessage {
  std::string title;
  std::string text;
  bool is_error = false;
};

class FakePlatform : public platform::Platform {
 public:
  FakePlatform() {
    environment_.get = [this](const std::string& name) -> std::optional<std::string> {
      auto it = env_vars.find(name);
      if (it == env_vars.end())
        return std::nullopt;
      return it->second;
    };
  }
  // The records hold handlers that hold proxies that hold the records: break those cycles.
  ~FakePlatform() override {
    loop->handler = nullptr;
    loop->queue.clear();
    web_view->spec.reset();
    web_view->document_handler = nullptr;
    tray->on_menu = nullptr;
    tray->on_tray = nullptr;
  }
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // Scriptable inputs.
  std::map<std::string, std::string> env_vars;
  std::optional<std::string> executable_path;
  std::optional<std::string> window_error;    // create_window fails with this text
  std::optional<std::string> engine_error;    // configure_engine fails with this text
  std::optional<std::string> web_view_error;  // create_web_view fails with this text
  bool tray_unavailable = false;              // create_tray returns nullptr

  // What happened. The records exist from the start, so they can be scripted up front.
  std::vector<std::string> calls;  // names of the Platform methods, in call order
  std::vector<ShownMessage> messages;
  std::shared_ptr<EventLoopRecord> loop = std::make_shared<EventLoopRecord>();
  std::shared_ptr<WindowRecord> window = std::make_shared<WindowRecord>();
  std::shared_ptr<WebViewRecord> web_view = std::make_shared<WebViewRecord>();
  std::shared_ptr<TrayRecord> tray = std::make_shared<TrayRecord>();
  std::shared_ptr<LauncherRecord> launcher = std::make_shared<LauncherRecord>();
  // The browser arguments the engine was set up with (also when that was scripted to fail).
  std::optional<std::string> engine_args;
  // The spec of a refused tray is still recorded here.
  std::optional<platform::TraySpec> last_tray_spec;

  const Environment& environment() const override {
    environment_.executable_path = executable_path;
    return environment_;
  }

  void show_message(const std::string& title, const std::string& text, bool is_error) override {
    calls.push_back("show_message");
    messages.push_back({title, text, is_error});
  }

  std::unique_ptr<platform::EventLoop> create_event_loop() override {
    calls.push_back("create_event_loop");
    return std::make_unique<FakeEventLoop>(loop);
  }

  Result<std::unique_ptr<platform::Window>> create_window(const platform::WindowSpec& spec,
                                                          platform::EventLoop&) override {
    calls.push_back("create_window");
    if (window_error)
      return Result<std::unique_ptr<platform::Window>>::fail(*window_error);
    window->spec = spec;
    return Result<std::unique_ptr<platform::Window>>::ok(std::make_unique<FakeWindow>(window));
  }

  Status configure_engine(const std::string& browser_args) override {
    calls.push_back("configure_engine");
    engine_args = browser_args;
    return engine_error ? Status::fail(*engine_error) : Status::ok();
  }

  Result<std::unique_ptr<platform::WebView>> create_web_view(platform::Window&,
                                                             platform::WebViewSpec spec) override {
    calls.push_back("create_web_view");
    if (web_view_error)
      return Result<std::unique_ptr<platform::WebView>>::fail(*web_view_error);
    web_view->spec = std::move(spec);
    return Result<std::unique_ptr<platform::WebView>>::ok(std::make_unique<FakeWebView>(web_view));
  }

  std::unique_ptr<platform::Tray> create_tray(const platform::TraySpec& spec) override {
    calls.push_back("create_tray");
    last_tray_spec = spec;
    if (tray_unavailable)
      return nullptr;
    tray->spec = spec;
    return std::make_unique<FakeTray>(tray);
  }

  platform::BrowserLauncher browser_launcher() override {
    calls.push_back("browser_launcher");
    return make_launcher(launcher);
  }

 private:
  mutable Environment environment_;
};

// --- Environment ---------------------------------------------------------------------------------

// An environment holding exactly these variables and executable path.
inline Environment make_env(std::map<std::string, std::string> variables,
                            std::optional<std::string> executable_path) {
  Environment env;
  env.get = [variables =
                 std::move(variables)](const std::string& name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end())
      return std::nullopt;
    return found->second;
  };
  env.executable_path = std::move(executable_path);
  return env;
}

// --- Files and the log ---------------------------------------------------------------------------

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The texts of desktop.log in `logs_dir`, without the "[  123 ms] " prefixes; empty when there is
// no log.
inline std::vector<std::string> log_texts(const std::string& logs_dir) {
  std::vector<std::string> texts;
  std::ifstream in(logs_dir + "/desktop.log", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    auto end_of_prefix = line.find(" ms] ");
    texts.push_back(end_of_prefix == std::string::npos ? line : line.substr(end_of_prefix + 5));
  }
  return texts;
}

}  // namespace shell::fakes
