// ---- Note list, tag cloud, filter line and tag icons -------------------------------------------
// Drawn from the summaries the store holds; nothing here calls the server. Other sections toggle
// the tag filter through selectTag, and set the filters without drawing through selectFolder and
// setTagFilter. The rows and chips carry no listeners of their own: one listener per container
// finds the row or chip that was clicked.

// State owned here.
let selectedTag = ""; // the tag filter; "" for none
let selectedFolder = ""; // the folder filter: "" for none, NO_FOLDER_KEY for notes without one, or a path
let tagsSignature = ""; // of the tag cloud last drawn
let tagCollator = null;
let listDrawing = 0; // counts the list's drawings, so that the slices of an earlier one stop

// A Map, so that a tag such as "constructor" or "__proto__" finds nothing it was not given.
const TAG_ICON_FALLBACK = new Map([
  ["идея", "\u{1F4A1}"],
  ["идеи", "\u{1F4A1}"],
  ["работа", "\u{1F4BC}"],
  ["дом", "\u{1F3E0}"],
  ["быт", "\u{1F3E0}"],
  ["задачи", "\u2705"],
  ["задача", "\u2705"],
  ["финансы", "\u{1F4B0}"],
  ["бюджет", "\u{1F4B0}"],
  ["здоровье", "\u{1F49A}"],
  ["спорт", "\u{1F3C3}"],
  ["учёба", "\u{1F4DA}"],
  ["обучение", "\u{1F4DA}"],
  ["книги", "\u{1F4DA}"],
  ["ai", "\u{1F916}"],
  ["ии", "\u{1F916}"],
  ["блог", "\u270D\uFE0F"],
  ["посты", "\u270D\uFE0F"],
  ["пост", "\u270D\uFE0F"],
  ["черновик", "\u{1F4DD}"],
  ["стартап", "\u{1F680}"],
  ["проект", "\u{1F4E6}"],
  ["проекты", "\u{1F4E6}"],
  ["клиенты", "\u{1F91D}"],
  ["путешествия", "\u2708\uFE0F"],
  ["отпуск", "\u{1F3D6}\uFE0F"],
  ["еда", "\u{1F37D}\uFE0F"],
  ["рецепты", "\u{1F373}"],
  ["покупки", "\u{1F6D2}"],
  ["музыка", "\u{1F3B5}"],
  ["кино", "\u{1F3AC}"],
  ["семья", "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}"],
  ["встречи", "\u{1F4C5}"],
  ["звонки", "\u{1F4DE}"],
  ["почта", "\u2709\uFE0F"],
  ["тест", "\u{1F9EA}"],
  ["тесты", "\u{1F9EA}"],
]);
// The folder filter's key for the notes without a folder. No folder's path equals it: a path is
// names joined by "/", none of them empty.
const NO_FOLDER_KEY = "/";
const DEFAULT_TAG_ICON = "\u{1F3F7}";
const DEFAULT_NOTE_ICON = "\u{1F4DD}";
const FOLDER_MARK = "\u{1F4C1}";
const OPEN_TASK_MARK = "\u2611";
const LIST_TAGS_PER_ROW = 5;
const LIST_SNIPPET_LENGTH = 160;
// The first drawing of the list draws this many rows per pixel of the window's height at once (no
// row is lower than 32 pixels), and the rest after the frame, this many per task.
const FIRST_ROWS_PER_PIXEL = 1 / 32;
const LATER_ROWS_PER_SLICE = 100;

function noteTags(note) {
  return note && Array.isArray(note.tags) ? note.tags : [];
}

function noteFolder(note) {
  return textOf(note && note.folder).trim();
}

function localeOrder(a, b) {
  if (!tagCollator) tagCollator = new Intl.Collator();
  return tagCollator.compare(a, b);
}

function tagIcon(tag) {
  const text = textOf(tag).trim();
  // tag_meta comes from the server as a plain object: only its own entries count.
  if (tagMetaCache && Object.hasOwn(tagMetaCache, text)) {
    const meta = tagMetaCache[text];
    if (meta && meta.icon) return String(meta.icon);
  }
  const lower = text.toLowerCase();
  if (TAG_ICON_FALLBACK.has(lower)) return TAG_ICON_FALLBACK.get(lower);
  // A nested tag takes the icon of its innermost known segment.
  const segments = lower.split("/");
  for (let i = segments.length - 1; i >= 0; i--) {
    const segment = segments[i].trim();
    if (TAG_ICON_FALLBACK.has(segment)) return TAG_ICON_FALLBACK.get(segment);
  }
  return DEFAULT_TAG_ICON;
}

function noteIcon(note) {
  if (note && note.icon) return String(note.icon);
  const tags = noteTags(note);
  return tags.length ? tagIcon(tags[0]) : DEFAULT_NOTE_ICON;
}

// A clickable tag chip of a list row or of the detail pane; its container's listener hands a click
// to chipClick.
function tagChip(tag) {
  const chip = el("span", "tag tag-clickable");
  chip.setAttribute("role", "button");
  chip.tabIndex = 0;
  chip.title = "Фильтровать по тегу";
  chip.dataset.tag = textOf(tag);
  chip.append(el("span", "tag-icon", tagIcon(tag)), textOf(tag));
  return chip;
}

// A click on a tag chip filters by its tag and goes no further (the row under it is not opened);
// true when the click was a chip's.
function chipClick(event) {
  const chip = event.target.closest(".tag-clickable");
  if (!chip) return false;
  selectTag(chip.dataset.tag);
  return true;
}

// The id of the loaded note a row stands for: the note's own id value, found by its text.
function rowNoteId(row) {
  const text = row.dataset.noteId;
  const note = notes.find((item) => item && textOf(item.id) === text);
  return note ? note.id : text;
}

function passesFolderFilter(note) {
  if (!selectedFolder) return true;
  const folder = noteFolder(note);
  if (selectedFolder === NO_FOLDER_KEY) return folder === "";
  return folder === selectedFolder || folder.startsWith(selectedFolder + "/");
}

function passesTagFilter(note) {
  if (!selectedTag) return true;
  const wanted = selectedTag.toLowerCase();
  return noteTags(note).some((tag) => textOf(tag).toLowerCase() === wanted);
}

function folderFilterName(filter, noneText) {
  return filter === NO_FOLDER_KEY ? noneText : filter;
}

function countLineText(count) {
  let text = count + " " + plural(count, "заметка", "заметки", "заметок");
  if (selectedFolder) text += " · " + FOLDER_MARK + " " + folderFilterName(selectedFolder, "без папки");
  if (selectedTag) text += " · #" + selectedTag;
  return text;
}

function emptyListText() {
  if (selectedFolder === NO_FOLDER_KEY) return "Нет заметок без папки";
  if (selectedFolder) return "Нет заметок в папке «" + selectedFolder + "»";
  if (selectedTag) return "Нет заметок с тегом #" + selectedTag;
  return "Пока нет заметок. Создайте первую.";
}

function noteRow(note, heldHeight) {
  const id = textOf(note.id);
  const row = el("button", selectedId !== null && note.id === selectedId ? "note-item active" : "note-item");
  holdRowHeight(row, heldHeight);
  row.type = "button";
  row.dataset.noteId = id;

  const top = el("div", "note-item-top");
  top.append(
    el("span", "note-icon", noteIcon(note)),
    el("span", "note-title", note.title || "Без названия"),
    el("span", "note-date", fmtDate(note.updated_at)),
    menuSpan(),
  );
  row.appendChild(top);

  const tags = noteTags(note);
  if (tags.length) {
    const line = el("div", "note-tags");
    for (const tag of tags.slice(0, LIST_TAGS_PER_ROW)) line.appendChild(tagChip(tag));
    row.appendChild(line);
  }
  const folder = textOf(note.folder);
  if (folder.trim()) row.appendChild(el("div", "note-folder", FOLDER_MARK + " " + folder));
  const todos = Number(note.todos_open);
  if (todos) {
    const word = plural(todos, "задача", "задачи", "задач");
    row.appendChild(el("div", "note-todos", OPEN_TASK_MARK + " " + todos + " " + word));
  }
  row.appendChild(el("div", "note-snippet", snippet(note.snippet || note.body || "", LIST_SNIPPET_LENGTH)));
  return row;
}

// The list's one click listener: a "⋯" button opens its row's menu, a tag chip filters, a row
// opens its note.
function onNoteListClick(event) {
  if (itemMenuEvent(event) || chipClick(event)) return;
  const row = event.target.closest(".note-item");
  if (!row) return;
  const idText = row.dataset.noteId;
  const id = rowNoteId(row);
  // The mark follows the note only while no other note was chosen after it.
  selectNote(id).then(() => {
    if (isChosenNote(id)) restoreLeftNav("list", "data-note-id", "noteId", idText);
  });
}

// A list drawn into a list without rows (the first drawing, at the start) draws the rows a window
// can show at once, and the rest below them after the frame that shows those, in slices; every
// other drawing replaces all rows at once. A drawing stops the slices of an earlier one.
function renderList() {
  const list = $("list");
  if (!list) return;
  const drawing = ++listDrawing;
  const heights = rowHeights(list, ".note-item", (row) => row.dataset.noteId);
  renderFolderFilter();

  const kept = notes.filter((note) => note && passesFolderFilter(note) && passesTagFilter(note));
  const count = $("count");
  if (count) count.textContent = countLineText(kept.length);
  if (!kept.length) {
    list.replaceChildren(el("div", "empty", emptyListText()));
    list.scrollTop = 0;
    return;
  }
  const focus = focusedRow(list);
  const first = list.querySelector(".note-item")
    ? kept.length
    : Math.min(kept.length, Math.ceil(window.innerHeight * FIRST_ROWS_PER_PIXEL));
  const rows = document.createDocumentFragment();
  for (let i = 0; i < first; i++) rows.appendChild(noteRow(kept[i], heights.get(textOf(kept[i].id))));
  replaceRows(list, rows);
  refocusRow(list, focus);
  if (first < kept.length) afterNextFrame(() => appendListRows(list, kept, first, drawing));
}

// Appends the rows of `kept` from `start` on, a slice per task, while no other drawing came.
function appendListRows(list, kept, start, drawing) {
  if (drawing !== listDrawing) return;
  const end = Math.min(kept.length, start + LATER_ROWS_PER_SLICE);
  const rows = document.createDocumentFragment();
  for (let i = start; i < end; i++) rows.appendChild(noteRow(kept[i]));
  list.appendChild(rows);
  if (end < kept.length) setTimeout(() => appendListRows(list, kept, end, drawing), 0);
}

// Sets the folder filter ("" for none, NO_FOLDER_KEY for notes without a folder); the caller draws.
function selectFolder(folder) {
  selectedFolder = textOf(folder);
}

// Sets the tag filter ("" for none) as given, without toggling; the caller draws.
function setTagFilter(tag) {
  selectedTag = textOf(tag);
}

// Choosing the active tag again, in any case, or choosing "" clears the filter.
function selectTag(tag) {
  const text = textOf(tag);
  selectedTag = selectedTag.toLowerCase() === text.toLowerCase() ? "" : text;
  // Scrolled before the rebuild, so that the new rows keep the top offset without being laid out
  // here first.
  const list = $("list");
  if (list) list.scrollTop = 0;
  renderTags();
  renderList();
}

function filterResetButton(title, onReset) {
  const button = el("button", "link-btn", "\u00D7");
  button.type = "button";
  button.title = title;
  button.addEventListener("click", onReset);
  return button;
}

function renderFolderFilter() {
  const line = $("folderFilter");
  if (!line) return;
  line.replaceChildren();
  if (!selectedFolder && !selectedTag) {
    line.style.display = "none";
    return;
  }
  line.style.display = "flex";
  if (selectedFolder) {
    line.append(
      el("span", "", "Папка:"),
      el("span", "folder-name", folderFilterName(selectedFolder, "Без папки")),
      filterResetButton("Сбросить папку", () => {
        selectedFolder = "";
        renderFolderFilter();
        renderList();
        renderFolders();
      }),
    );
  }
  if (selectedTag) {
    if (selectedFolder) line.appendChild(el("span", "filter-sep", "·"));
    line.append(
      el("span", "", "Тег:"),
      el("span", "folder-name", "#" + selectedTag),
      filterResetButton("Сбросить тег", () => selectTag("")),
    );
  }
}

// The server's folder list when the last reply had one, else the folders of the loaded notes.
function folderData() {
  if (folderCache && Array.isArray(folderCache.folders)) return { folders: folderCache.folders };
  const names = new Set();
  for (const note of notes) {
    const folder = noteFolder(note);
    if (folder) names.add(folder);
  }
  return { folders: [...names].sort(localeOrder).map((name) => ({ name })) };
}

function renderFolderOptions() {
  const options = $("folderOptions");
  if (!options) return;
  const items = document.createDocumentFragment();
  for (const record of folderData().folders) {
    const option = el("option");
    option.value = textOf(record && record.name);
    items.appendChild(option);
  }
  options.replaceChildren(items);
}

// Tag texts with their counts, most used first; the active filter stays in the cloud (with 0)
// even when no loaded note carries it, so that it can be cleared there.
function tagCounts() {
  const counts = new Map();
  for (const note of notes) {
    for (const raw of noteTags(note)) {
      const tag = textOf(raw).trim();
      if (tag) counts.set(tag, (counts.get(tag) || 0) + 1);
    }
  }
  if (selectedTag && !counts.has(selectedTag)) counts.set(selectedTag, 0);
  return [...counts].sort((a, b) => b[1] - a[1] || localeOrder(a[0], b[0]));
}

function tagFilterButton(label, tag, active) {
  const button = el("button", active ? "tag-filter active" : "tag-filter", label);
  button.type = "button";
  button.dataset.tag = tag;
  return button;
}

// Skips the rebuild while the signature is unchanged, so that a poll leaves a scrolled cloud be.
function renderTags() {
  const wrap = $("tagsWrap");
  const cloud = $("tags");
  if (!wrap || !cloud) return;
  const ordered = tagCounts();
  if (!ordered.length) {
    tagsSignature = "empty";
    wrap.style.display = "none";
    cloud.replaceChildren();
    return;
  }
  const signature = selectedTag + "|" + ordered.map(([tag, count]) => tag + ":" + count).join(",");
  if (signature === tagsSignature) return;
  tagsSignature = signature;

  wrap.style.display = "";
  const buttons = document.createDocumentFragment();
  buttons.appendChild(tagFilterButton("Все", "", !selectedTag));
  const wanted = selectedTag.toLowerCase();
  for (const [tag, count] of ordered) {
    const button = tagFilterButton(null, tag, Boolean(selectedTag) && tag.toLowerCase() === wanted);
    button.title = "Фильтровать по тегу";
    button.append(el("span", "tag-icon", tagIcon(tag)), tag, el("span", "tag-count", count));
    buttons.appendChild(button);
  }
  replaceRows(cloud, buttons);
}

// The cloud's one click listener: a button toggles its tag ("Все" clears the filter).
function onTagCloudClick(event) {
  const button = event.target.closest(".tag-filter");
  if (button) selectTag(button.dataset.tag);
}
