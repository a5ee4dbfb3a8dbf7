// ---- Server setting and the desktop bridge ------------------------------------------------------
// The view dialog's server field: the page's own address normaliser, the address last applied in
// this origin, and the switch, through the desktop shell's bridge inside the shell and by
// navigation in a browser. Also the service worker's registration, which the shell turns off.

const SERVER_KEY = "tavrin_server";

// Like the shell's normaliser, except that an empty text gives the default address and that only
// a text without "http://" or "https://" in front gets "https://".
function normalizeServer(raw) {
  let text = textOf(raw).trim();
  if (!text) return DEFAULT_SERVER + APP_PATH + "/";
  if (!/^https?:\/\//i.test(text)) text = "https://" + text;
  let url;
  try {
    url = new URL(text);
  } catch {
    return "";
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return "";
  // The engine's parser escapes a space in a host where the URL Standard, and the shell with it,
  // refuses the address; no host of a server holds a "%".
  if (url.hostname.includes("%")) return "";
  const path = url.pathname.replace(/\/+$/, "") || APP_PATH;
  return url.origin + path + "/";
}

// The field shows the stored address, or the default one; a stored address that no longer
// normalises shows as an empty field.
function savedServer() {
  try {
    return normalizeServer(localStorage.getItem(SERVER_KEY) || DEFAULT_SERVER);
  } catch {
    return normalizeServer(DEFAULT_SERVER);
  }
}

function applyServer() {
  const field = $("serverUrl");
  const address = normalizeServer(field ? field.value : undefined);
  if (!address) {
    toast("Некорректный адрес сервера");
    return;
  }
  storageSet(SERVER_KEY, address);
  // Inside the shell its bridge switches the server, remembers it and loads it into the window.
  const bridge = window.TavrinDesktop;
  if (bridge && typeof bridge.setServer === "function") {
    bridge.setServer(address);
    closeViewSettings();
    return;
  }
  if (address === location.origin + location.pathname) {
    closeViewSettings();
    return;
  }
  location.assign(address);
}

function onServerFieldKeydown(event) {
  if (event.key !== "Enter") return;
  event.preventDefault();
  applyServer();
}

// Outside the shell only: inside it the page comes from the executable, and a service worker of
// the origin must not answer in its place. Service workers need a secure origin.
function registerShellCache() {
  if (window.__VELMORA_DESKTOP__) return;
  if (!("serviceWorker" in navigator)) return;
  const local = location.hostname === "127.0.0.1" || location.hostname === "localhost";
  if (location.protocol !== "https:" && !local) return;
  try {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  } catch {
    // the page works without it
  }
}
