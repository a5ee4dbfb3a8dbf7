#pragma once

#include <memory>
#include <string>

#include "app/link_policy.h"
#include "core/current_server.h"
#include "core/manifest.h"
#include "core/result.h"
#include "platform/platform.h"

namespace shell {

// Everything start-up hands to the build of the main view.
struct WebViewHostConfig {
  const Manifest* manifest = nullptr;
  std::string data_folder;
  std::string logs_dir;
  std::string server_url_path;
  std::shared_ptr<CurrentServer> current_server;
  SharedHostList auth_host_list;
  std::unique_ptr<platform::EventLoopProxy> proxy;
};

// Builds the main view in `window`: profile folder, identity token, scripts, handlers, browser
// arguments and the engine's set-up with them, then the view, in that order. The error text comes
// from the platform's engine set-up or web view.
Result<std::unique_ptr<platform::WebView>> build_web_view(platform::Platform& platform,
                                                          platform::Window& window,
                                                          WebViewHostConfig config);

// The background that shows before a page paints (#0D1117).
inline constexpr std::uint8_t kWebViewBackground[4] = {13, 17, 23, 255};

}  // namespace shell
