#include "app/main_view.h"

#include "app/download_policy.h"
#include "app/page_load_log.h"
#include "app/permission_policy.h"
#include "app/script_message.h"
#include "core/files.h"
#include "core/init_scripts.h"

namespace shell {

platform::WebViewSpec describe_main_view(platform::Platform& platform, MainViewConfig config) {
  platform::WebViewSpec view;

  // A profile folder that cannot be created is used all the same; the engine reports later.
  view.profile_folder = join_path(config.data_folder, "webview");
  (void)create_folder_tree(view.profile_folder);

  const std::optional<std::string> token = read_identity_token(config.data_folder, config.logs_dir);

  view.start_url = "about:blank";
  view.settings.scripts_enabled = true;
  view.settings.dev_tools = false;
  view.settings.zoom_control = false;
  view.settings.pinch_zoom = false;
  view.settings.default_context_menus = true;
  view.settings.accelerator_keys = true;
  std::copy(std::begin(kMainViewBackground), std::end(kMainViewBackground), view.background_rgba);

  std::string bridge_name = sanitize_bridge_name(config.manifest->bridge);
  if (bridge_name.empty())
    bridge_name = "VelmoraAppDesktop";
  // The scripts are made once, for the server of start-up: nobody has switched yet.
  const std::string startup_origin = config.current_server->get().origin;
  view.scripts.push_back(build_init_script(token, startup_origin, bridge_name));

  view.handlers.permission = on_permission_request;
  view.handlers.page_load = [logs_dir = config.logs_dir](platform::PageLoadPhase phase,
                                                         const std::string& url) {
    on_page_load(logs_dir, phase, url);
  };
  const platform::BrowserLauncher launcher = platform.browser_launcher();
  view.handlers.navigation = [state = LinkPolicyState{config.current_server, config.auth_host_list,
                                                      launcher}](const std::string& url) {
    return on_navigation(state, url);
  };
  view.handlers.page_made_document =
      [current_server = std::shared_ptr<const CurrentServer>(config.current_server)](
          const std::string& url) { return on_page_made_document(current_server, url); };
  view.handlers.new_window = [state = LinkPolicyState{config.current_server, config.auth_host_list,
                                                      launcher}](const std::string& url) {
    return on_new_window(state, url);
  };
  auto download_state = std::make_shared<DownloadPolicyState>();
  download_state->current_server = config.current_server;
  view.handlers.download = [download_state](const platform::DownloadRequest& request) {
    return on_download(*download_state, request);
  };
  auto message_state = std::make_shared<ScriptMessageState>(
      ScriptMessageState{std::move(config.proxy), config.manifest->app_path, config.logs_dir,
                         config.server_url_path, config.current_server});
  view.handlers.script_message = [message_state](const platform::ScriptMessageSender& sender,
                                                 const std::string& text) {
    on_script_message(*message_state, sender, text);
  };
  return view;
}

}  // namespace shell
