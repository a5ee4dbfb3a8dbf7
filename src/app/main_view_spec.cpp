#include "app/main_view_spec.h"

#include "app/download_policy.h"
#include "app/page_load_log.h"
#include "app/permission_policy.h"
#include "app/script_message.h"
#include "core/files.h"
#include "core/init_scripts.h"

namespace shell {

platform::WebViewSpec main_view_spec(platform::Platform& platform, MainViewConfig config) {
  platform::WebViewSpec spec;

  // A profile folder that cannot be created is used all the same; the engine reports later.
  spec.profile_folder = join_path(config.data_folder, "webview");
  (void)create_folder_tree(spec.profile_folder);

  const std::optional<std::string> token = read_identity_token(config.data_folder, config.logs_dir);

  spec.start_url = "about:blank";
  spec.settings.scripts_enabled = true;
  spec.settings.dev_tools = false;
  spec.settings.zoom_control = false;
  spec.settings.pinch_zoom = false;
  spec.settings.default_context_menus = true;
  spec.settings.accelerator_keys = true;
  std::copy(std::begin(kMainViewBackground), std::end(kMainViewBackground), spec.background_rgba);

  std::string bridge_name = sanitize_bridge_name(config.manifest->bridge);
  if (bridge_name.empty())
    bridge_name = "VelmoraAppDesktop";
  // The scripts are made once, for the server of start-up: nobody has switched yet.
  const std::string startup_origin = config.current_server->get().origin;
  spec.scripts.push_back(build_init_script(token, startup_origin, bridge_name));

  spec.handlers.permission = on_permission_request;
  spec.handlers.page_load = [logs_dir = config.logs_dir](platform::PageLoadPhase phase,
                                                         const std::string& url) {
    on_page_load(logs_dir, phase, url);
  };
  const platform::BrowserLauncher launcher = platform.browser_launcher();
  spec.handlers.navigation = [state = LinkPolicyState{config.current_server, config.auth_host_list,
                                                      launcher}](const std::string& url) {
    return on_navigation(state, url);
  };
  spec.handlers.page_made_document =
      [current_server = std::shared_ptr<const CurrentServer>(config.current_server)](
          const std::string& url) { return on_page_made_document(current_server, url); };
  spec.handlers.new_window = [state = LinkPolicyState{config.current_server, config.auth_host_list,
                                                      launcher}](const std::string& url) {
    return on_new_window(state, url);
  };
  auto download_state = std::make_shared<DownloadPolicyState>();
  download_state->current_server = config.current_server;
  spec.handlers.download = [download_state](const platform::DownloadRequest& request) {
    return on_download(*download_state, request);
  };
  auto message_state = std::make_shared<ScriptMessageState>(
      ScriptMessageState{std::move(config.proxy), config.manifest->app_path, config.logs_dir,
                         config.server_url_path, config.current_server});
  spec.handlers.script_message = [message_state](const platform::ScriptMessageSender& sender,
                                                 const std::string& text) {
    on_script_message(*message_state, sender, text);
  };
  return spec;
}

}  // namespace shell
