// ---- Sidebar modes, folder tree and tag tree ---------------------------------------------------
// The sidebar shows the note list, the folder tree or the tag tree. The trees are drawn whole from
// the notes the store holds; only creating and deleting folders call the server. Choosing a folder
// or a tag in a tree sets the list's filters and returns to the note list. Other sections change
// the mode through setLeftMode and the tree state through toggleFolder, toggleTag and
// selectFolderPath; the boot reads the stored state through storedLeftMode and loadTreeState.

// State owned here.
let leftMode = "notes"; // "notes", "folders" or "tags"
let collapsedFolders = new Set(); // folder paths whose subtree is collapsed; the others are open
let expandedTags = new Set(); // exact tag texts whose notes are shown; the others are closed

const LEFT_MODE_KEY = "notes_left_mode";
const COLLAPSED_FOLDERS_KEY = "notes_folder_collapsed";
const EXPANDED_TAGS_KEY = "notes_tag_expanded";
const TREE_INDENT_PX = 14;
const TREE_NOTE_PADDING_PX = 6; // a note row's own left inner space, kept beside its indent
const TREE_NOTE_HEIGHT = "--tree-note-height"; // the style sheet's height of a note row out of view
const ALL_NOTES_ICON = "\u{1F5C2}";
const NO_FOLDER_ICON = "\u{1F4C4}";
const TREE_NOTE_ICON = "\u{1F4C4}";
const EXPAND_MARK = "+";
const COLLAPSE_MARK = "\u2212";
const DELETE_MARK = "\u00D7";

function storedLeftMode() {
  const mode = storageGet(LEFT_MODE_KEY);
  return mode === "folders" || mode === "tags" ? mode : "notes";
}

// One guarded step: a value that does not parse ends it, so a set not yet read stays empty.
function loadTreeState() {
  try {
    const folders = JSON.parse(localStorage.getItem(COLLAPSED_FOLDERS_KEY) || "[]");
    if (Array.isArray(folders)) collapsedFolders = new Set(folders.map(String));
    const tags = JSON.parse(localStorage.getItem(EXPANDED_TAGS_KEY) || "[]");
    if (Array.isArray(tags)) expandedTags = new Set(tags.map(String));
  } catch {
    // the defaults stand
  }
}

function saveCollapsedFolders() {
  storageSet(COLLAPSED_FOLDERS_KEY, JSON.stringify([...collapsedFolders]));
}

function saveExpandedTags() {
  storageSet(EXPANDED_TAGS_KEY, JSON.stringify([...expandedTags]));
}

// Switches the sidebar's mode and draws the region it shows; the other regions stay hidden by the
// sidebar's mode class.
function setLeftMode(mode) {
  leftMode = mode === "folders" || mode === "tags" ? mode : "notes";
  const panel = $("leftPanel");
  if (panel) {
    panel.classList.toggle("folders-mode", leftMode === "folders");
    panel.classList.toggle("tags-mode", leftMode === "tags");
  }
  for (const [id, buttonMode] of [["modeNotes", "notes"], ["modeFolders", "folders"], ["modeTags", "tags"]]) {
    const button = $(id);
    if (button) button.classList.toggle("active", buttonMode === leftMode);
  }
  storageSet(LEFT_MODE_KEY, leftMode);
  if (leftMode === "folders") {
    expandAncestors(selectedFolder);
    renderFolders();
  } else if (leftMode === "tags") {
    renderTagsList();
  } else {
    renderList();
  }
}

function onModeNotesClick(event) {
  setLeftMode("notes");
  event.currentTarget.blur();
}

// A tree shows every note: the search is emptied and the whole list loaded again.
function onTreeModeClick(event) {
  clearSearch();
  setLeftMode(event.currentTarget === $("modeTags") ? "tags" : "folders");
  refreshNotes(false);
  event.currentTarget.blur();
}

function openTaskCount(note) {
  return Number(note && note.todos_open) || 0;
}

function folderSegments(path) {
  return textOf(path).split("/").filter((segment) => segment !== "");
}

function folderNode(name, path) {
  return { name, path, children: new Map(), notes: [], count: 0, todos: 0 };
}

// The server's folders and the folders of the loaded notes, as one tree; a note counts in its
// folder and in every folder above it, and is listed only in its own.
function buildFolderTree() {
  const root = folderNode("", "");
  const walk = (segments, visit) => {
    let node = root;
    for (const segment of segments) {
      let child = node.children.get(segment);
      if (!child) {
        child = folderNode(segment, node.path ? node.path + "/" + segment : segment);
        node.children.set(segment, child);
      }
      node = child;
      if (visit) visit(node);
    }
    return node;
  };
  if (folderCache && Array.isArray(folderCache.folders)) {
    for (const record of folderCache.folders) walk(folderSegments(record && record.name));
  }
  for (const note of notes) {
    const folder = noteFolder(note);
    if (!folder) continue;
    const todos = openTaskCount(note);
    const leaf = walk(folderSegments(folder), (node) => {
      node.count += 1;
      node.todos += todos;
    });
    leaf.notes.push(note);
  }
  return root;
}

function treeRow(active, indent) {
  const row = el("div", active ? "folder-node active" : "folder-node");
  if (indent) row.style.paddingLeft = indent + "px";
  return row;
}

function treeChevron(expandable, expanded) {
  const chevron = el("button", expandable ? "folder-chev" : "folder-chev empty");
  chevron.type = "button";
  if (expandable) {
    chevron.textContent = expanded ? COLLAPSE_MARK : EXPAND_MARK;
    chevron.title = expanded ? "Свернуть" : "Развернуть";
  }
  return chevron;
}

// The placeholder chevron of the fixed rows keeps the column without being a button.
function fixedChevron() {
  return el("span", "folder-chev empty");
}

function treeMain(icon, label, count, todos) {
  const main = el("button", "folder-main");
  main.type = "button";
  main.append(el("span", "folder-icon", icon), el("span", "folder-label", label), el("span", "folder-count", count));
  if (todos) main.appendChild(el("span", "folder-todos", OPEN_TASK_MARK + " " + todos));
  return main;
}

// A tree's note rows all have one height: out of view they hold the height of the first one (see
// rowHeights), so that the tree keeps its rows where they were. A first row out of view gives the
// height already held, which changes nothing.
function holdTreeNoteHeight(container) {
  const row = container.querySelector(".tree-note");
  const height = row ? row.getBoundingClientRect().height : 0;
  if (height > 0) container.style.setProperty(TREE_NOTE_HEIGHT, height - rowFrame(row) + "px");
}

function treeNoteRow(note, icon, indent) {
  const title = note.title || "Без названия";
  const row = el("button", selectedId !== null && note.id === selectedId ? "tree-note active" : "tree-note");
  row.type = "button";
  row.dataset.noteId = textOf(note.id);
  row.title = title;
  if (indent) row.style.paddingLeft = TREE_NOTE_PADDING_PX + indent + "px";
  row.append(el("span", "tree-note-icon", icon), el("span", "tree-note-title", title));
  const todos = openTaskCount(note);
  if (todos) row.appendChild(el("span", "folder-todos", OPEN_TASK_MARK + " " + todos));
  row.appendChild(menuSpan());
  return row;
}

function fixedFolderRow(key, label, icon, count, todos) {
  const main = treeMain(icon, label, count, todos);
  main.dataset.folder = key;
  const row = treeRow(selectedFolder === key, 0);
  row.append(fixedChevron(), main, menuSpan());
  return row;
}

function folderRow(node, depth, expandable, collapsed) {
  const main = treeMain(FOLDER_MARK, node.name, node.count, node.todos);
  main.dataset.folder = node.path;
  main.title = node.path;
  const remove = el("button", "folder-delete", DELETE_MARK);
  remove.type = "button";
  remove.title = "Удалить папку";
  const row = treeRow(selectedFolder === node.path, depth * TREE_INDENT_PX);
  row.append(treeChevron(expandable, !collapsed), main, menuSpan(), remove);
  return row;
}

function appendFolderChildren(rows, node, depth) {
  const children = [...node.children.values()].sort((a, b) => localeOrder(a.name, b.name));
  for (const child of children) {
    const expandable = child.children.size > 0 || child.notes.length > 0;
    const collapsed = collapsedFolders.has(child.path);
    rows.appendChild(folderRow(child, depth, expandable, collapsed));
    if (collapsed) continue;
    appendFolderChildren(rows, child, depth + 1);
    for (const note of child.notes) rows.appendChild(treeNoteRow(note, noteIcon(note), (depth + 1) * TREE_INDENT_PX));
  }
}

function renderFolders() {
  const box = $("folderList");
  if (!box) return;
  const focus = focusedRow(box);
  holdTreeNoteHeight(box);
  const root = buildFolderTree();
  let allTodos = 0;
  let unfiled = 0;
  let unfiledTodos = 0;
  for (const note of notes) {
    const todos = openTaskCount(note);
    allTodos += todos;
    if (!noteFolder(note)) {
      unfiled += 1;
      unfiledTodos += todos;
    }
  }
  const rows = document.createDocumentFragment();
  rows.append(
    fixedFolderRow("", "Все заметки", ALL_NOTES_ICON, notes.length, allTodos),
    fixedFolderRow(NO_FOLDER_KEY, "Без папки", NO_FOLDER_ICON, unfiled, unfiledTodos),
  );
  if (root.children.size) {
    rows.appendChild(el("div", "folder-sep"));
    appendFolderChildren(rows, root, 0);
  } else {
    rows.appendChild(el("div", "empty", "Папок пока нет. Нажмите «+ Папка», чтобы создать."));
  }
  replaceRows(box, rows);
  refocusRow(box, focus);
}

// The tree the sidebar shows, if any.
function renderShownTree() {
  if (leftMode === "folders") renderFolders();
  else if (leftMode === "tags") renderTagsList();
}

function toggleFolder(path) {
  if (collapsedFolders.has(path)) collapsedFolders.delete(path);
  else collapsedFolders.add(path);
  saveCollapsedFolders();
  renderFolders();
}

// Opens every folder above the path (not the folder itself); the caller saves.
function expandAncestors(path) {
  if (!path || path === NO_FOLDER_KEY) return;
  const segments = path.split("/");
  for (let end = 1; end < segments.length; end++) collapsedFolders.delete(segments.slice(0, end).join("/"));
}

// The tag cloud follows the cleared tag filter at once.
function selectFolderPath(path) {
  selectFolder(path);
  setTagFilter("");
  expandAncestors(path);
  saveCollapsedFolders();
  renderTags();
  setLeftMode("notes");
}

// "Все заметки" and "Без папки" filter without opening or saving anything.
function chooseFixedFolder(key) {
  selectFolder(key);
  setTagFilter("");
  renderTags();
  setLeftMode("notes");
}

// A note chosen in a tree is opened, then the tree is drawn again with its row marked.
function openTreeNote(row, containerId, redraw) {
  const idText = row.dataset.noteId;
  const id = rowNoteId(row);
  selectNote(id).then(() => {
    // Another note chosen meanwhile has drawn the tree with its own row marked.
    if (!isChosenNote(id)) return;
    redraw();
    restoreLeftNav(containerId, "data-note-id", "noteId", idText);
  });
}

function rowMainOf(element) {
  const row = element.closest(".folder-node");
  return row ? row.querySelector(".folder-main") : null;
}

// The folder tree's one click listener.
function onFolderTreeClick(event) {
  if (itemMenuEvent(event)) return;
  const target = event.target;
  const control = target.closest(".folder-chev, .folder-delete, .folder-main, .tree-note");
  if (!control) return;
  if (control.classList.contains("tree-note")) {
    openTreeNote(control, "folderList", renderFolders);
    return;
  }
  const main = control.classList.contains("folder-main") ? control : rowMainOf(control);
  if (!main) return;
  const folder = main.dataset.folder;
  if (control.classList.contains("folder-chev")) {
    if (!control.classList.contains("empty")) toggleFolder(folder);
  } else if (control.classList.contains("folder-delete")) {
    deleteFolder(folder);
  } else if (folder === "" || folder === NO_FOLDER_KEY) {
    chooseFixedFolder(folder);
  } else {
    selectFolderPath(folder);
  }
}

async function createFolder() {
  const answer = prompt("Название папки", "");
  const name = textOf(answer).trim();
  if (!name) return;
  clearSearch();
  await makeFolder(name, "Папка создана", "Не удалось создать папку: ");
}

// Asks the server for the folder and reloads the list; the toast says how it went.
async function makeFolder(path, doneText, failedText) {
  try {
    await notesCall({ action: "folder_create", folder: path });
    await refreshNotes(false);
    toast(doneText);
  } catch (err) {
    toast(failedText + failureText(err));
  }
}

// The folder's subfolders go with it, so a filter on any of them is cleared too.
async function deleteFolder(folder) {
  if (!confirm("Удалить папку «" + folder + "» и вложенные?\nЗаметки останутся и станут «Без папки».")) return;
  clearSearch();
  try {
    await notesCall({ action: "folder_delete", folder });
    const filtered = selectedFolder === folder || selectedFolder.startsWith(folder + "/");
    if (filtered) selectFolder("");
    await refreshNotes(false);
    if (filtered) renderList();
    else renderFolderFilter();
    toast("Папка удалена");
  } catch (err) {
    toast("Не удалось удалить папку: " + failureText(err));
  }
}

// Groups by the exact trimmed text, so that Work and work stay apart; a note counts once per
// group, under the spelling it carries first.
function tagGroups() {
  const groups = new Map();
  for (const note of notes) {
    if (!note) continue;
    const seen = new Set();
    const todos = openTaskCount(note);
    for (const raw of noteTags(note)) {
      const tag = textOf(raw).trim();
      const folded = tag.toLowerCase();
      if (!tag || seen.has(folded)) continue;
      seen.add(folded);
      let group = groups.get(tag);
      if (!group) {
        group = { name: tag, notes: [], todos: 0 };
        groups.set(tag, group);
      }
      group.notes.push(note);
      group.todos += todos;
    }
  }
  return [...groups.values()].sort((a, b) => localeOrder(a.name, b.name));
}

function renderTagsList() {
  const box = $("tagList");
  if (!box) return;
  const focus = focusedRow(box);
  holdTreeNoteHeight(box);
  const groups = tagGroups();
  const allTodos = notes.reduce((sum, note) => sum + openTaskCount(note), 0);
  const all = treeMain(ALL_NOTES_ICON, "Все заметки", notes.length, allTodos);
  all.dataset.tag = "";
  const first = treeRow(!selectedTag, 0);
  first.append(fixedChevron(), all);
  const rows = document.createDocumentFragment();
  rows.appendChild(first);
  if (!groups.length) {
    rows.appendChild(el("div", "empty", "Тегов пока нет. Добавьте теги в редакторе заметки."));
    replaceRows(box, rows);
    refocusRow(box, focus);
    return;
  }
  rows.appendChild(el("div", "folder-sep"));
  const wanted = selectedTag.toLowerCase();
  for (const group of groups) {
    const expanded = expandedTags.has(group.name);
    const main = treeMain(tagIcon(group.name), group.name, group.notes.length, group.todos);
    main.dataset.tag = group.name;
    const row = treeRow(Boolean(selectedTag) && group.name.toLowerCase() === wanted, 0);
    row.append(treeChevron(true, expanded), main, menuSpan());
    rows.appendChild(row);
    if (!expanded) continue;
    for (const note of group.notes) rows.appendChild(treeNoteRow(note, TREE_NOTE_ICON, TREE_INDENT_PX));
  }
  replaceRows(box, rows);
  refocusRow(box, focus);
}

function toggleTag(tag) {
  if (expandedTags.has(tag)) expandedTags.delete(tag);
  else expandedTags.add(tag);
  saveExpandedTags();
  renderTagsList();
}

// A tag row filters by its tag ("Все заметки" clears it), clears the folder filter, and the tag
// cloud follows at once.
function chooseTagRow(tag) {
  setTagFilter(tag);
  selectFolder("");
  renderTags();
  setLeftMode("notes");
}

// The tag tree's one click listener.
function onTagTreeClick(event) {
  if (itemMenuEvent(event)) return;
  const control = event.target.closest(".folder-chev, .folder-main, .tree-note");
  if (!control) return;
  if (control.classList.contains("tree-note")) {
    openTreeNote(control, "tagList", renderTagsList);
    return;
  }
  const main = control.classList.contains("folder-main") ? control : rowMainOf(control);
  if (!main) return;
  if (control.classList.contains("folder-chev")) {
    if (!control.classList.contains("empty")) toggleTag(main.dataset.tag);
  } else {
    chooseTagRow(main.dataset.tag);
  }
}
