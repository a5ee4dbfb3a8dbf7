#include "core/init_scripts.h"

#include <nlohmann/json.hpp>

#include "core/ascii.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "core/utf8.h"

namespace shell {
namespace {

// A token is a few kilobytes at most; a larger file is not one.
constexpr std::size_t kMaxTokenFileBytes = 1024 * 1024;

// Runs only in documents of the start-up origin, and places the token once per profile: an
// identity the page already holds is never overwritten, and a token the user signed out of is
// not put back.
constexpr std::string_view kSeedScriptTemplate = R"js((function () {
  if (location.origin !== @ORIGIN@) return;
  try {
    var storage = window.localStorage;
    if (storage.getItem("cw_user_token") || storage.getItem("velmora_user_token")) {
      storage.setItem("velmora_app_seeded", "1");
      return;
    }
    if (!storage.getItem("velmora_app_seeded")) {
      storage.setItem("cw_user_token", @TOKEN@);
      storage.setItem("velmora_app_seeded", "1");
    }
  } catch (e) {}
})();)js";

// The purge removes service workers and caches that an ordinary browser left for the origin: the
// shell serves the notes page itself, and a worker must not answer in its place. The marker is
// set before anything is removed, so the purge runs once per origin whatever its outcome.
// The bridge name is quoted as a property key, so a name that starts with a digit still works.
constexpr std::string_view kMainScriptTemplate = R"js((function () {
  window.__VELMORA_DESKTOP__ = true;
  try {
    if (!window.localStorage.getItem("velmora_app_sw_cleared") && "serviceWorker" in navigator) {
      window.localStorage.setItem("velmora_app_sw_cleared", "1");
      navigator.serviceWorker.getRegistrations().then(function (registrations) {
        registrations.forEach(function (registration) {
          registration.unregister();
        });
      }, function () {});
      if (typeof caches !== "undefined" && caches && typeof caches.keys === "function") {
        caches.keys().then(function (names) {
          names.forEach(function (name) {
            caches.delete(name);
          });
        }, function () {});
      }
    }
  } catch (e) {}
  if (window["@BRIDGE@"]) return;
  window["@BRIDGE@"] = {
    setServer: function (url) {
      try {
        window.ipc.postMessage(JSON.stringify({ action: "set-server", url: String(url || "") }));
      } catch (e) {}
    }
  };
})();)js";

// A JSON string literal of `text`, which is also a JavaScript string literal. "<" is written as
// \u003c so that the literal can never close or open a script element, should the script ever
// stand inside HTML. Throws nlohmann::json::exception for text that is not UTF-8.
std::string json_string_literal(const std::string& text) {
  std::string literal = nlohmann::json(text).dump();
  std::string escaped;
  escaped.reserve(literal.size());
  for (char c : literal) {
    if (c == '<')
      escaped += "\\u003c";
    else
      escaped += c;
  }
  return escaped;
}

std::string build_seed_script(const std::string& token, const std::string& startup_origin) {
  try {
    const std::string origin_literal = json_string_literal(startup_origin);
    const std::string token_literal = json_string_literal(token);
    return fill_template(kSeedScriptTemplate,
                         {{"@ORIGIN@", origin_literal}, {"@TOKEN@", token_literal}});
  } catch (const nlohmann::json::exception&) {
    return {};
  }
}

}  // namespace

std::optional<std::string> read_identity_token(const std::string& data_folder,
                                               const std::string& logs_dir) {
  std::optional<std::string> content =
      read_regular_file(join_path(data_folder, "token.txt"), kMaxTokenFileBytes);
  if (!content || !is_valid_utf8(*content))
    return std::nullopt;
  std::string token = trim_unicode_whitespace(*content);
  if (token.empty())
    return std::nullopt;
  append_log_line(logs_dir, "identity token: using token.txt");
  return token;
}

std::string sanitize_bridge_name(std::string_view text) {
  std::string name;
  for (char c : text) {
    if (is_ascii_alphanumeric(c) || c == '_')
      name += c;
  }
  return name;
}

std::string build_init_script(const std::optional<std::string>& token,
                              const std::string& startup_origin, const std::string& bridge_name) {
  std::string script = token ? build_seed_script(*token, startup_origin) : std::string();
  script += '\n';
  script += fill_template(kMainScriptTemplate, {{"@BRIDGE@", bridge_name}});
  return script;
}

}  // namespace shell
