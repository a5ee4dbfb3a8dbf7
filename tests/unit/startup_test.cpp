#include "main/startup.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "core/instance_guard.h"
#include "fake_platform.h"

namespace shell {
namespace {

using fakes::FakePlatform;
using fakes::ScratchFolder;

// True when nothing listens on the port right now.
bool port_is_free(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

// A platform whose data folder is a scratch folder with a free instance port, using the built-in
// manifest and the given server.
struct StartupFixture {
  std::unique_ptr<ScratchFolder> scratch;
  FakePlatform platform;
  std::string data_folder;

  explicit StartupFixture(std::optional<std::string> server = "http://127.0.0.1:3000") {
    do {
      scratch = std::make_unique<ScratchFolder>();
      data_folder = scratch->path() + "/data";
    } while (!port_is_free(instance_port(data_folder)));
    platform.env_vars["APP_DESKTOP_DATA_DIR"] = data_folder;
    platform.env_vars["APP_DESKTOP_MANIFEST"] = scratch->path() + "/no-such-manifest.json";
    if (server)
      platform.env_vars["APP_DESKTOP_SERVER"] = *server;
    platform.executable_path = scratch->path() + "/bin/velmora-desktop";
  }

  std::vector<std::string> log() const { return fakes::log_texts(data_folder + "/logs"); }
  std::string logs_dir() const { return data_folder + "/logs"; }
};

const char kAlreadyRunning[] =
    "Tavrin уже запущено.\n\nЗакройте другое окно приложения и попробуйте снова.";

// A run of the program on a fixture, and the run's exit code.
struct StartupRun {
  std::unique_ptr<StartupFixture> fixture;
  int code = 0;
};

// Runs the program on a fixture that `prepare` has set up. The instance port is one of 200 on the
// machine, and other processes (tests running beside this one) bind ports there too: one may take
// the fixture's port between its check and the program's own bind, and the program rightly stops
// as a second instance. Such a run tells nothing of the case, so it is made again on a new folder.
template <typename Prepare>
StartupRun run_on_fresh_folder(Prepare prepare) {
  constexpr int kAttempts = 20;
  for (int attempt = 1;; ++attempt) {
    StartupRun run{std::make_unique<StartupFixture>()};
    prepare(*run.fixture);
    run.code = run_shell(run.fixture->platform);
    const auto& messages = run.fixture->platform.messages;
    const bool port_taken = std::any_of(messages.begin(), messages.end(), [](const auto& message) {
      return message.text == kAlreadyRunning;
    });
    if (!port_taken || attempt == kAttempts)
      return run;
  }
}

StartupRun run_on_fresh_folder() {
  return run_on_fresh_folder([](StartupFixture&) {});
}

TEST(Startup, BuildsEverythingInOrderAndHandsOverToTheLoop) {
  const StartupRun run = run_on_fresh_folder();
  const StartupFixture& fixture = *run.fixture;
  EXPECT_EQ(run.code, fakes::FakeEventLoop::kIdleExit) << "the loop ran and is waiting for events";

  EXPECT_EQ(fixture.platform.calls,
            (std::vector<std::string>{"create_event_loop", "create_window", "browser_launcher",
                                      "configure_engine", "create_web_view", "create_tray",
                                      "browser_launcher"}));
  EXPECT_TRUE(fixture.platform.messages.empty());
  EXPECT_EQ(fixture.log(),
            (std::vector<std::string>{"app: Tavrin", "server: http://127.0.0.1:3000/tavrin/",
                                      "window created", "webview: sandbox ON"}));

  const platform::WindowSpec& window = *fixture.platform.window->spec;
  EXPECT_EQ(window.title, "Tavrin — заметки");
  EXPECT_EQ(window.inner_width, 1280);
  EXPECT_EQ(window.inner_height, 860);
  EXPECT_EQ(window.min_inner_width, 900);
  EXPECT_EQ(window.min_inner_height, 600);
  ASSERT_TRUE(window.icon_rgba.has_value());
  EXPECT_EQ(window.icon_rgba->size(), 4096u);
  EXPECT_EQ((*window.icon_rgba)[(16 * 32 + 16) * 4 + 2], 252)
      << "the accent of the built-in manifest";

  const platform::WebViewSpec& view = *fixture.platform.web_view->spec;
  EXPECT_EQ(view.profile_folder, fixture.data_folder + "/webview");
  EXPECT_EQ(view.start_url, "about:blank");
  EXPECT_EQ(std::vector<int>(view.background_rgba, view.background_rgba + 4),
            (std::vector<int>{13, 17, 23, 255}));
  EXPECT_EQ(fixture.platform.engine_args,
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required");
  EXPECT_TRUE(view.settings.scripts_enabled);
  EXPECT_FALSE(view.settings.dev_tools);
  EXPECT_FALSE(view.settings.zoom_control);
  EXPECT_FALSE(view.settings.pinch_zoom);
  EXPECT_TRUE(view.settings.default_context_menus);
  EXPECT_TRUE(view.settings.accelerator_keys);
  ASSERT_EQ(view.scripts.size(), 1u);
  EXPECT_NE(view.scripts[0].find("TavrinDesktop"), std::string::npos);

  // The embedded page is registered before the first navigation, which goes to the server.
  EXPECT_EQ(fixture.platform.web_view->handler_installs, 1);
  EXPECT_EQ(fixture.platform.web_view->navigations,
            std::vector<std::string>{"http://127.0.0.1:3000/tavrin/"});
  EXPECT_TRUE(fixture.platform.web_view->request_document("http://127.0.0.1:3000/tavrin/"));
  EXPECT_EQ(fixture.platform.tray->handler_installs, 1);
  EXPECT_TRUE(fixture.platform.loop->ran);
}

TEST(Startup, CloseRequestHidesWithTrayAndQuitsWithoutOne) {
  const StartupRun with_tray = run_on_fresh_folder();
  FakePlatform& tray_platform = with_tray.fixture->platform;
  ASSERT_TRUE(tray_platform.loop->ran);
  platform::ControlFlow flow = tray_platform.loop->dispatch(platform::CloseRequested{});
  EXPECT_FALSE(flow.is_exit());
  EXPECT_FALSE(tray_platform.window->visible);

  const StartupRun without_tray = run_on_fresh_folder(
      [](StartupFixture& fixture) { fixture.platform.tray_unavailable = true; });
  ASSERT_TRUE(without_tray.fixture->platform.loop->ran);
  flow = without_tray.fixture->platform.loop->dispatch(platform::CloseRequested{});
  EXPECT_TRUE(flow.is_exit());
  EXPECT_EQ(flow.exit_code(), 0);
  EXPECT_EQ(without_tray.fixture->log().size(), 4u) << "a missing tray is not logged";
}

TEST(Startup, InitialNavigationRefusedIsLoggedAndTheLoopStillRuns) {
  const StartupRun run = run_on_fresh_folder([](StartupFixture& fixture) {
    fixture.platform.web_view->navigate_error = "WebView error: refused";
  });
  EXPECT_EQ(run.fixture->log().back(), "initial navigation failed: WebView error: refused");
  EXPECT_TRUE(run.fixture->platform.loop->ran);
}

TEST(Startup, ChoosesTheServerAddress) {
  struct Case {
    const char* name;
    std::optional<std::string> env;
    std::optional<std::string> file;
    std::string expected;
  };
  const std::string fallback = "http://127.0.0.1:3000/tavrin/";  // the test manifest's default
  const Case cases[] = {
      {"variable wins", "b.example", "https://c.example/x", "https://b.example/tavrin/"},
      {"blank variable passes to the file", " \t ", "https://c.example/x\r\n",
       "https://c.example/x/"},
      {"non-UTF-8 variable is unset", std::string("\xFF"), "c.example",
       "https://c.example/tavrin/"},
      {"refused variable falls to the default, not the file", "ftp://b.example", "c.example",
       fallback},
      {"file with a line end", std::nullopt, "http://c.example:8080/\n",
       "http://c.example:8080/tavrin/"},
      {"empty file", std::nullopt, "", fallback},
      {"non-UTF-8 file", std::nullopt, std::string("c.example\xC0"), fallback},
      {"huge file", std::nullopt, std::string(1 << 20, 'a'), fallback},
      {"nothing at all", std::nullopt, std::nullopt, fallback},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    Manifest manifest;
    manifest.app_path = "/tavrin";
    manifest.default_server = "http://127.0.0.1:3000";
    std::map<std::string, std::string> variables;
    if (c.env)
      variables["APP_DESKTOP_SERVER"] = *c.env;
    const Environment env = fakes::make_env(variables, std::nullopt);
    const std::string path = folder.file("server.url");
    if (c.file)
      fakes::write_file(path, *c.file);
    EXPECT_EQ(choose_server_url(manifest, path, env), c.expected) << c.name;
  }
}

TEST(Startup, WindowTitleFallsBackToTheNameWhenBlank) {
  Manifest manifest;
  manifest.name = "Velmora App";
  EXPECT_EQ(main_window_title(manifest), "Velmora App");
  manifest.window_title = " Notes ";
  EXPECT_EQ(main_window_title(manifest), " Notes ");
  manifest.window_title = "   ";
  EXPECT_EQ(main_window_title(manifest), "Velmora App");
  manifest.window_title = "";
  EXPECT_EQ(main_window_title(manifest), "Velmora App");
}

TEST(Startup, UncreatableDataFolderShowsTheErrorBoxAndStops) {
  StartupFixture fixture;
  fakes::write_file(fixture.scratch->file("a-file"), "x");
  fixture.data_folder = fixture.scratch->file("a-file") + "/data";
  fixture.platform.env_vars["APP_DESKTOP_DATA_DIR"] = fixture.data_folder;
  EXPECT_EQ(run_shell(fixture.platform), 0);
  ASSERT_EQ(fixture.platform.messages.size(), 1u);
  EXPECT_EQ(fixture.platform.messages[0].title, "Tavrin");
  EXPECT_EQ(
      fixture.platform.messages[0].text,
      "Не удалось создать папку данных " + fixture.data_folder + ": Not a directory (os error 20)");
  EXPECT_TRUE(fixture.platform.messages[0].is_error);
  EXPECT_EQ(fixture.platform.calls, std::vector<std::string>{"show_message"});
}

TEST(Startup, SecondInstanceShowsTheInformationBoxAfterLoggingTwoLines) {
  StartupFixture fixture;
  Result<InstanceGuard> running = bind_instance_socket(fixture.data_folder);
  ASSERT_TRUE(running) << running.error();
  EXPECT_EQ(run_shell(fixture.platform), 0);
  ASSERT_EQ(fixture.platform.messages.size(), 1u);
  EXPECT_EQ(fixture.platform.messages[0].text, kAlreadyRunning);
  EXPECT_FALSE(fixture.platform.messages[0].is_error);
  EXPECT_EQ(fixture.log(),
            (std::vector<std::string>{"app: Tavrin", "server: http://127.0.0.1:3000/tavrin/"}));
  EXPECT_EQ(fixture.platform.calls, std::vector<std::string>{"show_message"});
}

TEST(Startup, WindowAndWebViewFailuresShowTheirBoxesAndReleaseTheGuard) {
  const StartupRun window_run = run_on_fresh_folder(
      [](StartupFixture& fixture) { fixture.platform.window_error = "no display"; });
  const StartupFixture& window_fails = *window_run.fixture;
  EXPECT_EQ(window_run.code, 0);
  ASSERT_EQ(window_fails.platform.messages.size(), 1u);
  EXPECT_EQ(window_fails.platform.messages[0].text, "Не удалось открыть окно: no display");
  EXPECT_TRUE(window_fails.platform.messages[0].is_error);
  EXPECT_FALSE(window_fails.platform.loop->ran);
  EXPECT_TRUE(bind_instance_socket(window_fails.data_folder)) << "the guard was released";

  const StartupRun view_run = run_on_fresh_folder(
      [](StartupFixture& fixture) { fixture.platform.web_view_error = "engine missing"; });
  const StartupFixture& view_fails = *view_run.fixture;
  EXPECT_EQ(view_run.code, 0);
  ASSERT_EQ(view_fails.platform.messages.size(), 1u);
  EXPECT_EQ(view_fails.platform.messages[0].text, "Не удалось создать WebView: engine missing");
  EXPECT_TRUE(view_fails.platform.window->destroyed);
  EXPECT_FALSE(view_fails.platform.loop->ran);
  EXPECT_EQ(view_fails.log().back(), "webview: sandbox ON");

  const StartupRun engine_run = run_on_fresh_folder([](StartupFixture& fixture) {
    fixture.platform.engine_error = "too many browser arguments";
  });
  const StartupFixture& engine_fails = *engine_run.fixture;
  EXPECT_EQ(engine_run.code, 0);
  ASSERT_EQ(engine_fails.platform.messages.size(), 1u);
  EXPECT_EQ(engine_fails.platform.messages[0].text,
            "Не удалось создать WebView: too many browser arguments");
  EXPECT_TRUE(engine_fails.platform.messages[0].is_error);
  EXPECT_EQ(std::count(engine_fails.platform.calls.begin(), engine_fails.platform.calls.end(),
                       "create_web_view"),
            0)
      << "no view without the engine";
  EXPECT_TRUE(engine_fails.platform.window->destroyed);
  EXPECT_FALSE(engine_fails.platform.loop->ran);
  EXPECT_TRUE(bind_instance_socket(engine_fails.data_folder)) << "the guard was released";
}

TEST(Startup, NoUsableAddressShowsAnErrorAndLogsNothing) {
  StartupFixture fixture(std::nullopt);
  fakes::write_file(fixture.scratch->file("app.json"),
                    R"({"name": "Notes", "default_server": "ftp://x"})");
  fixture.platform.env_vars["APP_DESKTOP_MANIFEST"] = fixture.scratch->file("app.json");
  EXPECT_EQ(run_shell(fixture.platform), 0);
  ASSERT_EQ(fixture.platform.messages.size(), 1u);
  EXPECT_EQ(fixture.platform.messages[0].title, "Notes");
  EXPECT_NE(fixture.platform.messages[0].text.find("ftp://x"), std::string::npos);
  EXPECT_TRUE(fixture.platform.messages[0].is_error);
  EXPECT_TRUE(fixture.log().empty());
}

}  // namespace
}  // namespace shell
