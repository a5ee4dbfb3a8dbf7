#include "core/server_picker.h"

#include <string_view>

#include "core/text.h"

namespace shell {
namespace {

// {0} name, {1} default server, {2} current server, {3} application path; all escaped.
// The form skips the engine's URL validation (novalidate): the note invites a bare host, which
// the shell's normaliser accepts but the engine would hold back as not an absolute URL.
// The reset button reads the default address from its own attribute, so no address text ever
// stands inside script code.
constexpr std::string_view kServerPickerTemplate = R"html(<!doctype html>
<html lang="ru">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="dark">
<title>{0} — сервер</title>
<style>
  * { box-sizing: border-box; }
  html, body { height: 100%; margin: 0; }
  body {
    display: flex;
    align-items: center;
    justify-content: center;
    background: radial-gradient(at 50% 25%, #211f3a 0%, #0d1117 70%);
    color: #e6edf3;
    font-family: -apple-system, "Segoe UI", Roboto, sans-serif;
    font-size: 14px;
    line-height: 1.5;
  }
  form { width: min(560px, 88%); }
  h1 { font-size: 20px; font-weight: 650; margin: 0 0 6px; }
  .muted { color: #8b949e; }
  label { display: block; font-size: 12px; color: #aab4c0; margin: 16px 0 6px; }
  input {
    width: 100%;
    padding: 11px 13px;
    border-radius: 9px;
    border: 1px solid #30363d;
    background: #161b22;
    color: #e6edf3;
    font: inherit;
  }
  input:focus { outline: none; border-color: #6d5efc; }
  .buttons { display: flex; gap: 10px; margin-top: 14px; }
  button {
    padding: 10px 16px;
    border-radius: 9px;
    border: none;
    font: inherit;
    font-weight: 600;
    cursor: pointer;
  }
  button[type="submit"] { background: #6d5efc; color: #ffffff; }
  #reset { background: #21262d; color: #e6edf3; }
</style>
</head>
<body>
<form id="picker" novalidate>
  <h1>{0} — сервер</h1>
  <p class="muted">Где хранятся данные приложения. По умолчанию — <code>{1}</code>.</p>
  <label for="server">Адрес сервера</label>
  <input id="server" name="server" type="url" value="{2}" placeholder="{1}" spellcheck="false" autocomplete="url" autofocus>
  <div class="buttons">
    <button type="submit">Подключиться</button>
    <button type="button" id="reset" data-default="{1}">Сбросить по умолчанию</button>
  </div>
  <p class="muted">Можно ввести только хост — приложение откроет <code>{3}</code>.</p>
</form>
<script>
  (function () {
    var form = document.getElementById("picker");
    var field = document.getElementById("server");
    var reset = document.getElementById("reset");
    reset.addEventListener("click", function () {
      field.value = reset.getAttribute("data-default");
    });
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      window.ipc.postMessage(JSON.stringify({ action: "set-server", url: field.value }));
    });
    field.focus();
  })();
</script>
</body>
</html>
)html";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// "&" goes first, so the ampersands of the entities made afterwards stay as they are.
std::string escape_text(std::string text) {
  replace_all(text, "&", "&amp;");
  replace_all(text, "<", "&lt;");
  replace_all(text, ">", "&gt;");
  return text;
}

std::string escape_attribute(std::string text) {
  text = escape_text(std::move(text));
  replace_all(text, "\"", "&quot;");
  return text;
}

}  // namespace

std::string render_server_picker(const std::string& current_server, const Manifest& manifest) {
  const std::string name = escape_text(manifest.name);
  const std::string default_server = escape_attribute(manifest.default_server);
  const std::string current = escape_attribute(current_server);
  const std::string app_path = escape_attribute(manifest.app_path);
  return fill_template(
      kServerPickerTemplate,
      {{"{0}", name}, {"{1}", default_server}, {"{2}", current}, {"{3}", app_path}});
}

}  // namespace shell
