// ---- Context menus and their actions -----------------------------------------------------------
// One floating menu serves the notes, folders and tags of the sidebar: a right click on a row, or
// its "⋯" button, fills it anew and places it inside the window. Its items call the operations of
// the other sections, or the note, folder and tag actions built here from the notes API; each
// action ends by reloading the notes. The rows' "⋯" buttons answer through their container's
// click listeners, like the rows themselves, and the menus' keys come from the page's document key
// listener. A menu opened from the keyboard takes the focus and is worked with the keys, as desktop
// menus are, and an item run from it leaves the focus where the work goes on; one opened by the
// pointer leaves the focus be.

// State owned here.
let menuOpener = null; // the element whose keys opened the menu, which gets the focus back
let menuRow = null; // the row of that element (rowKeyOf), where the focus goes after an item ran

const CTX_SEPARATOR = "-";
const MENU_MARGIN_PX = 8; // kept between the menu and the window's edges
const MENU_BUTTON_GAP_PX = 4; // between a "⋯" button and the menu it opens
const ITEM_MENU_MARK = "\u22EF";

// The "⋯" button of a row; its container's listeners open the row's menu.
function menuSpan() {
  const button = el("span", "item-menu", ITEM_MENU_MARK);
  button.setAttribute("role", "button");
  button.tabIndex = 0;
  button.title = "Действия";
  return button;
}

// Every menu starts with its header, which names it (the menu's aria-labelledby).
function ctxHead(text) {
  const head = el("div", "ctx-head", text);
  head.id = "ctxMenuHead";
  return head;
}

// A menu item: the menu closes first, then the action runs; a failure of the action, at once or
// when it completes, is shown in the toast. Run from a menu that held the focus, the item leaves
// the focus, once the action has ended, on the row the menu belongs to; with `opts.pane`, on the
// note's pane when the action resolves to true (it opened the note there).
function ctxAction(label, fn, opts) {
  const item = el("button", opts && opts.danger ? "ctx-item danger" : "ctx-item", label);
  item.type = "button";
  item.setAttribute("role", "menuitem");
  // The menu's keys move the focus over the items; Tab leaves the menu.
  item.tabIndex = -1;
  item.addEventListener("click", (event) => {
    event.preventDefault();
    event.stopPropagation();
    const opener = menuOpener;
    const row = menuRow;
    const left = hideCtxMenu() || opener;
    let done;
    try {
      done = fn();
    } catch (err) {
      done = Promise.reject(err);
    }
    Promise.resolve(done)
      .catch((err) => toast(failureText(err)))
      .then((result) => {
        if (!opener) return;
        const toPane = Boolean(opts && opts.pane) && result === true;
        if (!(toPane && focusPaneAfterAction(left))) focusRowAfterAction(row, left);
      });
  });
  return item;
}

// Opens the menu at the point, moved left or up to stay 8 px inside the window; a menu larger than
// the window keeps its left or top edge 8 px from it. True when it opened.
function showCtxMenu(items, x, y) {
  const menu = $("ctxMenu");
  if (!menu) return false;
  const entries = document.createDocumentFragment();
  for (const item of items) {
    if (!item) continue;
    entries.appendChild(item === CTX_SEPARATOR ? menuSeparator() : item);
  }
  menuOpener = null;
  menuRow = null;
  menu.replaceChildren(entries);
  menu.classList.remove("hidden");
  menu.style.left = "0px";
  menu.style.top = "0px";
  const width = menu.offsetWidth;
  const height = menu.offsetHeight;
  const left = Math.max(MENU_MARGIN_PX, Math.min(x, window.innerWidth - width - MENU_MARGIN_PX));
  const top = Math.max(MENU_MARGIN_PX, Math.min(y, window.innerHeight - height - MENU_MARGIN_PX));
  menu.style.left = left + "px";
  menu.style.top = top + "px";
  return true;
}

function menuSeparator() {
  const separator = el("div", "ctx-sep");
  separator.setAttribute("role", "separator");
  return separator;
}

// A menu that holds the focus hands it back to the element that opened it, so that the keys go on
// from there; the focus would otherwise stay on a hidden item and then fall to the page. When a
// reload drew the rows anew while the menu was open, the opener's counterpart takes it. Returns the
// element that got the focus, if any.
function hideCtxMenu() {
  const menu = $("ctxMenu");
  if (!menu) return null;
  const opener = menuOpener;
  const row = menuRow;
  menuOpener = null;
  menuRow = null;
  const focusInside = menu.contains(document.activeElement);
  menu.classList.add("hidden");
  if (!focusInside || !opener) return null;
  const back = opener.isConnected ? opener : redrawnOpener(opener, row);
  if (back) back.focus({ preventScroll: true });
  return back;
}

// The counterpart of a menu's opener among rows drawn anew: the row's "⋯" for a "⋯", else the row
// (a note row, or a folder or tag row's main button); null when the row is gone.
function redrawnOpener(opener, row) {
  const container = leftNavContainer();
  const found = row && container ? rowElement(container, row) : null;
  return found && opener.matches(".item-menu") ? rowMenuButton(found) : found;
}

function menuItems() {
  const menu = $("ctxMenu");
  return menu ? [...menu.querySelectorAll(".ctx-item")] : [];
}

// The menu opened by the keys takes the focus on its first item.
function enterMenu(opener) {
  const first = menuItems()[0];
  if (!first) return;
  menuOpener = opener;
  menuRow = rowKeyOf(opener);
  first.focus({ preventScroll: true });
}

// The menus' keys, from the page's document key listener: the keys that open a row's menu, the
// open menu's own keys while it holds the focus, and Escape, which closes it wherever the focus is.
function onMenuKeydown(event) {
  if (openMenuByKey(event) || walkMenu(event)) return;
  if (event.key === "Escape") hideCtxMenu();
}

// The context-menu key, or Shift+F10, as desktop menus take them.
function isMenuKey(event) {
  if (event.key === "ContextMenu") return true;
  return event.key === "F10" && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
}

// Enter or Space on a focused "⋯", or the context-menu key or Shift+F10 on any focused part of a
// row, opens the row's menu below its "⋯" with the focus on the first item. True when the key was
// such a one: it is prevented, so that the sidebar's keys leave it alone and the browser shows no
// menu of its own.
function openMenuByKey(event) {
  const target = event.target instanceof Element ? event.target : null;
  if (!target) return false;
  let button = null;
  if (event.key === "Enter" || event.key === " ") button = target.closest(".item-menu");
  else if (isMenuKey(event)) button = rowMenuButton(target);
  if (!button) return false;
  event.preventDefault();
  if (openMenuBelow(button)) enterMenu(target);
  return true;
}

function rowMenuButton(element) {
  const row = element.closest(".note-item, .tree-note, .folder-node");
  return row ? row.querySelector(".item-menu") : null;
}

// The keys of the menu while it holds the focus: Up and Down move between the items and wrap,
// Home and End go to the first and the last, Enter and Space run the item, Escape closes the menu,
// and Tab closes it and goes on from the element that opened it. False when the focus is not on
// an item.
function walkMenu(event) {
  const items = menuItems();
  const at = items.indexOf(document.activeElement);
  if (at < 0) return false;
  const last = items.length - 1;
  let next = -1;
  if (event.key === "ArrowDown") next = at === last ? 0 : at + 1;
  else if (event.key === "ArrowUp") next = at === 0 ? last : at - 1;
  else if (event.key === "Home") next = 0;
  else if (event.key === "End") next = last;

  if (next >= 0) {
    event.preventDefault();
    items[next].focus({ preventScroll: true });
  } else if (event.key === "Enter" || event.key === " ") {
    event.preventDefault();
    items[at].click();
  } else if (event.key === "Escape") {
    event.preventDefault();
    hideCtxMenu();
  } else if (event.key === "Tab") {
    // Not prevented: the key's own move starts from the element the focus went back to.
    hideCtxMenu();
  }
  return true;
}

function noteById(id) {
  return notes.find((note) => note && note.id === id) || null;
}

// The open functions tell whether the menu opened.
function openNoteMenu(id, x, y) {
  const summary = noteById(id);
  if (!summary) return false;
  return showCtxMenu([
    ctxHead(noteTitle(summary)),
    ctxAction("Открыть", () => selectNote(id)),
    ctxAction("История версий", () => openNoteHistory(id), { pane: true }),
    ctxAction("Изменить", () => editNote(id)),
    ctxAction("Обсудить с секретарём", () => discussNote(summary)),
    ctxAction("Скачать .md", () => downloadListedNote(summary)),
    CTX_SEPARATOR,
    ctxAction("Дублировать", () => duplicateNote(summary)),
    ctxAction("Переместить в папку…", () => moveNote(summary)),
    ctxAction("Изменить теги", () => editNote(id)),
    ctxAction("Копировать ID", () => copyText(id, "ID скопирован")),
    CTX_SEPARATOR,
    ctxAction("Удалить", () => removeNote(summary), { danger: true }),
  ], x, y);
}

function openFolderMenu(folder, label, x, y) {
  const key = textOf(folder);
  const realFolder = key !== "" && key !== NO_FOLDER_KEY;
  const fallback = key === NO_FOLDER_KEY ? "Без папки" : key || "Все заметки";
  const items = [
    ctxHead(label || fallback),
    ctxAction("Открыть заметки", () => selectFolderPath(key)),
    ctxAction("Новая заметка", () => {
      selectFolder(key);
      openEditor(null);
    }),
    ctxAction("Новая подпапка", () => createSubfolder(key)),
  ];
  if (realFolder) {
    items.push(
      CTX_SEPARATOR,
      ctxAction(collapsedFolders.has(key) ? "Развернуть" : "Свернуть", () => toggleFolder(key)),
      CTX_SEPARATOR,
      ctxAction("Удалить папку", () => deleteFolder(key), { danger: true }),
    );
  }
  return showCtxMenu(items, x, y);
}

function openTagMenu(tag, x, y) {
  return showCtxMenu([
    ctxHead("#" + tag),
    ctxAction("Показать заметки", () => selectTag(tag)),
    ctxAction("Задать иконку", () => setTagIcon(tag)),
    ctxAction("Обновить иконки всех тегов", () => backfillTagIcons()),
    ctxAction("Копировать тег", () => copyText(tag, "Тег скопирован")),
    CTX_SEPARATOR,
    ctxAction("Убрать тег из заметок", () => removeTag(tag), { danger: true }),
  ], x, y);
}

// The menu of a tree row's main button: its tag's, else its folder's; the tag tree's first row
// ("Все заметки", an empty tag) has none.
function openTreeRowMenu(main, x, y) {
  const tag = main.dataset.tag;
  if (tag) return openTagMenu(tag, x, y);
  if (!main.hasAttribute("data-folder")) return false;
  const label = main.querySelector(".folder-label");
  return openFolderMenu(main.dataset.folder, label ? label.textContent : "", x, y);
}

// A right click on a note row opens the note menu; in a tree, one on a row's main button opens the
// tag or folder menu. Anywhere else the browser's own menu shows.
function onRowContextMenu(event) {
  const inList = event.currentTarget.id === "list";
  const noteRow = event.target.closest(inList ? ".note-item" : ".tree-note");
  if (noteRow) {
    event.preventDefault();
    openNoteMenu(rowNoteId(noteRow), event.clientX, event.clientY);
    return;
  }
  const main = inList ? null : event.target.closest(".folder-main");
  if (!main) return;
  event.preventDefault();
  openTreeRowMenu(main, event.clientX, event.clientY);
}

// A click on a "⋯" button opens its row's menu below it and goes no further: the row is not
// opened. True when the click was on one.
function itemMenuEvent(event) {
  const button = event.target.closest(".item-menu");
  if (!button) return false;
  event.preventDefault();
  event.stopPropagation();
  openMenuBelow(button);
  return true;
}

// Opens the menu of a "⋯" button's row at the button's left edge, 4 px below it; true when it
// opened.
function openMenuBelow(button) {
  const box = button.getBoundingClientRect();
  const x = box.left;
  const y = box.bottom + MENU_BUTTON_GAP_PX;
  const noteRow = button.closest(".note-item, .tree-note");
  if (noteRow) return openNoteMenu(rowNoteId(noteRow), x, y);
  const main = rowMainOf(button);
  return Boolean(main) && openTreeRowMenu(main, x, y);
}

// A scroll anywhere closes the menu, which would otherwise float away from the row it belongs to;
// a redraw that keeps a pane where the user was reading does not count, as nothing moved.
function onDocumentScroll(event) {
  if (!isPlacedScroll(event)) hideCtxMenu();
}

// Installed last among the page's listeners: the rows' right clicks, and what closes the menu
// besides Escape (a click that reaches the document, a scroll, a resize).
function attachContextMenus() {
  for (const id of ["list", "folderList", "tagList"]) listen(id, "contextmenu", onRowContextMenu);
  listen("ctxMenu", "click", (event) => event.stopPropagation());
  listen("ctxMenu", "contextmenu", (event) => event.preventDefault());
  document.addEventListener("click", hideCtxMenu);
  document.addEventListener("scroll", onDocumentScroll, true);
  window.addEventListener("resize", hideCtxMenu);
}

// The note as the server holds it now; the actions that save it stop when the reply lacks it.
async function fullNote(id) {
  return fetchNote(id, "Не удалось прочитать заметку: ");
}

function noteTagList(note) {
  return Array.isArray(note.tags) ? note.tags : [];
}

// True when the note's history is shown.
async function openNoteHistory(id) {
  if (!(await selectNote(id))) return false;
  openDetailTab("history");
  return true;
}

async function editNote(id) {
  openEditor(await fullNote(id));
}

function discussNote(note) {
  sendChat("Обсуди заметку <" + noteTitle(note) + "> (id " + textOf(note.id) + ").");
}

// The whole note as the server holds it: the list's summary lacks the body and the dates, so when
// the note cannot be read nothing is exported, and the menu's toast says why.
async function downloadListedNote(summary) {
  downloadNote(await fullNote(summary.id));
}

// The copy is opened unless the user has chosen a note while it was made.
async function duplicateNote(summary) {
  const mark = selectionMark();
  const note = await fullNote(summary.id);
  const reply = await notesCall({
    action: "save",
    title: noteTitle(note) + " (копия)",
    body: note.body || "",
    tags: noteTagList(note),
    folder: note.folder || "",
    source: "page",
  });
  await refreshNotes(false);
  if (reply && reply.id && selectionMark() === mark) await selectNote(reply.id);
  toast("Заметка продублирована");
}

// An empty answer takes the note out of its folder; cancelling sends nothing.
async function moveNote(summary) {
  const note = await fullNote(summary.id);
  const answer = prompt("Папка для заметки (пусто — без папки)", note.folder || "");
  if (answer === null) return;
  await notesCall({
    action: "save",
    id: summary.id,
    title: note.title || "",
    body: note.body || "",
    tags: noteTagList(note),
    folder: answer.trim(),
    expected_revision: note.revision,
    source: "page",
  });
  await refreshNotes(false);
  renderFolderOptions();
  toast("Заметка перемещена");
}

async function copyText(text, label) {
  const value = textOf(text);
  const copied = label || "Скопировано";
  try {
    await navigator.clipboard.writeText(value);
    toast(copied);
    return;
  } catch {
    // the text area below is the other way
  }
  let done = false;
  try {
    done = copyThroughTextArea(value);
  } catch {
    done = false;
  }
  toast(done ? copied : "Не удалось скопировать");
}

// "Все заметки" and "Без папки" get a folder at the top level.
async function createSubfolder(parent) {
  const name = textOf(prompt("Имя подпапки", "")).trim();
  if (!name) return;
  const path = parent && parent !== NO_FOLDER_KEY ? parent + "/" + name : name;
  await makeFolder(path, "Подпапка создана", "Не удалось создать подпапку: ");
}

async function setTagIcon(tag) {
  const answer = prompt("Emoji для тега #" + tag, tagIcon(tag));
  if (answer === null) return;
  try {
    await notesCall({ action: "tag_set_icon", tag, icon: answer.trim() });
    await refreshNotes(false);
    renderTagsList();
    toast("Иконка тега обновлена");
  } catch (err) {
    toast("Не удалось обновить иконку: " + failureText(err));
  }
}

async function backfillTagIcons() {
  if (!confirm("Обновить иконки всех тегов через LLM?")) return;
  try {
    await notesCall({ action: "tag_icons_backfill" });
    await refreshNotes(false);
    renderTagsList();
    toast("Иконки тегов обновлены");
  } catch (err) {
    toast("Не удалось обновить иконки: " + failureText(err));
  }
}

// One note after the other, each save waiting for the previous one; a note that cannot be read or
// saved is skipped and not counted.
async function removeTag(tag) {
  const wanted = textOf(tag).toLowerCase();
  const isTag = (item) => textOf(item).toLowerCase() === wanted;
  const affected = notes.filter((note) => note && noteTags(note).some(isTag));
  if (!affected.length) {
    toast("У этого тега нет заметок");
    return;
  }
  if (!confirm("Убрать тег #" + tag + " из " + affected.length + " заметок?")) return;
  let changed = 0;
  for (const summary of affected) {
    try {
      const note = await fullNote(summary.id);
      await notesCall({
        action: "save",
        id: summary.id,
        title: note.title || "",
        body: note.body || "",
        tags: noteTagList(note).filter((item) => !isTag(item)),
        folder: note.folder || "",
        expected_revision: note.revision,
        source: "page",
      });
      changed += 1;
    } catch {
      // skipped; only the notes that changed are counted
    }
  }
  await refreshNotes(false);
  renderTagsList();
  toast(changed ? "Тег убран из " + changed + " заметок" : "Не удалось изменить заметки");
}
