// ---- Sidebar keyboard navigation ---------------------------------------------------------------
// The arrow keys, Home and End walk the rows of the sidebar's current mode, Enter opens the row,
// and Right and Left open and close the trees' levels. The position is a mark on one row (the
// class kb-focus), not the input focus, which the arrow keys leave where it is; a row reached with
// Tab takes the mark along with the focus, and a row Enter opens takes the focus along with the
// mark. The keys count only while the sidebar is the side of the page that was pressed or focused
// last. The rows' renderers hand the input focus back to a rebuilt row through focusedRow and
// refocusRow, and put the mark back through restoreLeftNav; after a keyboard action elsewhere (a
// menu's item, the editor's closing) focusRowAfterAction and focusPaneAfterAction put the focus
// where the work goes on.

// State owned here.
let sidebarActive = false; // the sidebar was pressed or focused last, so its keys apply
let markMoves = 0; // counts the marks the user placed with the keys; a later re-mark yields to them
let refocusing = false; // refocusRow is giving the focus back to a rebuilt row

const RE_MARK_DELAY_MS = 130; // before a rebuilt row is marked again
const ENTER_MARK_DELAY_MS = 150; // before the mark is placed after Enter on a folder or tag row
const FOCUSABLE_TREE_PARTS = ["folder-chev", "folder-main", "folder-delete"];

function isTypingTarget(element) {
  if (!element || !element.tagName) return false;
  const tag = element.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || Boolean(element.isContentEditable);
}

function isModalOpen() {
  return ["modal", "viewModal"].some(isShown);
}

function isShown(id) {
  const element = $(id);
  return Boolean(element) && !element.classList.contains("hidden");
}

function leftNavContainer() {
  if (leftMode === "folders") return $("folderList");
  if (leftMode === "tags") return $("tagList");
  return $("list");
}

// The stops of the current mode, in document order: note rows in the list; folder and tag rows'
// main buttons and note rows in a tree.
function leftNavItems() {
  const container = leftNavContainer();
  if (!container) return [];
  return [...container.querySelectorAll(leftNavSelector())];
}

function isLeftNavItem(element) {
  const container = leftNavContainer();
  return Boolean(container) && container.contains(element) && element.matches(leftNavSelector());
}

function leftNavSelector() {
  return leftMode === "notes" ? ".note-item" : ".folder-main, .tree-note";
}

// The marked row, else the row that has the input focus, else the current mode's own active row.
function leftNavAnchor(items) {
  const marked = items.find((item) => item.classList.contains("kb-focus"));
  if (marked) return marked;
  const focused = document.activeElement;
  if (focused && items.includes(focused)) return focused;
  return activeNavRow(items);
}

// The selected note's row in the list; in a tree the row of the current filter, else the selected
// note's row.
function activeNavRow(items) {
  if (leftMode === "notes") return items.find((item) => item.classList.contains("active")) || null;
  const filterRow = items.find((item) => item.classList.contains("folder-main") && item.closest(".folder-node.active"));
  return filterRow || items.find((item) => item.classList.contains("tree-note") && item.classList.contains("active")) || null;
}

function setLeftNav(row, scroll) {
  for (const marked of document.querySelectorAll(".kb-focus")) marked.classList.remove("kb-focus");
  if (!row) return;
  row.classList.add("kb-focus");
  if (scroll !== false) row.scrollIntoView({ block: "nearest", inline: "nearest" });
}

// Without an anchor Down starts at the first row and Up at the last; the ends hold.
function moveLeftNav(delta) {
  const items = leftNavItems();
  if (!items.length) return;
  const anchor = leftNavAnchor(items);
  let position = delta > 0 ? -1 : items.length;
  if (anchor) position = items.indexOf(anchor);
  setLeftNav(items[Math.min(items.length - 1, Math.max(0, position + delta))], true);
}

function leftNavEdge(pos) {
  const items = leftNavItems();
  if (!items.length) return;
  setLeftNav(pos < 0 ? items[items.length - 1] : items[0], true);
}

// Enter acts on the anchor row, not on the element that held the input focus: the focus goes to
// the row first, and a note row keeps it while its note opens and the row is drawn anew.
function leftNavEnter() {
  const items = leftNavItems();
  const anchor = leftNavAnchor(items);
  if (!anchor) {
    if (items.length) setLeftNav(items[0], true);
    return;
  }
  focusNavRow(anchor);
  anchor.click();
  if (!anchor.classList.contains("folder-main")) return;
  // The folder or tag became the filter and the list is shown, the tree with its row hidden: the
  // mark, and the focus, go to the selected note's row there, else to the first row.
  setTimeout(() => focusRowAfterAction(null, anchor), ENTER_MARK_DELAY_MS);
}

// Right opens a closed level and enters an open one; Left closes an open level.
function leftNavHorizontal(dir) {
  const anchor = leftNavAnchor(leftNavItems());
  if (!anchor || !anchor.classList.contains("folder-main")) return;
  const row = anchor.closest(".folder-node");
  const chevron = row && row.querySelector(".folder-chev");
  if (!chevron || chevron.classList.contains("empty")) return;
  const expanded = chevron.textContent.trim() === COLLAPSE_MARK;
  if (dir > 0 && expanded) {
    moveLeftNav(1);
    return;
  }
  if (dir < 0 && !expanded) return;
  chevron.click();
  if (leftMode === "tags") restoreLeftNav("tagList", "data-tag", "tag", anchor.dataset.tag);
  else restoreLeftNav("folderList", "data-folder", "folder", anchor.dataset.folder);
}

// Marks a rebuilt row again, a little later; nothing happens when the row is gone by then, or when
// the user has moved the mark with the keys meanwhile.
function restoreLeftNav(containerId, attr, prop, value) {
  const text = textOf(value);
  const moves = markMoves;
  setTimeout(() => {
    if (moves !== markMoves) return;
    const container = $(containerId);
    if (!container) return;
    const row = [...container.querySelectorAll("[" + attr + "]")].find((item) => item.dataset[prop] === text);
    if (row) setLeftNav(row, false);
  }, RE_MARK_DELAY_MS);
}

function onSidebarKeydown(event) {
  if (event.defaultPrevented) return;
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const target = event.target instanceof Element ? event.target : null;
  if (isTypingTarget(target) || isModalOpen()) return;
  if (target && target.closest(".tag-clickable")) return;
  if (event.key === "Enter" && target) {
    const button = target.closest("button");
    if (button && !button.matches(".folder-main, .note-item, .tree-note")) return;
  }
  const app = $("app");
  if (app && app.classList.contains("left-hidden")) return;
  const panel = $("leftPanel");
  if (!sidebarActive && !(panel && target && panel.contains(target))) return;

  const inTree = leftMode !== "notes";
  let act = null;
  if (event.key === "ArrowDown") act = () => moveLeftNav(1);
  else if (event.key === "ArrowUp") act = () => moveLeftNav(-1);
  else if (event.key === "Home") act = () => leftNavEdge(0);
  else if (event.key === "End") act = () => leftNavEdge(-1);
  else if (event.key === "Enter") act = leftNavEnter;
  else if (event.key === "ArrowRight" && inTree) act = () => leftNavHorizontal(1);
  else if (event.key === "ArrowLeft" && inTree) act = () => leftNavHorizontal(-1);
  if (!act) return;
  event.preventDefault();
  markMoves++;
  act();
}

// A row of the current mode that the keys (Tab) give the focus to takes the mark as well, so that
// Enter opens the row the focus is on; the focus given back to a rebuilt row moves no mark.
function enterSidebar(event) {
  sidebarActive = true;
  if (!event || event.type !== "focusin" || refocusing) return;
  const row = event.target;
  if (row instanceof Element && row.matches(":focus-visible") && isLeftNavItem(row)) {
    markMoves++;
    setLeftNav(row, false);
  }
}

function leaveSidebar() {
  sidebarActive = false;
}

// The row an element lies in, by what outlives a redrawing: a note row by its note id, a folder or
// tag row by its main button's keys (part "folder-main"); null outside the rows.
function rowKeyOf(element) {
  const noteRow = element.closest(".note-item, .tree-note");
  if (noteRow) return { noteId: noteRow.dataset.noteId, part: null };
  const main = rowMainOf(element);
  return main ? { tag: main.dataset.tag, folder: main.dataset.folder, part: "folder-main" } : null;
}

// The element of a container that a row key names: a note row, or the named part of a folder or
// tag row; null when the container has none.
function rowElement(container, key) {
  if (key.part === null) {
    return [...container.querySelectorAll(".note-item, .tree-note")].find((row) => row.dataset.noteId === key.noteId) || null;
  }
  const main = [...container.querySelectorAll(".folder-main")]
    .find((item) => item.dataset.tag === key.tag && item.dataset.folder === key.folder);
  if (!main) return null;
  return key.part === "folder-main" ? main : main.parentElement.querySelector("." + key.part);
}

// Which row of a container holds the input focus: a note row, or a control of a folder or tag row
// (its part); null when the focus is elsewhere.
function focusedRow(container) {
  const focused = document.activeElement;
  if (!focused || !container.contains(focused)) return null;
  if (focused.matches(".note-item, .tree-note")) return rowKeyOf(focused);
  const part = FOCUSABLE_TREE_PARTS.find((cls) => focused.classList.contains(cls));
  const key = part ? rowKeyOf(focused) : null;
  return key && { ...key, part };
}

// Gives the input focus back to the rebuilt counterpart of a row focusedRow found, without
// scrolling.
function refocusRow(container, focus) {
  const element = focus ? rowElement(container, focus) : null;
  if (element) focusQuietly(element);
}

// Focuses without scrolling, and without the mark that a focus brought by the keys moves.
function focusQuietly(element) {
  refocusing = true;
  try {
    element.focus({ preventScroll: true });
  } finally {
    refocusing = false;
  }
}

function focusNavRow(row) {
  setLeftNav(row, false);
  focusQuietly(row);
}

// Whether the focus may move on after a keyboard action: it is still where the action left it
// (`left`) or nowhere (on the body, where a removed or hidden element leaves it), so it never
// leaves a place the user chose meanwhile; and no dialog (the editor, the view dialog, the sign-in
// gate) holds the page.
function focusMayMoveFrom(left) {
  if (isModalOpen() || isShown("loginGate")) return false;
  const focused = document.activeElement;
  return !focused || focused === document.body || focused === left;
}

// After a keyboard action on a row (`key` as rowKeyOf gives it, or null): the mark goes to that row
// as the current mode draws it now, else, where the mode shows no such row, to the mode's active
// row, else to its first row; the focus goes along when focusMayMoveFrom allows. A note has a row
// under each of its tags: the one that still holds `left` is the row acted on.
function focusRowAfterAction(key, left) {
  const items = leftNavItems();
  const container = leftNavContainer();
  const held = left && left.isConnected ? items.find((item) => item.contains(left)) : null;
  const keyed = held || (key && container ? rowElement(container, key) : null);
  const row = (keyed && items.includes(keyed) ? keyed : null) || activeNavRow(items) || items[0];
  if (!row) return;
  if (focusMayMoveFrom(left)) focusNavRow(row);
  else setLeftNav(row, false);
}

// After a keyboard action that opened a note: the focus goes to the note's pane, and the sidebar's
// keys give way, so that the arrow keys scroll the note and Tab goes on into it. False when the
// focus may not move or no note is shown.
function focusPaneAfterAction(left) {
  if (!focusMayMoveFrom(left) || !focusDetailPane()) return false;
  leaveSidebar();
  return true;
}
