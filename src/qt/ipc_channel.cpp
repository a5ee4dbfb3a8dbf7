#include "qt/ipc_channel.h"

#include <QBuffer>
#include <QByteArray>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <random>
#include <string>
#include <utility>

#include "core/ascii.h"

namespace shell::qt {
namespace {

std::string random_hex(int bytes) {
  std::random_device device;
  std::string text;
  for (int i = 0; i < bytes; ++i) {
    const unsigned value = device() & 0xFF;
    text += lower_hex_digit(value >> 4);
    text += lower_hex_digit(value);
  }
  return text;
}

// The longest text the channel sends, in UTF-16 code units. The engine refuses a URL of 2 MiB or
// more as it passes between its processes, and treats that request as an ordinary failed one: a
// timing entry under its URL, which page code can list, and a console error, both with the secret
// and the text. Percent-encoded, a code unit takes 9 characters at most (a lone surrogate as
// %EF%BF%BD), so a text of this length makes a URL well under 2 MiB; the page's largest message,
// set-server, is a server address and a few dozen characters.
constexpr int kMaxTextLength = 32 * 1024;

// velmora-ipc:post/<secret>/<percent-encoded text>
QByteArray message_prefix(const std::string& secret) {
  return QByteArray(kIpcScheme) + ":post/" + QByteArray::fromStdString(secret) + "/";
}

}  // namespace

void register_ipc_scheme() {
  QWebEngineUrlScheme ipc(kIpcScheme);
  ipc.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Reachable by XHR from documents of any origin, https included, whatever their CSP says (so a
  // page's policy neither blocks the channel nor reports its requests to the page).
  ipc.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
               QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(ipc);
}

void IpcReplies::requestStarted(QWebEngineUrlRequestJob* job) {
  auto* empty = new QBuffer(job);
  job->reply("text/plain", empty);
}

IpcChannel::IpcChannel(Receiver receiver)
    : secret_(random_hex(16)), receiver_(std::move(receiver)) {}

void IpcChannel::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (info.requestUrl().scheme() != QLatin1String(kIpcScheme) ||
      info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeXhr) {
    return;
  }
  const QByteArray request_url = info.requestUrl().toEncoded();
  const QByteArray prefix = message_prefix(secret_);
  if (!request_url.startsWith(prefix))
    return;
  const QByteArray text = QByteArray::fromPercentEncoding(request_url.mid(prefix.size()));
  receiver_(info.initiator(), info.firstPartyUrl(), text.toStdString());
}

std::string IpcChannel::top_level_script() const {
  // Everything postMessage uses is taken now, before any script of the document runs, and in a
  // form whose use looks nothing up: each method is bound to Function.prototype.call, so
  // `open(request, ...)` runs XMLHttpRequest's own open with no `call` or `open` read from the
  // page's objects; no RegExp or dictionary object is involved. The secret stays in the closure;
  // the page never gets a value that holds it. (The engine lists no timing entry for an answered
  // request of the channel's scheme, a service worker never sees it, and a page's CSP does not
  // apply to it.) A text longer than kMaxTextLength is dropped before anything is made of it.
  // The request is synchronous: it is answered before the page runs again, so the page cannot
  // cancel it (window.stop()), which would list it as a failed load with its URL. Where the
  // engine refuses to send it (a document whose permissions policy turns synchronous requests
  // off, or one being unloaded), the message is dropped: the error, which names the URL, stays
  // here.
  return R"JS((function () {
  "use strict";
  var call = Function.prototype.call;
  var Request = XMLHttpRequest;
  var open = call.bind(Request.prototype.open), send = call.bind(Request.prototype.send);
  var charCodeAt = call.bind(String.prototype.charCodeAt), slice = call.bind(String.prototype.slice);
  var encode = encodeURIComponent, freeze = Object.freeze, define = Object.defineProperty;
  var maxLength = )JS" +
         std::to_string(kMaxTextLength) + R"JS(;
  var endpoint = ")JS" +
         message_prefix(secret_).toStdString() + R"JS(";
  // The text percent-encoded as UTF-8, each lone surrogate (which encodeURIComponent refuses) as
  // U+FFFD.
  function encodeText(text) {
    var encoded = "", start = 0, length = text.length;
    for (var i = 0; i < length; i++) {
      var unit = charCodeAt(text, i);
      if (unit < 0xD800 || unit > 0xDFFF) continue;
      if (unit <= 0xDBFF && i + 1 < length) {
        var next = charCodeAt(text, i + 1);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          i++;
          continue;
        }
      }
      encoded += encode(slice(text, start, i)) + "%EF%BF%BD";
      start = i + 1;
    }
    return encoded + encode(slice(text, start, length));
  }
  function postMessage(text) {
    if (typeof text !== "string" || text.length > maxLength) return;
    var request = new Request();
    try {
      open(request, "GET", endpoint + encodeText(text), false);
      send(request);
    } catch (error) {}
  }
  define(window, "ipc", {
    __proto__: null,
    value: freeze({ postMessage: postMessage }),
    writable: false, enumerable: false, configurable: false
  });
})();)JS";
}

std::string IpcChannel::frame_script() {
  // Only top-level documents send: a frame gets a channel that does nothing and holds no secret.
  return R"JS((function () {
  "use strict";
  if (window.top === window) return;
  Object.defineProperty(window, "ipc", {
    __proto__: null,
    value: Object.freeze({ postMessage: function postMessage(text) {} }),
    writable: false, enumerable: false, configurable: false
  });
})();)JS";
}

}  // namespace shell::qt
