// ---- Notes store: refresh, cache, polling and search -------------------------------------------
// The notes held in memory, the selected note, the server's folder list and tag icons, and the
// loops that keep them fresh; the search field's text is the store's query. Other sections change
// the selection through selectNote and forgetSelection, the notes through refreshNotes and the
// query through clearSearch. The note the user chose last is the one shown: a note whose reply
// comes after another note was chosen is not shown, however late it comes.

// State owned here.
let notes = []; // the summaries of the last list or search reply, newest first
let selectedId = null;
let selectedNote = null; // the full note shown in the detail pane
let folderCache = null; // the last reply's folder list, with the count of notes without a folder
let tagMetaCache = {}; // tag name to its metadata (icon), from the last reply
let lastVersion = ""; // the notes version last seen from the server
let listSignature = ""; // of the list last drawn
let refreshInFlight = false;
let refreshTimer = null; // the pending poll
let pollInFlight = false;
let pollGeneration = 0;
let searchTimer = null; // the pending search, debounced
let selectionTurn = 0; // bumped by every selection begun; the reply of an earlier one is dropped
let selectionUnderWay = null; // the note of the latest selection while its reply is awaited
let updatedAtCollator = null;

const NOTES_CACHE_KEY = "tavrin.notes.cache.v1";
const NOTES_CACHE_MAX_AGE_MS = 7 * 24 * 60 * 60 * 1000;
const POLL_INTERVAL_MS = 6000;
const SEARCH_DELAY_MS = 280;
const LIST_LIMIT = 500;
const SEARCH_LIMIT = 200;
const NOTE_NOT_FOUND = "Заметка не найдена";
const NOTES_UNREADABLE = "Некорректный ответ notes: нет списка заметок";

// The panes drawn from the store's state. Each pane's renderer belongs to its own section; these
// are the only places where the store asks for drawing. Of the sidebar's three regions only the
// one its mode shows is drawn: the others are drawn when the mode changes to them. At the start
// (`atStart`) what the window does not show waits for the first frame: the tag cloud, unless the
// view settings show it, and the folder suggestions, which only the editor's folder field shows.
function drawSidebarViews(atStart) {
  if (!atStart) {
    renderTags();
    renderShownTree();
    renderFolderOptions();
    return;
  }
  if (viewSettings.tagsCloud) renderTags();
  renderShownTree();
  afterNextFrame(() => {
    renderTags();
    renderFolderOptions();
  });
}

function drawNoteList() {
  if (leftMode === "notes") renderList();
}

function drawDetail() {
  renderDetail();
}

function drawEmptyDetail() {
  renderEmpty();
}

function listSignatureOf(items) {
  return items
    .map((note) => {
      const item = note || {};
      const tags = Array.isArray(item.tags) ? item.tags.join(",") : "";
      return [item.id, item.updated_at, item.revision, item.title, tags, item.snippet].map(textOf).join("~");
    })
    .join("|");
}

// Newest first by the update time's text; notes with equal texts keep the server's order.
function sortNewestFirst(items) {
  if (!updatedAtCollator) updatedAtCollator = new Intl.Collator();
  const key = (note) => (note ? textOf(note.updated_at) : "");
  return items.sort((a, b) => updatedAtCollator.compare(key(b), key(a)));
}

// Whether `note` is the whole note `id` as a get reply gives it: its id, its body as a text and its
// tags as texts; title, folder and revision may be missing, and are of their kinds when present.
// Everything the page saves back is built from these members, so a note lacking one, or holding
// another kind (a null body, tags as a text), would write empty values over the stored note.
function isFullNote(note, id) {
  if (!note || typeof note !== "object" || Array.isArray(note)) return false;
  const optional = (value, kind) => value === undefined || typeof value === kind;
  return typeof note.id === "string" && note.id !== "" && note.id === id &&
    typeof note.body === "string" &&
    Array.isArray(note.tags) && note.tags.every((tag) => typeof tag === "string") &&
    optional(note.title, "string") && optional(note.folder, "string") &&
    (note.revision === undefined || Number.isFinite(note.revision));
}

// The note `id` of a get reply. A reply without it, or with anything but the whole note, is a
// failure, its message `context` (if any) and the reason: nothing may be saved from it, and the
// loaded summary is no substitute, having no body.
function repliedNote(reply, id, context) {
  const note = reply ? reply.note : undefined;
  if (isFullNote(note, id)) return note;
  throw new Error(textOf(context) + NOTE_NOT_FOUND);
}

// The note as the server holds it now, read with the page's identity; fails as repliedNote does.
async function fetchNote(id, context) {
  return repliedNote(await notesCall({ action: "get", id }), id, context);
}

// Resolves to true when the note was loaded and shown; failures go to the error banner. A
// selection begun later wins: this one's reply, or failure, then changes nothing.
async function selectNote(id, updateList) {
  const turn = ++selectionTurn;
  selectionUnderWay = id;
  try {
    const note = await fetchNote(id);
    if (turn !== selectionTurn) return false;
    selectedId = id;
    selectedNote = note;
    resetDetailTab();
    if (updateList !== false) drawNoteList();
    drawDetail();
    saveNotesCache();
    return true;
  } catch (err) {
    if (turn === selectionTurn) showError(err);
    return false;
  } finally {
    if (turn === selectionTurn) selectionUnderWay = null;
  }
}

// Whether `id` is the note the user chose last: the one being selected, else the one shown.
function isChosenNote(id) {
  return selectionUnderWay !== null ? selectionUnderWay === id : selectedId === id;
}

// Counts the selections begun; an action that opens a note when it ends opens it only while the
// count has not moved since the action began, that is while the user has chosen no other note.
function selectionMark() {
  return selectionTurn;
}

// Reads the shown note again and draws it (on the tab it is shown on) as long as it stays the one
// the user chose last; true when it did. Failures go to the error banner unless `quiet`.
async function reloadNote(id, quiet) {
  if (selectionUnderWay !== null || selectedId !== id) return false;
  const turn = selectionTurn;
  const stillShown = () => turn === selectionTurn && selectedId === id;
  try {
    const note = await fetchNote(id);
    if (!stillShown()) return false;
    selectedNote = note;
    drawNoteList();
    drawDetail();
    saveNotesCache();
    return true;
  } catch (err) {
    if (!quiet && stillShown()) showError(err);
    return false;
  }
}

// Draws the shown note again as the page holds it, when it is note `id`: what the user changed in
// the drawing and the server did not take goes back to the stored state.
function redrawNote(id) {
  if (selectedNote && selectedId === id) drawDetail();
}

function adoptReplyExtras(reply) {
  if (reply.version !== undefined && reply.version !== null) lastVersion = reply.version;
  if (Array.isArray(reply.folders)) {
    folderCache = { folders: reply.folders, unfiled: reply.unfiled === undefined ? 0 : reply.unfiled };
  }
  const meta = reply.tag_meta;
  if (meta && typeof meta === "object" && !Array.isArray(meta)) tagMetaCache = meta;
}

// Drops the selection without drawing; the caller draws what replaces the note.
function forgetSelection() {
  selectedId = null;
  selectedNote = null;
}

function clearSelection() {
  forgetSelection();
  drawEmptyDetail();
}

// A list or search reply asked for before one of the page's own writes was answered may predate
// that write: it would drop a note just saved, or bring back one just deleted, and take the
// selection with it. Such a reply is dropped and the load asked for again; every repeat follows a
// write of this page, so the repeats end with the writes.
async function loadNotesReply(query) {
  for (;;) {
    const writes = answeredWrites;
    const reply = query
      ? await notesCall({ action: "search", query, limit: SEARCH_LIMIT })
      : await notesCall({ action: "list", limit: LIST_LIMIT });
    if (answeredWrites === writes) return reply;
  }
}

async function refreshNotes(autoSelect) {
  if (refreshInFlight) return;
  refreshInFlight = true;
  const selectNewest = autoSelect === undefined ? true : Boolean(autoSelect);
  try {
    const searchBox = $("search");
    const query = searchBox ? searchBox.value.trim() : "";
    const reply = await loadNotesReply(query);
    const items = reply ? (query ? reply.results : reply.notes) : undefined;
    // A reply without its list says nothing of the notes: taken as empty, it would clear the list,
    // the selection and the cache.
    if (!Array.isArray(items)) throw new Error(NOTES_UNREADABLE);
    notes = sortNewestFirst(items.slice());
    adoptReplyExtras(reply);

    const signature = listSignatureOf(notes);
    let listChanged = signature !== listSignature;
    listSignature = signature;
    let detailChanged = false;
    drawSidebarViews();
    clearError();

    if (selectedId !== null) {
      const summary = notes.find((note) => note && note.id === selectedId);
      if (!summary) {
        clearSelection();
        listChanged = true;
      } else if (
        !selectedNote ||
        selectedNote.updated_at !== summary.updated_at ||
        Number(selectedNote.revision) !== Number(summary.revision)
      ) {
        const id = selectedId;
        try {
          const note = await fetchNote(id);
          // The user may have picked another note meanwhile; that choice stands.
          if (selectedId === id) {
            selectedNote = note;
            detailChanged = true;
          }
        } catch {
          if (selectedId === id) {
            clearSelection();
            listChanged = true;
          }
        }
      }
    }

    // A note the user is opening is not overtaken by the newest.
    if (selectedId === null && selectionUnderWay === null && selectNewest && notes.length) {
      // A successful selection draws the list and the detail itself.
      if (await selectNote(notes[0].id, true)) {
        listChanged = false;
        detailChanged = false;
      }
    }
    if (listChanged) drawNoteList();
    if (detailChanged) drawDetail();
    saveNotesCache();
  } catch (err) {
    showError(err);
  } finally {
    refreshInFlight = false;
  }
}

function notesCacheKey() {
  try {
    return NOTES_CACHE_KEY + ":" + location.origin + ":" + (tokenSubject(storedToken()) || "anon");
  } catch {
    return NOTES_CACHE_KEY;
  }
}

function saveNotesCache() {
  try {
    const key = notesCacheKey();
    if (!notes.length) {
      localStorage.removeItem(key);
      return;
    }
    localStorage.setItem(key, JSON.stringify({
      savedAt: Date.now(),
      notes,
      folders: folderCache,
      tagMeta: tagMetaCache,
      selectedId: selectedId === undefined ? null : selectedId,
      selectedNote: selectedNote || null,
    }));
  } catch {
    // without storage the page works from the server alone
  }
}

function restoreNotesCache() {
  let entry;
  try {
    const text = localStorage.getItem(notesCacheKey());
    if (!text) return false;
    entry = JSON.parse(text);
  } catch {
    return false;
  }
  if (!entry || typeof entry !== "object" || !Array.isArray(entry.notes) || !entry.notes.length) return false;
  if (typeof entry.savedAt === "number" && Date.now() - entry.savedAt > NOTES_CACHE_MAX_AGE_MS) return false;

  notes = entry.notes;
  if (entry.folders) folderCache = entry.folders;
  const meta = entry.tagMeta;
  if (meta && typeof meta === "object" && !Array.isArray(meta)) tagMetaCache = meta;
  selectedId = textOf(entry.selectedId) === "" ? null : entry.selectedId;
  // An earlier page may have kept a note of a reply of the wrong shape; it is not shown (or edited).
  selectedNote = isFullNote(entry.selectedNote, selectedId) ? entry.selectedNote : null;
  listSignature = listSignatureOf(notes);

  drawSidebarViews(true);
  drawNoteList();
  if (selectedId !== null && selectedNote) {
    resetDetailTab();
    drawDetail();
  } else {
    clearSelection();
  }
  return true;
}

function clearSearch() {
  $("search").value = "";
}

function onSearchInput() {
  clearTimeout(searchTimer);
  searchTimer = setTimeout(() => {
    refreshNotes(true).then(() => {
      const list = $("list");
      if (list) list.scrollTop = 0;
    });
  }, SEARCH_DELAY_MS);
}

async function pollForChanges() {
  if (refreshInFlight || pollInFlight || document.visibilityState !== "visible") return;
  pollInFlight = true;
  try {
    const reply = await notesCall({ action: "version" });
    const version = reply ? reply.version : undefined;
    if (version === lastVersion) return;
    lastVersion = version;
    await refreshNotes(true);
  } catch {
    // polls fail silently; the refresh button still works
  } finally {
    pollInFlight = false;
  }
}

// Each poll is scheduled after the previous one finished, so requests never pile up on a slow
// link; a chain whose generation has moved on ends at its next step.
function startPolling() {
  stopPolling();
  const generation = pollGeneration;
  const tick = async () => {
    refreshTimer = null;
    if (generation !== pollGeneration) return;
    await pollForChanges();
    if (generation !== pollGeneration) return;
    refreshTimer = setTimeout(tick, POLL_INTERVAL_MS);
  };
  refreshTimer = setTimeout(tick, POLL_INTERVAL_MS);
}

function stopPolling() {
  pollGeneration += 1;
  if (refreshTimer !== null) {
    clearTimeout(refreshTimer);
    refreshTimer = null;
  }
}

function onVisibilityChange() {
  if (document.visibilityState === "visible") pollForChanges();
}
