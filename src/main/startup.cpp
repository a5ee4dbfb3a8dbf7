#include "main/startup.h"

#include <memory>

#include "app/embedded_page.h"
#include "app/loop_handler.h"
#include "app/main_view.h"
#include "app/tray_menu.h"
#include "core/accent_icon.h"
#include "core/browser_args.h"
#include "core/current_server.h"
#include "core/data_folder.h"
#include "core/files.h"
#include "core/instance_guard.h"
#include "core/log.h"
#include "core/server_address.h"
#include "core/server_file.h"
#include "core/utf8.h"

namespace shell {
namespace {

std::string already_running_text(const std::string& name) {
  return name + " уже запущено.\n\nЗакройте другое окно приложения и попробуйте снова.";
}

}  // namespace

std::optional<std::string> choose_server_url(const Manifest& manifest,
                                             const std::string& server_url_path,
                                             const Environment& env) {
  std::string candidate;
  std::optional<std::string> from_env = env.get("APP_DESKTOP_SERVER");
  if (from_env && is_valid_utf8(*from_env) && !trim_unicode_whitespace(*from_env).empty()) {
    candidate = *from_env;
  } else if (std::optional<std::string> stored = read_server_file(server_url_path)) {
    candidate = *stored;
  } else {
    candidate = manifest.default_server;
  }
  if (auto address = normalize_server_url(candidate, manifest.app_path))
    return address;
  return normalize_server_url(manifest.default_server, manifest.app_path);
}

std::string main_window_title(const Manifest& manifest) {
  if (manifest.window_title && !trim_unicode_whitespace(*manifest.window_title).empty()) {
    return *manifest.window_title;
  }
  return manifest.name;
}

int run_shell(platform::Platform& platform) {
  const Environment& env = platform.environment();

  // 1. Manifest.
  const Manifest manifest = resolve_manifest(env);

  // 2. Data folder.
  const std::string data_folder = resolve_data_folder(manifest, env);

  // 3. Logs folder, created together with the data folder.
  const std::string logs_dir = join_path(data_folder, "logs");
  if (Status created = create_folder_tree(logs_dir); !created) {
    platform.show_message(manifest.name,
                          "Не удалось создать папку данных " + data_folder + ": " + created.error(),
                          true);
    return 0;
  }

  // 4. Where the chosen server is remembered.
  const std::string server_url_path = server_file_path(data_folder);

  // 5. Server address.
  const std::optional<std::string> server = choose_server_url(manifest, server_url_path, env);
  if (!server) {
    platform.show_message(manifest.name,
                          "Не удалось определить адрес сервера: ни сохранённый адрес, ни адрес по "
                          "умолчанию (" +
                              manifest.default_server + ") не подходят.",
                          true);
    return 0;
  }

  // 6. The first log lines; the first one starts the log's clock.
  append_log_line(logs_dir, "app: " + manifest.name);
  append_log_line(logs_dir, "server: " + *server);

  // 7. Single-instance guard, held until the process ends.
  Result<InstanceGuard> guard = bind_instance_socket(data_folder);
  if (!guard) {
    platform.show_message(manifest.name, already_running_text(manifest.name), false);
    return 0;
  }

  // 8. Event loop and the one proxy start-up keeps.
  std::unique_ptr<platform::EventLoop> loop = platform.create_event_loop();
  std::unique_ptr<platform::EventLoopProxy> proxy = loop->create_proxy();

  // 9. Main window.
  platform::WindowSpec window_spec;
  window_spec.title = main_window_title(manifest);
  window_spec.inner_width = 1280;
  window_spec.inner_height = 860;
  window_spec.min_inner_width = 900;
  window_spec.min_inner_height = 600;
  window_spec.icon_rgba = make_accent_icon(manifest.accent);
  Result<std::unique_ptr<platform::Window>> window = platform.create_window(window_spec, *loop);
  if (!window) {
    platform.show_message(manifest.name, "Не удалось открыть окно: " + window.error(), true);
    return 0;
  }

  // 10. The window is up: say so in the log.
  append_log_line(logs_dir, "window created");

  // 11. Shared state: the current server (its address and origin, which a switch replaces) and the
  // sign-in hosts, which never change.
  auto current_server = std::make_shared<CurrentServer>(*server);
  SharedHostList auth_host_list =
      std::make_shared<const std::vector<std::string>>(manifest.auth_hosts);

  // 12. The main view's description: profile folder, identity token, scripts and handlers.
  MainViewConfig view_config;
  view_config.manifest = &manifest;
  view_config.data_folder = data_folder;
  view_config.logs_dir = logs_dir;
  view_config.server_url_path = server_url_path;
  view_config.current_server = current_server;
  view_config.auth_host_list = auth_host_list;
  view_config.proxy = proxy->clone();
  platform::WebViewSpec view_spec = describe_main_view(platform, std::move(view_config));

  // 13. The browser engine, set up once for the whole process before it makes any view or profile,
  // with the arguments chosen (and logged) now.
  const auto show_web_view_failure = [&](const std::string& error) {
    platform.show_message(manifest.name, "Не удалось создать WebView: " + error, true);
  };
  if (Status configured = platform.configure_engine(choose_browser_args(logs_dir, env));
      !configured) {
    show_web_view_failure(configured.error());
    return 0;
  }

  // 14. The main view in the window, sent to its start page.
  Result<std::unique_ptr<platform::WebView>> web_view =
      platform.create_web_view(*window.value(), std::move(view_spec));
  if (!web_view) {
    show_web_view_failure(web_view.error());
    return 0;
  }

  // 15. The embedded notes page, answered for the server's application path.
  register_embedded_page(*web_view.value(), current_server, logs_dir);

  // 16. First navigation; only requested, not waited for.
  if (Status navigated = web_view.value()->navigate(*server); !navigated) {
    append_log_line(logs_dir, "initial navigation failed: " + navigated.error());
  }

  // 17. Tray icon and menu; optional.
  std::unique_ptr<platform::Tray> tray = build_tray(platform, proxy->clone(), manifest);

  // 18. Hand-over to the event loop until the user quits.
  auto state = std::make_shared<LoopState>();
  state->web_view = std::move(web_view.value());
  state->manifest = manifest;
  state->logs_dir = logs_dir;
  state->window = std::move(window.value());
  state->current_server = current_server;
  state->has_tray = tray != nullptr;
  state->open_in_browser = platform.browser_launcher();
  return loop->run([state](const platform::LoopEvent& event, platform::ControlFlow& flow) {
    on_loop_event(*state, event, flow);
  });
}

}  // namespace shell
