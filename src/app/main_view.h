#pragma once

#include <memory>
#include <string>

#include "app/link_policy.h"
#include "core/current_server.h"
#include "core/manifest.h"
#include "platform/platform.h"

namespace shell {

// Everything start-up hands to the description of the main view.
struct MainViewConfig {
  const Manifest* manifest = nullptr;
  std::string data_folder;
  std::string logs_dir;
  std::string server_url_path;
  std::shared_ptr<CurrentServer> current_server;
  SharedHostList auth_host_list;
  std::unique_ptr<platform::EventLoopProxy> proxy;
};

// The main view as start-up asks the platform to build it: the profile folder (created here), the
// identity token, the settings, the scripts and every policy handler, made in that order.
platform::WebViewSpec describe_main_view(platform::Platform& platform, MainViewConfig config);

// The background that shows before a page paints (#0D1117).
inline constexpr std::uint8_t kMainViewBackground[4] = {13, 17, 23, 255};

}  // namespace shell
