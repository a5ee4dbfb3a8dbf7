#include "app/loop_handler.h"

#include <gtest/gtest.h>

#include "app/tray_menu.h"
#include "fake_platform.h"

namespace shell {
namespace {

using fakes::FakePlatform;
using fakes::ScratchFolder;

// A loop state over the fakes, as start-up builds it.
struct LoopFixture {
  FakePlatform platform;
  ScratchFolder logs;
  LoopState state;
  std::shared_ptr<CurrentServer> server =
      std::make_shared<CurrentServer>("http://127.0.0.1:3000/tavrin/");

  explicit LoopFixture(bool has_tray = true) {
    auto loop = platform.create_event_loop();
    auto window = std::move(platform.create_window({}, *loop).value());
    state.web_view = std::move(platform.create_web_view(*window, {}).value());
    state.window = std::make_unique<fakes::FakeWindow>(platform.window);
    state.manifest.name = "Tavrin";
    state.manifest.default_server = "https://tavrin.app";
    state.manifest.app_path = "/tavrin";
    state.logs_dir = logs.path();
    state.current_server = server;
    state.has_tray = has_tray;
    state.open_in_browser = fakes::make_launcher(platform.launcher);
    platform.window->calls.clear();
  }

  platform::ControlFlow handle(platform::LoopEvent event) {
    platform::ControlFlow flow;  // a new one for every event, as the loop makes it
    on_loop_event(state, event, flow);
    return flow;
  }
  std::vector<std::string> log() const { return fakes::log_texts(logs.path()); }
};

TEST(LoopHandler, CloseRequestHidesWithATrayAndEndsWithoutOne) {
  LoopFixture with_tray(true);
  platform::ControlFlow flow = with_tray.handle(platform::CloseRequested{});
  EXPECT_FALSE(flow.is_exit());
  EXPECT_EQ(with_tray.platform.window->calls, std::vector<std::string>{"hide"});

  LoopFixture without_tray(false);
  flow = without_tray.handle(platform::CloseRequested{});
  EXPECT_TRUE(flow.is_exit());
  EXPECT_EQ(flow.exit_code(), 0);
  EXPECT_TRUE(without_tray.platform.window->calls.empty());
}

TEST(LoopHandler, QuitEndsWithCodeZeroAlsoWhileHidden) {
  LoopFixture fixture;
  fixture.platform.window->visible = false;
  platform::ControlFlow flow = fixture.handle(AppEvent{QuitEvent{}});
  EXPECT_TRUE(flow.is_exit());
  EXPECT_EQ(flow.exit_code(), 0);
}

TEST(LoopHandler, ShowRestoresShowsAndActivates) {
  struct Case {
    const char* name;
    bool visible, minimized, foreground;
    std::deque<bool> answers;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"hidden", false, false, false, {}, {"show", "bring_to_foreground"}},
      {"minimised", true, true, false, {}, {"restore", "show", "bring_to_foreground"}},
      {"covered", true, false, false, {}, {"show", "bring_to_foreground"}},
      {"refused once",
       true,
       false,
       false,
       {false, true},
       {"show", "bring_to_foreground", "bring_to_foreground"}},
      {"refused twice",
       true,
       false,
       false,
       {false, false},
       {"show", "bring_to_foreground", "bring_to_foreground"}},
      {"already in front", true, false, true, {}, {"show"}},
  };
  for (const Case& c : cases) {
    LoopFixture fixture;
    fixture.platform.window->visible = c.visible;
    fixture.platform.window->minimized = c.minimized;
    fixture.platform.window->foreground = c.foreground;
    fixture.platform.window->foreground_answers = c.answers;
    EXPECT_FALSE(fixture.handle(AppEvent{ShowEvent{}}).is_exit()) << c.name;
    EXPECT_EQ(fixture.platform.window->calls, c.calls) << c.name;
    EXPECT_FALSE(fixture.platform.window->minimized) << c.name;
    EXPECT_TRUE(fixture.platform.window->visible) << c.name;
  }
}

TEST(LoopHandler, OpenServerSettingsLoadsThePickerForTheCurrentServerThenShows) {
  LoopFixture fixture;
  fixture.platform.window->visible = false;
  fixture.server->set("https://notes.example/x/");
  fixture.handle(AppEvent{OpenServerSettingsEvent{}});
  ASSERT_EQ(fixture.platform.web_view->string_loads.size(), 1u);
  const std::string& page = fixture.platform.web_view->string_loads[0];
  EXPECT_NE(page.find("value=\"https://notes.example/x/\""), std::string::npos);
  EXPECT_NE(page.find("Tavrin — сервер"), std::string::npos);
  EXPECT_TRUE(fixture.platform.window->visible);
  EXPECT_TRUE(fixture.log().empty());

  fixture.platform.web_view->navigate_to_string_error = "no view";
  fixture.platform.window->visible = false;
  fixture.handle(AppEvent{OpenServerSettingsEvent{}});
  EXPECT_EQ(fixture.log(), std::vector<std::string>{"cannot open server settings: no view"});
  EXPECT_TRUE(fixture.platform.window->visible) << "the window is shown even when the load fails";
}

TEST(LoopHandler, OpenInBrowserOpensTheCurrentServerAndLeavesTheWindowAlone) {
  LoopFixture fixture;
  fixture.platform.window->visible = false;
  fixture.platform.launcher->error = "no browser";
  fixture.handle(AppEvent{OpenInBrowserEvent{}});
  EXPECT_EQ(fixture.platform.launcher->opened,
            std::vector<std::string>{"http://127.0.0.1:3000/tavrin/"});
  EXPECT_TRUE(fixture.platform.window->calls.empty());
  EXPECT_FALSE(fixture.platform.window->visible);
  EXPECT_TRUE(fixture.log().empty()) << "a failed launch leaves no trace";
}

TEST(LoopHandler, NavigateLogsBeforeLoadingAndShowsTheWindowEvenWhenRefused) {
  LoopFixture fixture;
  fixture.platform.window->minimized = true;
  fixture.handle(AppEvent{NavigateEvent{"https://b.example/tavrin/"}});
  EXPECT_EQ(fixture.platform.web_view->navigations,
            std::vector<std::string>{"https://b.example/tavrin/"});
  EXPECT_EQ(fixture.log(), std::vector<std::string>{"navigate https://b.example/tavrin/"});
  EXPECT_FALSE(fixture.platform.window->minimized);

  fixture.platform.web_view->navigate_error = "WebView error: invalid URL";
  fixture.platform.window->visible = false;
  fixture.handle(AppEvent{NavigateEvent{"https://c.example/tavrin/"}});
  EXPECT_EQ(fixture.log(),
            (std::vector<std::string>{"navigate https://b.example/tavrin/",
                                      "navigate https://c.example/tavrin/",
                                      "navigate failed: WebView error: invalid URL"}));
  EXPECT_TRUE(fixture.platform.window->visible);
}

TEST(LoopHandler, TrayEventsReachTheLoopInTheOrderSent) {
  // The tray's handlers send through the proxy; the loop hands the events over in order.
  LoopFixture fixture;
  auto loop = fixture.platform.create_event_loop();
  auto tray = build_tray(fixture.platform, loop->create_proxy(), fixture.state.manifest);
  ASSERT_NE(tray, nullptr);
  fixture.platform.window->visible = false;
  fixture.platform.tray->report({platform::TrayEvent::Kind::Click, platform::MouseButton::Left,
                                 platform::ButtonState::Released});
  fixture.platform.tray->choose("browser");
  fixture.platform.tray->choose("settings");
  fixture.platform.tray->choose("quit");
  fixture.platform.tray->choose("open");  // after quit: never handled
  std::vector<std::string> seen;
  const int code = loop->run([&](const platform::LoopEvent& event, platform::ControlFlow& flow) {
    seen.push_back(std::to_string(std::get<AppEvent>(event).index()));
    on_loop_event(fixture.state, event, flow);
  });
  EXPECT_EQ(code, 0);
  // Show, OpenInBrowser, OpenServerSettings, Quit.
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "2", "1", "4"}));
  EXPECT_EQ(fixture.platform.launcher->opened.size(), 1u);
  EXPECT_EQ(fixture.platform.web_view->string_loads.size(), 1u);
}

}  // namespace
}  // namespace shell
