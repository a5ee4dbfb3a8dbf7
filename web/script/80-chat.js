// ---- Chat panel and quick actions -------------------------------------------------------------
// The right panel embeds the server's chat widget, a page of our own origin, in a frame that is
// started late (after the notes show, when the browser is idle) so that it does not slow down
// the first notes request. Other sections hand texts to the chat through sendChat; the widget's
// reply is its own business.

// State owned here.
let chatFrame = null; // the widget's frame, made once per page load
let chatReady = false; // the frame has loaded; never reset

const CHAT_IDLE_TIMEOUT_MS = 1200;
const CHAT_FALLBACK_DELAY_MS = 250;
const CHAT_WIDGET_PATH = "/widget?model=" + encodeURIComponent(MODEL) + "&lang=ru";

// The light placeholder until the browser has time for the widget.
function scheduleChat() {
  const host = $("chatHost");
  if (!host) return;
  const placeholder = el("div", "chat-loading");
  placeholder.append(el("div", "spinner"), el("div", "", "Чат загружается…"));
  host.replaceChildren(placeholder);
  if (typeof window.requestIdleCallback === "function") {
    window.requestIdleCallback(createChat, { timeout: CHAT_IDLE_TIMEOUT_MS });
  } else {
    setTimeout(createChat, CHAT_FALLBACK_DELAY_MS);
  }
}

function createChat() {
  const host = $("chatHost");
  if (!host) return;
  const frame = el("iframe");
  frame.id = "chat";
  frame.title = "Чат с секретарём";
  frame.setAttribute("allow", "clipboard-write; camera; display-capture; autoplay");
  frame.src = CHAT_WIDGET_PATH;
  frame.addEventListener("load", onChatLoad);
  chatFrame = frame;
  host.replaceChildren(frame);
}

function onChatLoad() {
  chatReady = true;
}

// Texts of blanks are dropped silently; before the widget has loaded nothing is sent.
function sendChat(text) {
  const message = textOf(text).trim();
  if (!message) return;
  const target = chatFrame && chatFrame.contentWindow;
  if (!chatReady || !target) {
    toast("Чат ещё загружается, попробуйте через секунду");
    return;
  }
  // The widget is served from our own origin, and the message goes nowhere else.
  target.postMessage({ type: "velmora:send", text: message }, location.origin);
  toast("Отправлено в чат");
}

// "Спросить агента": the search text goes to the chat; the search itself is left as it is.
function askAgent() {
  const query = $("search").value.trim();
  if (!query) {
    toast("Введите запрос в поиск");
    return;
  }
  sendChat("Найди в заметках: " + query);
}
