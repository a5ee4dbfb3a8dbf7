#include "app/script_message.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "core/log.h"
#include "core/origin.h"
#include "core/result.h"
#include "core/server_address.h"
#include "core/server_file.h"

namespace shell {
namespace {

// The server picker, while it is shown: a document with an opaque origin whose window's top is
// the string document the shell loaded and still shows. Or a document of the current server at
// the top of a window of the current server (a document of the server's own origin in a frame
// could script its top-level document anyway). Knowing the channel's secret is not enough.
bool is_accepted_sender(const ScriptMessageState& state,
                        const platform::ScriptMessageSender& sender) {
  if (sender.origin.empty())
    return sender.top_level_is_shown_string_document;
  const std::string current = state.current_server ? state.current_server->get().origin : "";
  return is_same_origin(sender.origin, current) && is_same_origin(sender.top_level_url, current);
}

// The `url` of a well-formed set-server message: one JSON object, only white space around it,
// whose `action` is the string "set-server" and whose `url` is a string. Other members are
// ignored.
std::optional<std::string> set_server_url(const std::string& text) {
  // The JSON reader would skip a byte-order mark, which is not white space.
  if (text.starts_with("\xEF\xBB\xBF"))
    return std::nullopt;
  nlohmann::json message;
  try {
    message = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (!message.is_object())
    return std::nullopt;
  auto action = message.find("action");
  if (action == message.end() || !action->is_string() ||
      action->get_ref<const std::string&>() != "set-server") {
    return std::nullopt;
  }
  auto url = message.find("url");
  if (url == message.end() || !url->is_string())
    return std::nullopt;
  return url->get<std::string>();
}

}  // namespace

void on_script_message(ScriptMessageState& state, const platform::ScriptMessageSender& sender,
                       const std::string& text) {
  if (!is_accepted_sender(state, sender))
    return;
  std::optional<std::string> url = set_server_url(text);
  if (!url)
    return;

  std::optional<std::string> address = normalize_server_url(*url, state.app_path);
  if (!address) {
    append_log_line(state.logs_dir, "ignored invalid server url: " + *url);
    return;
  }
  append_log_line(state.logs_dir, "server changed: " + *address);

  if (Status persisted = write_server_file(state.server_url_path, *address); !persisted)
    append_log_line(state.logs_dir, "cannot persist server url: " + persisted.error());

  // The server is switched before Navigate is sent, so the navigation it starts already counts as
  // in-app. The navigation is queued to the loop rather than started here: this handler runs while
  // the engine is still handling the sending page's request, which loading another document into
  // that page would pull away from under it; and the view and the window are the loop handler's,
  // which brings the window forward as well.
  if (state.current_server)
    state.current_server->set(*address);
  if (state.proxy)
    state.proxy->send(NavigateEvent{*address});
}

}  // namespace shell
