#include "core/browser_args.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/ascii.h"
#include "core/log.h"
#include "core/utf8.h"

namespace shell {
namespace {

constexpr std::string_view kSandboxedArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";
constexpr std::string_view kUnsandboxedArgs =
    "--no-sandbox --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

// The variable's value when it is set and valid UTF-8; anything else counts as unset.
std::optional<std::string> utf8_variable(const Environment& env, const std::string& name) {
  if (!env.get)
    return std::nullopt;
  std::optional<std::string> value = env.get(name);
  if (!value || !is_valid_utf8(*value))
    return std::nullopt;
  return value;
}

// "1", or "true" in any letter case; no trimming.
bool is_sandbox_requested(const std::string& value) {
  return value == "1" || equals_ignoring_ascii_case(value, "true");
}

// True when one of the whitespace-separated arguments is exactly --no-sandbox.
bool has_no_sandbox(std::string_view args) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  for (size_t start = args.find_first_not_of(kSpace); start != std::string_view::npos;) {
    const size_t end = std::min(args.find_first_of(kSpace, start), args.size());
    if (args.substr(start, end - start) == "--no-sandbox")
      return true;
    start = args.find_first_not_of(kSpace, end);
  }
  return false;
}

// The engine refuses to start as root with its sandbox, so root always runs without it.
std::string without_sandbox_as_root(const std::string& logs_dir, std::string args) {
  append_log_line(logs_dir, "webview: sandbox OFF as root");
  return args.empty() ? "--no-sandbox" : args + " --no-sandbox";
}

}  // namespace

std::string choose_browser_args(const std::string& logs_dir, const Environment& env) {
  if (std::optional<std::string> args = utf8_variable(env, "APP_DESKTOP_WEBVIEW_ARGS")) {
    std::string trimmed = trim_unicode_whitespace(*args);
    if (!trimmed.empty()) {
      append_log_line(logs_dir, "webview args (env): " + trimmed);
      if (env.runs_as_root && !has_no_sandbox(trimmed))
        return without_sandbox_as_root(logs_dir, std::move(trimmed));
      return trimmed;
    }
  }
  // The sandbox is kept unless the variable asks otherwise: every page of the server, its frames
  // and the sign-in pages render in this engine, so a renderer exploit must stay contained.
  std::optional<std::string> sandbox = utf8_variable(env, "APP_DESKTOP_WEBVIEW_SANDBOX");
  if (sandbox && !is_sandbox_requested(*sandbox)) {
    append_log_line(logs_dir, "webview: sandbox OFF for fast start");
    return std::string(kUnsandboxedArgs);
  }
  if (env.runs_as_root)
    return without_sandbox_as_root(logs_dir, std::string(kSandboxedArgs));
  append_log_line(logs_dir, "webview: sandbox ON");
  return std::string(kSandboxedArgs);
}

std::vector<std::string> split_browser_args(std::string_view args) {
  std::vector<std::string> split;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (char c : args) {
    if (c == '"') {
      quoted = !quoted;
      in_argument = true;
    } else if (!quoted &&
               (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) {
      if (in_argument)
        split.push_back(std::move(current));
      current.clear();
      in_argument = false;
    } else {
      current.push_back(c);
      in_argument = true;
    }
  }
  if (in_argument)
    split.push_back(std::move(current));
  return split;
}

}  // namespace shell
