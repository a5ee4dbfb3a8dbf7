// ---- Chat panel, quick actions and photo lightbox -----------------------------------------------
// The right panel embeds the server's chat widget, a page of our own origin, in a frame that is
// started late (after the notes show, when the browser is idle) so that it does not slow down
// the first notes request. The page adapts the widget from outside: it names it "Секретарь", adds
// the button that hides the chat panel, and shows its pictures in the page's own lightbox. Other
// sections hand texts to the chat through sendChat; the widget's reply is its own business.

// State owned here.
let chatFrame = null; // the widget's frame, made once per page load
let chatReady = false; // the frame has loaded; never reset

const CHAT_IDLE_TIMEOUT_MS = 1200;
const CHAT_FALLBACK_DELAY_MS = 250;
const CHAT_WIDGET_PATH = "/widget?model=" + encodeURIComponent(MODEL) + "&lang=ru";
const CHAT_NAME = "Секретарь";
// The widget may build its banner after its load event; later runs catch up with it.
const CHAT_BANNER_RUNS_MS = [600, 1600];
const CHAT_PHOTO_SELECTOR = "img.cw-user-attach-img, img.cw-image-block";
const SVG_NS = "http://www.w3.org/2000/svg";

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

// Runs again whenever the widget reloads itself inside the frame: a new document gets its own
// name, button and picture listener.
function onChatLoad() {
  chatReady = true;
  adaptChatBanner();
  for (const delay of CHAT_BANNER_RUNS_MS) setTimeout(adaptChatBanner, delay);
  try {
    installChatPhotoViewer(chatFrame.contentDocument);
  } catch {
    // a document we cannot reach keeps the widget's own picture viewer
  }
}

// Each run looks for the hide button first, so a document gets it once.
function adaptChatBanner() {
  try {
    const doc = chatFrame && chatFrame.contentDocument;
    if (!doc) return;
    const name = doc.querySelector(".banner .name");
    if (name) name.textContent = CHAT_NAME;
    const title = doc.querySelector("title");
    if (title) title.textContent = CHAT_NAME;
    const actions = doc.querySelector(".banner .actions");
    if (actions && !doc.getElementById("chatDockBtn")) actions.appendChild(chatDockButton(doc));
  } catch {
    // the widget stays as it made itself
  }
}

// The page's only way to hide the chat panel; the edge tab brings it back.
function chatDockButton(doc) {
  const button = doc.createElement("button");
  button.type = "button";
  button.id = "chatDockBtn";
  button.className = "icon-btn";
  button.title = "Скрыть чат";
  button.setAttribute("aria-label", "Скрыть чат");
  const icon = doc.createElementNS(SVG_NS, "svg");
  const attributes = {
    viewBox: "0 0 24 24", fill: "none", stroke: "currentColor", "stroke-width": "2",
    "stroke-linecap": "round", "stroke-linejoin": "round", "aria-hidden": "true",
  };
  for (const [name, value] of Object.entries(attributes)) icon.setAttribute(name, value);
  const chevron = doc.createElementNS(SVG_NS, "path");
  chevron.setAttribute("d", "m9 18 6-6-6-6");
  icon.appendChild(chevron);
  button.appendChild(icon);
  button.addEventListener("click", (event) => {
    event.preventDefault();
    event.stopPropagation();
    setPanelHidden("right", true);
  });
  return button;
}

// Listens in the capture phase at the document, so that a click on a picture reaches neither the
// picture nor the widget's own handlers.
function installChatPhotoViewer(doc) {
  if (!doc || doc.__tavrinPhotoViewer) return;
  doc.__tavrinPhotoViewer = true;
  doc.addEventListener("click", (event) => {
    const target = event.target;
    const photo = target && typeof target.closest === "function" ? target.closest(CHAT_PHOTO_SELECTOR) : null;
    if (!photo) return;
    event.preventDefault();
    event.stopPropagation();
    openPhotoLightbox(photo.currentSrc || photo.getAttribute("src"), photo.alt || photo.title || "");
  }, true);
}

// The lightbox takes the focus out of the chat frame, where the click left it, so that Escape
// reaches the page and closes it.
function openPhotoLightbox(src, alt) {
  if (!src) return;
  const box = $("photoLightbox");
  const image = $("photoLightboxImg");
  if (!box || !image) return;
  image.src = src;
  image.alt = alt || "";
  box.classList.remove("hidden");
  box.focus();
}

// Dropping the source releases the picture.
function closePhotoLightbox() {
  const box = $("photoLightbox");
  const image = $("photoLightboxImg");
  if (box) box.classList.add("hidden");
  if (image) image.removeAttribute("src");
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
