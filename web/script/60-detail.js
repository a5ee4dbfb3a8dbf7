// ---- Note detail, history and download ---------------------------------------------------------
// The centre panel: the empty state or the selected note on its tab ("note" or "history"), with
// the delete, restore and export operations behind its buttons. The store opens a selected note
// on its note tab through resetDetailTab; the note menu shows a tab through openDetailTab.

// State owned here.
let currentTab = "note";
let lastRenderedKey = ""; // the note id and tab last drawn

const EMPTY_DETAIL_TITLE = "Заметки под рукой";
const EMPTY_DETAIL_TEXT =
  "Слева — список Markdown-заметок. Выберите заметку, чтобы прочитать её, посмотреть историю версий или обсудить с секретарём.";
const EMPTY_DETAIL_NOTE =
  "Заметки хранятся в персональном KV в Markdown. Скачать .md можно из заметки. Быстрое сохранение: «+ Новая заметка» или «Запиши: …» в чате.";
const EXPORT_MEDIA_TYPE = "text/markdown;charset=utf-8";
const EXPORT_URL_LIFETIME_MS = 1000;

function noteTitle(note) {
  return (note && note.title) || "Без названия";
}

function actionButton(label, cls, onClick) {
  const node = el("button", cls, label);
  node.type = "button";
  node.addEventListener("click", onClick);
  return node;
}

// Shows the selected note on one of its tabs ("note" or "history").
function openDetailTab(tab) {
  currentTab = tab;
  renderDetail();
}

// A note the store selects opens on its note tab at the next drawing.
function resetDetailTab() {
  currentTab = "note";
}

function renderEmpty(title, text) {
  lastRenderedKey = "";
  const detail = $("detail");
  if (!detail) return;
  const box = el("div", "empty-detail");
  box.append(
    el("h2", "", title || EMPTY_DETAIL_TITLE),
    el("p", "", text || EMPTY_DETAIL_TEXT),
    el("p", "muted", EMPTY_DETAIL_NOTE),
  );
  detail.replaceChildren(box);
}

function detailMetaText(note) {
  const shortId = textOf(note.short_id) || textOf(note.id).slice(0, 6);
  return "KV: user:" + OWNER + " · заметка #" + shortId + " · версия " + (note.revision || 1) +
    " · обновлено " + fmtDate(note.updated_at);
}

function detailTop(note) {
  const top = el("div", "detail-top");
  const head = el("div", "detail-head");
  const heading = el("h2");
  heading.append(el("span", "detail-icon", noteIcon(note)), el("span", "detail-title-text", noteTitle(note)));
  head.appendChild(heading);
  top.append(head, el("div", "detail-meta", detailMetaText(note)));

  const idLine = el("div", "note-file");
  idLine.append(
    el("span", "", "полный id: " + textOf(note.id) + " · "),
    actionButton("копировать", "link-btn", () => copyId(note.id)),
  );
  top.appendChild(idLine);
  const folder = textOf(note.folder);
  if (folder.trim()) top.appendChild(el("div", "note-folder", FOLDER_MARK + " " + folder));

  const tabs = el("div", "tabs");
  for (const [tab, label] of [["note", "Заметка"], ["history", "История"]]) {
    tabs.appendChild(actionButton(label, tab === currentTab ? "tab active" : "tab", () => openDetailTab(tab)));
  }
  top.appendChild(tabs);

  const tags = noteTags(note);
  if (currentTab !== "history" && tags.length) {
    const row = el("div", "note-tags");
    for (const tag of tags) row.appendChild(tagChip(tag));
    top.appendChild(row);
  }
  return top;
}

// The rendered body with live checkboxes: a change marks the item at once and saves the tick
// with the note as drawn here.
function detailBody(note) {
  const body = el("div", "note-body markdown");
  body.innerHTML = renderMarkdown(note.body || "");
  for (const box of body.querySelectorAll("input[data-task-index]")) {
    box.disabled = false;
    box.addEventListener("change", () => {
      const item = box.closest("li");
      if (item) item.classList.toggle("done", box.checked);
      toggleTask(note, Number(box.dataset.taskIndex), box.checked);
    });
  }
  return body;
}

function discussNoteText(note) {
  return "Давай обсудим заметку «" + noteTitle(note) + "» (id " + textOf(note.id) + ").";
}

function detailActions(note) {
  const bar = el("div", "actions");
  bar.append(
    actionButton("Редактировать", "btn primary", () => openEditor(note)),
    actionButton("Обсудить в чате", "btn ghost", () => sendChat(discussNoteText(note))),
    actionButton("Скачать .md", "btn ghost", () => downloadNote(note)),
    actionButton("Удалить", "btn danger", () => removeNote(note)),
  );
  return bar;
}

// Drawing the same note on the same tab again (a poll, a tick) keeps the reading position, and the
// focus that focusDetailPane gave the scrolled part.
function renderDetail() {
  const note = selectedNote;
  if (!note) {
    renderEmpty();
    return;
  }
  const detail = $("detail");
  if (!detail) return;
  const key = textOf(note.id) + "|" + currentTab;
  const previous = detail.querySelector(".detail-scroll");
  const scrollTop = previous && key === lastRenderedKey ? previous.scrollTop : 0;
  const focused = previous !== null && previous === document.activeElement;
  const onHistory = currentTab === "history";

  const scroll = el("div", "detail-scroll");
  const historyHost = onHistory ? el("div", "history-host") : null;
  scroll.appendChild(onHistory ? historyHost : detailBody(note));
  detail.replaceChildren(detailTop(note), scroll);
  if (!onHistory) detail.appendChild(detailActions(note));
  // A new scroll area starts at the top: setting 0 would only make the browser lay out the whole
  // page here, rows of the sidebar included, before the frame does.
  if (scrollTop) placeScroll(scroll, scrollTop);
  if (focused) focusPane(scroll);
  lastRenderedKey = key;
  if (historyHost) renderHistory(note, historyHost);
}

// The shown note's scrolled part takes the input focus, so that the arrow keys scroll it and Tab
// goes on to its controls. False when no note is shown.
function focusDetailPane() {
  const pane = selectedNote ? document.querySelector("#detail .detail-scroll") : null;
  if (!pane) return false;
  focusPane(pane);
  return true;
}

// Focusable only from here on, outside the Tab order: a click in a pane never focused this way
// leaves the focus where it was.
function focusPane(pane) {
  pane.tabIndex = -1;
  pane.focus({ preventScroll: true });
}

function revisionItem(note, revision) {
  const item = el("div", "history-item");
  const top = el("div", "history-top");
  top.append(
    el("span", "history-rev", "v" + textOf(revision.revision)),
    el("span", "history-title", revision.title || "Без названия"),
  );
  if (Number(revision.revision) === Number(note.revision)) {
    top.appendChild(el("span", "tag", "текущая"));
  } else {
    const number = Number(revision.revision);
    top.appendChild(actionButton("Восстановить", "btn small ghost", () => restoreRevision(note, number)));
  }
  let meta = fmtDate(revision.at) + " · " + (Number(revision.size) || 0) + " симв.";
  if (revision.deleted) meta += " · удалена";
  if (revision.event) meta += " · " + revision.event;
  item.append(top, el("div", "history-meta", meta));
  return item;
}

function eventRow(event) {
  const row = el("div", "event");
  row.append(
    el("b", "", event.event || "event"),
    el("span", "", "v" + (event.revision || "?") + " · " + fmtDate(event.at)),
  );
  if (event.reason) row.appendChild(el("span", "", "· " + event.reason));
  return row;
}

function historyList(items, emptyText, makeItem) {
  const list = el("div", "history-list");
  const entries = Array.isArray(items) ? items.filter((item) => item && typeof item === "object") : [];
  if (!entries.length) list.appendChild(el("div", "empty", emptyText));
  for (const entry of entries) list.appendChild(makeItem(entry));
  return list;
}

// A reply that arrives after the user left this note's history tab is dropped.
async function renderHistory(note, container) {
  container.replaceChildren(el("div", "muted", "Загрузка истории…"));
  const stillShown = () => currentTab === "history" && selectedId === note.id;
  let reply;
  try {
    reply = await notesCall({ action: "history", id: note.id });
  } catch (err) {
    if (stillShown()) container.replaceChildren(el("div", "empty", "Не удалось загрузить историю: " + failureText(err)));
    return;
  }
  if (!stillShown()) return;
  container.replaceChildren(
    el("h3", "", "Версии"),
    historyList(reply.revisions, "История пуста", (revision) => revisionItem(note, revision)),
    el("h3", "", "События"),
    historyList(reply.events, "Событий нет", eventRow),
  );
}

async function removeNote(note) {
  const question = "Удалить заметку «" + noteTitle(note) + "»?\n" +
    "Файл останется в data/notes/, версии сохранятся — заметку можно восстановить из истории.";
  if (!confirm(question)) return;
  try {
    await notesCall({ action: "delete", id: note.id });
  } catch (err) {
    toast("Не удалось удалить: " + failureText(err));
    return;
  }
  forgetSelection();
  await refreshNotes(false);
  renderEmpty(
    "Заметка удалена",
    "Она скрыта из списка. Версии сохранены в data/notes/_history/ — при необходимости восстановите её из истории.",
  );
  toast("Заметка удалена");
}

async function restoreRevision(note, revision) {
  if (!confirm("Восстановить версию v" + revision + " как новую текущую версию?")) return;
  try {
    await notesCall({ action: "restore", id: note.id, revision });
  } catch (err) {
    toast("Не удалось восстановить: " + failureText(err));
    return;
  }
  // The restored note is shown on its note tab, unless the user has gone to another note meanwhile.
  const shown = isChosenNote(note.id);
  if (shown) resetDetailTab();
  await refreshNotes(false);
  if (shown) await reloadNote(note.id);
  toast("Версия восстановлена");
}

// The exported file: a front-matter block of the note's fields, an empty line and the body as
// stored. Every field the given note lacks (a list summary has fewer) takes its default.
function noteExportText(note) {
  const json = (value, fallback) => JSON.stringify(value ?? fallback);
  const revision = Number(note.revision ?? NaN); // null is missing, not 0
  const header = [
    "---",
    "id: " + json(note.id, ""),
    "title: " + json(note.title, ""),
    "tags: " + JSON.stringify(Array.isArray(note.tags) ? note.tags : []),
    "created_at: " + json(note.created_at, ""),
    "updated_at: " + json(note.updated_at, ""),
    "revision: " + (Number.isFinite(revision) ? String(revision) : "1"),
    "owner_id: " + json(note.owner_id, OWNER),
    "source: " + json(note.source, "page"),
    "deleted: " + (note.deleted ? "true" : "false"),
    "---",
    "",
  ];
  return header.join("\n") + "\n" + textOf(note.body);
}

function downloadNote(note) {
  const source = note || {};
  const name = (source.id ? String(source.id) : "note") + ".md";
  const url = URL.createObjectURL(new Blob([noteExportText(source)], { type: EXPORT_MEDIA_TYPE }));
  const link = el("a");
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), EXPORT_URL_LIFETIME_MS);
}
