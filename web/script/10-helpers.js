// ---- Shared helpers -----------------------------------------------------------------------------

// State owned here.
let toastTimer = null; // the one hide timer of every toast
let dateFormatter = null; // built on first use

// fmtDate's texts by the value given, so that redrawing a list formats no date twice; emptied when
// it reaches its limit.
const dateTexts = new Map();
// Scroll offsets the page gave a scrolling area itself, by the area, until their scroll event.
const placedScrolls = new WeakMap();
const DATE_TEXTS_LIMIT = 5000;
const REMEMBERED_SIZE_NOTICE = "ResizeObserver loop limit exceeded";

function $(id) {
  return document.getElementById(id);
}

// Attaches a listener to the element of that id, when the page has it.
function listen(id, type, handler) {
  const target = $(id);
  if (target) target.addEventListener(type, handler);
}

function el(tag, cls, text) {
  const node = document.createElement(tag);
  if (cls) node.className = cls;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

// Local storage is best effort everywhere: disabled storage, a full quota or a refused write
// leave the default in place.
function storageGet(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function storageSet(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage is optional
  }
}

function storageRemove(key) {
  try {
    localStorage.removeItem(key);
  } catch {
    // storage is optional
  }
}

// Runs `work` once the frame after this task has been drawn, so that what the task drew is shown
// before `work` runs. A hidden page draws no frames: there it runs in a task of its own.
function afterNextFrame(work) {
  if (document.visibilityState === "hidden") setTimeout(work, 0);
  else requestAnimationFrame(() => setTimeout(work, 0));
}

// Puts a scrolling area drawn anew at the offset its predecessor had, so that the reader stays
// where they were. Nothing moves on screen, but the browser still sends a scroll event with the
// next frame; isPlacedScroll tells it from the user's scrolls.
function placeScroll(area, offset) {
  area.scrollTop = offset;
  if (area.scrollTop) placedScrolls.set(area, area.scrollTop);
}

// True for the scroll event that follows placeScroll, when the area is still at the placed offset
// (a scroll of the user's in the same frame has moved it on).
function isPlacedScroll(event) {
  const area = event.target;
  if (!placedScrolls.has(area)) return false;
  const placed = placedScrolls.get(area);
  placedScrolls.delete(area);
  return area.scrollTop === placed;
}

// Puts a region's new rows in place of its old ones in one step. The region keeps its scroll
// offset by itself: no layout runs between taking the old rows out and putting the new ones in, so
// the offset is only held against the new rows. Reading or setting it here would force a layout of
// every new row before the frame lays them out anyway.
function replaceRows(container, rows) {
  container.replaceChildren(rows);
}

// A long region's rows are laid out only near the view (content-visibility in the style sheet);
// out of view a row holds a given height. A region rebuilt at a scroll offset keeps the rows in
// view where they were when each new row above the view's bottom holds the height its predecessor
// had (rows further down only move the scroll bar). These are those heights, of the content box as
// the rows hold them, keyed; read before the region changes, while its layout is still clean. A
// region that is not laid out gives none.
function rowHeights(container, selector, keyOf) {
  const heights = new Map();
  const rows = container.querySelectorAll(selector);
  if (!rows.length || !rows[0].getBoundingClientRect().height) return heights;
  const bottom = container.getBoundingClientRect().bottom;
  // The first row below the view, by bisection: the rows are in document order, top to bottom.
  let low = 0;
  let high = rows.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (rows[middle].getBoundingClientRect().top < bottom) low = middle + 1;
    else high = middle;
  }
  const frame = rowFrame(rows[0]);
  for (let i = 0; i < low; i++) heights.set(keyOf(rows[i]), rows[i].getBoundingClientRect().height - frame);
  return heights;
}

// A row's padding and border, top and bottom: its height outside its content box.
function rowFrame(row) {
  const style = getComputedStyle(row);
  return [style.paddingTop, style.paddingBottom, style.borderTopWidth, style.borderBottomWidth]
    .reduce((sum, value) => sum + parseFloat(value), 0);
}

// What a row holds out of view: its own height once it has been shown, else this one.
function holdRowHeight(row, height) {
  if (height > 0) row.style.containIntrinsicBlockSize = "auto " + height + "px";
}

// The desktop shell's engine (Chromium 102) records a row's own height, the remembered size above,
// through a size observer of its own; in the frame in which elements first come under it, it
// reports that observer as an error of the window with this message and no error object, which
// the shell prints on its terminal. Nothing is lost: the heights are recorded a frame later, and
// later engines report nothing. The report is dropped before any other listener sees it; a thrown
// error carries its error object and is never taken for it.
function dropRememberedSizeNotice(event) {
  if (event.error || event.message !== REMEMBERED_SIZE_NOTICE) return;
  event.preventDefault();
  event.stopImmediatePropagation();
}

// null and undefined become "", anything else its text.
function textOf(value) {
  return value === undefined || value === null ? "" : String(value);
}

// The message of a failure, for the toasts that report it after "Не удалось …: ".
function failureText(err) {
  return (err && err.message) || String(err);
}

// The text made for a key, kept in `texts` so that a redraw makes none twice; the kept texts are
// dropped all at once when they reach `limit`.
function keptText(texts, limit, key, make) {
  let text = texts.get(key);
  if (text === undefined) {
    if (texts.size >= limit) texts.clear();
    text = make();
    texts.set(key, text);
  }
  return text;
}

function fmtDate(value) {
  if (!value) return "";
  return keptText(dateTexts, DATE_TEXTS_LIMIT, typeof value + ":" + String(value), () => formatDate(value));
}

function formatDate(value) {
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return String(value);
  try {
    if (!dateFormatter) {
      dateFormatter = new Intl.DateTimeFormat("ru-RU", {
        day: "2-digit", month: "short", year: "numeric", hour: "2-digit", minute: "2-digit",
      });
    }
    return dateFormatter.format(date);
  } catch {
    return date.toLocaleString();
  }
}

function collapse(s) {
  return textOf(s).replace(/\s+/g, " ").trim();
}

function snippet(text, max) {
  const flat = collapse(text);
  return flat.length <= max ? flat : flat.slice(0, max - 1) + "…";
}

function deriveTitle(body) {
  const firstLine = textOf(body).split("\n")[0];
  const title = firstLine.replace(/^#+\s*/, "").trim();
  if (!title) return "Без названия";
  return title.length > 80 ? title.slice(0, 77) + "…" : title;
}

function parseTags(raw) {
  const seen = new Set();
  const tags = [];
  for (const piece of textOf(raw).split(",")) {
    const tag = piece.trim();
    const folded = tag.toLowerCase();
    if (!tag || seen.has(folded)) continue;
    seen.add(folded);
    tags.push(tag);
  }
  return tags.slice(0, 30);
}

function plural(n, one, few, many) {
  const a = Math.abs(n) % 100;
  const b = a % 10;
  if (a >= 11 && a <= 19) return many;
  if (b >= 2 && b <= 4) return few;
  if (b === 1) return one;
  return many;
}

// One hide timer serves every toast: a new one replaces the text and restarts the delay.
function toast(message) {
  const box = $("toast");
  box.textContent = message;
  box.classList.add("show");
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => box.classList.remove("show"), 2400);
}

function copyId(id) {
  const text = textOf(id);
  const clipboard = navigator.clipboard;
  if (clipboard && typeof clipboard.writeText === "function") {
    let writing;
    try {
      writing = clipboard.writeText(text);
    } catch (err) {
      writing = Promise.reject(err);
    }
    Promise.resolve(writing).then(() => toast("ID скопирован"), () => toast("Не удалось скопировать"));
    return;
  }
  try {
    copyThroughTextArea(text);
    toast("ID скопирован");
  } catch {
    toast("Не удалось скопировать");
  }
}

// The copy without the clipboard interface: a hidden text area holding the text, selected and
// copied, and removed again whatever the outcome. Gives the copy command's answer; throws what it
// throws.
function copyThroughTextArea(text) {
  const area = el("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  try {
    area.select();
    return document.execCommand("copy");
  } finally {
    area.remove();
  }
}

function showError(err) {
  let message;
  if (err && err.message) message = String(err.message);
  else message = err ? String(err) : "Ошибка";
  const banner = $("error");
  banner.textContent = "Не удалось прочитать заметки: " + message;
  banner.classList.add("show");
}

function clearError() {
  $("error").classList.remove("show");
}

// A click on a dialog's backdrop closes it only when the press began there too: a text selection
// that starts in the card and ends on the backdrop gives a click on the backdrop as well.
function closeOnBackdrop(id, close) {
  const dialog = $(id);
  if (!dialog) return;
  let pressedOnBackdrop = false;
  dialog.addEventListener("pointerdown", (event) => {
    pressedOnBackdrop = event.target === dialog;
  });
  dialog.addEventListener("click", (event) => {
    if (event.target === dialog && pressedOnBackdrop) close();
    pressedOnBackdrop = false;
  });
}
