#include "app/embedded_page.h"

#include <memory>
#include <optional>

#include "core/assets.h"
#include "core/engine_url_text.h"
#include "core/log.h"
#include "core/origin.h"
#include "core/text.h"
#include "core/url/url.h"

namespace shell {
namespace {

bool is_page_path(std::string_view path, std::string_view server_path) {
  const std::string_view base = without_trailing_slashes(server_path);
  if (base.empty())
    return path == "/" || path == "/index.html";
  if (!path.starts_with(base))
    return false;
  std::string_view rest = path.substr(base.size());
  return rest.empty() || rest == "/" || rest == "/index.html";
}

}  // namespace

bool is_embedded_page_request(std::string_view request_uri, const ServerSnapshot& server) {
  if (!is_same_origin(request_uri, server.origin))
    return false;
  const std::optional<url::Url> request = url::parse(request_uri);
  const std::optional<url::Url> address = url::parse(server.address);
  if (!request || !address)
    return false;
  // The engine requests the paths in its own escaping, which may differ from the server
  // address's; both are compared in the engine's form.
  return is_page_path(engine_url_text(request->path), engine_url_text(address->path));
}

void register_embedded_page(platform::WebView& web_view,
                            std::shared_ptr<const CurrentServer> current_server,
                            const std::string& logs_dir) {
  // One immutable copy of the page, shared by every answer.
  auto page = std::make_shared<const std::string>(embedded_page_bytes());
  Status installed = web_view.set_document_request_handler(
      [page, current_server = std::move(current_server),
       logs_dir](const std::string& uri) -> std::optional<platform::DocumentResponse> {
        const ServerSnapshot server = current_server ? current_server->get() : ServerSnapshot{};
        if (!is_embedded_page_request(uri, server))
          return std::nullopt;
        append_log_line(logs_dir, "embedded ui served for " + uri);
        return platform::DocumentResponse{page};
      });
  if (!installed)
    append_log_line(logs_dir, "embedded ui: handler failed: " + installed.error());
}

}  // namespace shell
