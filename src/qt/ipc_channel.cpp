#include "qt/ipc_channel.h"

#include <QBuffer>
#include <QByteArray>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <random>
#include <utility>

namespace shell::qt {
namespace {

std::string random_hex(int bytes) {
  std::random_device device;
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < bytes; ++i) {
    const unsigned value = device() & 0xFF;
    text += kDigits[value >> 4];
    text += kDigits[value & 0xF];
  }
  return text;
}

}  // namespace

void register_ipc_scheme() {
  QWebEngineUrlScheme ipc(kIpcScheme);
  ipc.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Reachable by XHR from documents of any origin, https included, whatever their CSP says.
  ipc.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
               QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(ipc);
}

IpcChannel::IpcChannel(Receiver receiver)
    : secret_(random_hex(16)), receiver_(std::move(receiver)) {}

void IpcChannel::requestStarted(QWebEngineUrlRequestJob* job) {
  // velmora-ipc:post/<secret>/<percent-encoded text>; the secret is known only to the documents
  // of the main view, so pop-ups and other pages of the profile cannot use the channel.
  const QByteArray request_url = job->requestUrl().toEncoded();
  const QByteArray prefix =
      QByteArray(kIpcScheme) + ":post/" + QByteArray::fromStdString(secret_) + "/";
  if (request_url.startsWith(prefix)) {
    const QByteArray text = QByteArray::fromPercentEncoding(request_url.mid(prefix.size()));
    receiver_(job->initiator(), text.toStdString());
  }
  auto* empty = new QBuffer(job);
  job->reply("text/plain", empty);
}

std::string IpcChannel::script() const {
  // Defines window.ipc before any script of the document: a frozen object whose postMessage
  // hands text to the shell. What it captures here cannot be swapped by the page later. Every
  // document gets the channel, but only the top-level document's messages are sent: in a frame
  // postMessage does nothing.
  return R"JS((function () {
  "use strict";
  var Request = XMLHttpRequest, open = Request.prototype.open, send = Request.prototype.send;
  var encode = encodeURIComponent, replace = String.prototype.replace;
  var endpoint = ")JS" +
         std::string(kIpcScheme) + ":post/" + secret_ + R"JS(/";
  var loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
  var isTopLevel = window.top === window;
  function postMessage(text) {
    if (!isTopLevel || typeof text !== "string") return;
    var request = new Request();
    open.call(request, "GET", endpoint + encode(replace.call(text, loneSurrogate, "\uFFFD")), true);
    send.call(request);
  }
  Object.defineProperty(window, "ipc", {
    value: Object.freeze({ postMessage: postMessage }),
    writable: false, enumerable: false, configurable: false
  });
})();)JS";
}

}  // namespace shell::qt
