// The documents that the stand-in server serves besides the notes API.

// JSON inside an inline script: "<" is escaped so that no text can close the script element.
function scriptJson(value) {
  return JSON.stringify(value).replace(/</g, '\\u003c');
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

// What the server answers at the application path unless it is given the real page: a page that
// says plainly that the network, not the desktop shell, answered.
export const STAND_IN_APP_PAGE = `<!DOCTYPE html>
<html lang="en">
<head><meta charset="UTF-8"><title>stand-in server page</title></head>
<body data-stand-in="notes-server"><p>This page comes from the stand-in notes server.</p></body>
</html>
`;

export const BLANK_PAGE = '<!DOCTYPE html><html><head><meta charset="UTF-8"><title>blank</title></head><body></body></html>\n';

// The provider's sign-in pop-up: reports the new token to its opener (same origin only) and closes.
export function providerPopupPage(provider, token, userId) {
  return `<!DOCTYPE html>
<html lang="ru">
<head><meta charset="UTF-8"><title>Вход через ${escapeHtml(provider)}</title></head>
<body>
<p>Вход выполнен: ${escapeHtml(userId)}</p>
<script>
(function () {
  "use strict";
  var message = { type: "velmora:login", token: ${scriptJson(token)}, user_id: ${scriptJson(userId)} };
  if (window.opener) window.opener.postMessage(message, location.origin);
  setTimeout(function () { window.close(); }, 50);
})();
</script>
</body>
</html>
`;
}

// A picture for the widget's messages: a small accent-coloured rectangle.
const WIDGET_PICTURE = "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='120' height='80'%3E" +
  "%3Crect width='120' height='80' fill='%236d5efc'/%3E%3C/svg%3E";

// The chat widget as the notes page meets it: a banner with the assistant's name and an actions
// row, a picture in a message and a picture the user attached, each with a click handler of the
// widget's own, and a message listener. `bannerDelayMs` builds the banner that long after the
// load event instead of with the document. For the tests the page records in its window:
//   received        every message event: {origin, data}
//   widgetClicks    the pictures the widget's own handlers saw clicked, by class
export function widgetPage({ bannerDelayMs = 0 } = {}) {
  const banner = '<div class="banner"><span class="name">Assistant</span><div class="actions">' +
    '<button type="button" class="cw-new-chat">+</button></div></div>';
  return `<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="UTF-8">
<title>Chat widget</title>
<style>
body { margin: 0; font: 14px system-ui, sans-serif; }
.banner { display: flex; align-items: center; gap: 8px; padding: 10px 12px; border-bottom: 1px solid #e6e8f0; }
.banner .name { font-weight: 700; flex: 1; }
.messages { padding: 12px; }
.cw-message { margin: 0 0 8px; }
.cw-image-block, .cw-user-attach-img { width: 120px; height: 80px; display: block; margin-bottom: 8px; }
</style>
</head>
<body>
${bannerDelayMs > 0 ? '' : banner}
<div class="messages" id="messages">
<img class="cw-image-block" alt="Пример" src="${WIDGET_PICTURE}">
<img class="cw-user-attach-img" title="Вложение" src="${WIDGET_PICTURE}#attached">
</div>
<script>
(function () {
  "use strict";
  window.received = [];
  window.widgetClicks = [];
  for (const image of document.querySelectorAll("img")) {
    image.addEventListener("click", function () { window.widgetClicks.push(image.className); });
  }
  window.addEventListener("message", function (event) {
    window.received.push({ origin: event.origin, data: event.data });
    if (event.origin !== location.origin) return;
    var data = event.data;
    if (!data || data.type !== "velmora:send" || typeof data.text !== "string") return;
    var line = document.createElement("p");
    line.className = "cw-message";
    line.textContent = data.text;
    document.getElementById("messages").appendChild(line);
  });
  var bannerDelay = ${Number(bannerDelayMs) || 0};
  if (bannerDelay > 0) {
    window.addEventListener("load", function () {
      setTimeout(function () { document.body.insertAdjacentHTML("afterbegin", ${scriptJson(banner)}); }, bannerDelay);
    });
  }
})();
</script>
</body>
</html>
`;
}

export const SERVICE_WORKER = `self.addEventListener("install", function () { self.skipWaiting(); });
self.addEventListener("activate", function (event) { event.waitUntil(self.clients.claim()); });
`;
