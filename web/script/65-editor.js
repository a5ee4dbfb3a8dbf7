// ---- Note editor ------------------------------------------------------------------------------
// The modal dialog in which a note is written or changed; a change is saved with the revision
// the note carried when the dialog opened, or that the dialog's own last save gave it. Each opening
// is a session of its own: a save's reply acts on the session it was sent from, never on an editor
// opened later. What a session holds unsaved when the identity is lost is kept in the tab's session
// storage and opened again after the sign-in's reload.

// State owned here.
let editingNote = null; // the note the open editor changes, as opened or last saved; null for a new note
let editorSession = null; // the open editor's session (newEditorSession); null while the dialog is closed
let previewFrame = 0; // the animation frame that will draw the preview, or 0
let previewParts = []; // the drawn preview: per part of the rendering its HTML, nodes and box
let previewRuns = {}; // what the renderer may reuse from the last drawing (renderMarkdownParts)
let followAfterDrawing = false; // the text scrolled while a drawing was pending
let previewChunkSizes = null; // the observer that marks a chunk laid out once it has been sized
let chunksToMeasure = new Set(); // chunks changed since the typing last paused
let chunkMeasureTimer = 0; // starts measuring those chunks once the typing pauses
let chunkMeasureFrame = 0; // the animation frame that measures the next of them, or 0

const EDITOR_FOCUS_DELAY_MS = 30;
const EDITOR_FIELDS = ["title", "folder", "tags", "body"];
const EDITOR_DRAFT_KEY = "tavrin.editor.draft.v1";
const MD_PLACEHOLDER = "текст";
const DUE_DATE_PATTERN = /^\d{4}-\d{2}-\d{2}$/;

const prefixLines = (prefix) => (text) => text.split("\n").map((line) => prefix + line).join("\n");

// The toolbar's kinds: the text put in place of the selection, the caret offset inside it when
// nothing was selected (just before the placeholder), and whether it must start on a new line.
const MD_ACTIONS = new Map([
  ["bold", { wrap: (t) => "**" + t + "**", offset: () => 2, block: false }],
  ["italic", { wrap: (t) => "*" + t + "*", offset: () => 1, block: false }],
  ["h2", { wrap: (t) => "## " + t, offset: () => 3, block: true }],
  ["code", { wrap: (t) => "`" + t + "`", offset: () => 1, block: false }],
  ["link", { wrap: (t) => "[" + t + "](https://)", offset: (t) => t.length + 3, block: false }],
  ["list", { wrap: prefixLines("- "), offset: () => 2, block: true }],
  ["checklist", { wrap: prefixLines("- [ ] "), offset: () => 6, block: true }],
  ["quote", { wrap: prefixLines("> "), offset: () => 2, block: true }],
  ["codeblock", { wrap: (t) => "```\n" + t + "\n```", offset: () => 4, block: true }],
]);

function isEditorOpen() {
  const modal = $("modal");
  return Boolean(modal) && !modal.classList.contains("hidden");
}

// One opening of the editor: the note it changes (`note`, null for a new note), the field texts
// that hold nothing unsaved (`unchanged`: as opened or last saved; null when unknown), its saves in
// order (`saves`, `pending`), whether its last save was refused because the note changed
// (`conflict`), whether the session storage holds its fields (`keepsDraft`), and the element that
// held the focus as it opened (`opener`), which gets the focus back when it is closed unsaved.
function newEditorSession(note, unchanged) {
  return { note, unchanged, saves: Promise.resolve(), pending: 0, conflict: false, keepsDraft: false, opener: null };
}

// The field texts as typed.
function editorFields() {
  const value = (id) => $(id).value;
  return { title: value("editTitle"), folder: value("editFolder"), tags: value("editTags"), body: value("editBody") };
}

function noteFields(note) {
  const tags = noteTags(note).join(", ");
  return { title: textOf(note.title), folder: textOf(note.folder), tags, body: textOf(note.body) };
}

function sameFields(a, b) {
  return Boolean(a && b) && EDITOR_FIELDS.every((name) => a[name] === b[name]);
}

function setSessionNote(session, note) {
  session.note = note;
  if (session !== editorSession) return;
  editingNote = note;
  $("modalTitle").textContent = note ? "Редактировать заметку" : "Новая заметка";
}

function openEditor(existing) {
  const note = existing || null;
  // A new note goes into the folder the list is filtered to.
  const folder = selectedFolder && selectedFolder !== NO_FOLDER_KEY ? selectedFolder : "";
  const fields = note ? noteFields(note) : { title: "", folder, tags: "", body: "" };
  showEditor(newEditorSession(note, fields), fields);
}

// Opens the dialog as `session` with `fields` in it.
function showEditor(session, fields) {
  session.opener = focusBeforeEditor(editorSession);
  editorSession = session;
  setSessionNote(session, session.note);
  const body = $("editBody");
  $("editTitle").value = fields.title;
  $("editFolder").value = fields.folder;
  $("editTags").value = fields.tags;
  body.value = fields.body;
  drawEditorConflict();
  forgetPreview();
  renderPreview();
  $("modal").classList.remove("hidden");
  document.body.classList.add("modal-open");
  body.scrollTop = 0;
  $("preview").scrollTop = 0;
  setTimeout(() => $("editTitle").focus(), EDITOR_FOCUS_DELAY_MS);
}

// Closing keeps the typed texts in the fields; the next opening overwrites them all. Whether it
// discards them or follows their save, a copy kept for a sign-in goes with them.
function closeEditor() {
  cancelPreviewFrame();
  const modal = $("modal");
  modal.classList.add("hidden");
  // A field of the hidden dialog would hold the focus until the next layout.
  if (modal.contains(document.activeElement)) document.activeElement.blur();
  // The sign-in gate, when it shows, keeps the page from scrolling.
  if (!isShown("loginGate")) document.body.classList.remove("modal-open");
  if (editorSession && editorSession.keepsDraft) {
    dropEditorDraft();
    editorSession.keepsDraft = false;
  }
  editorSession = null;
  editingNote = null;
}

// The element that has the focus as the editor opens, outside the editor; an editor opened over
// another one takes that one's.
function focusBeforeEditor(previous) {
  const focused = document.activeElement;
  if (focused && focused !== document.body && !$("modal").contains(focused)) return focused;
  return previous ? previous.opener : null;
}

// Closing without saving (Escape, "Отмена", the backdrop) gives the focus back to where it was as
// the editor opened, so that the keys go on from there instead of from the top of the page.
function dismissEditor() {
  const session = editorSession;
  closeEditor();
  if (session) focusAfterEditor(session.opener, session.note ? session.note.id : null);
}

// Once the editor has closed, the focus, which a closed dialog's field cannot keep, goes to
// `opener` while that still takes it, else to the row of note `noteId` (null: none) or the mode's
// active row, else, with the list hidden, to the shown note's pane. It stays where the user has
// put it meanwhile, and while a dialog holds the page.
function focusAfterEditor(opener, noteId) {
  if (!focusMayMoveFrom(null)) return;
  if (opener && opener.isConnected) {
    opener.focus({ preventScroll: true });
    if (document.activeElement === opener) return;
  }
  focusRowAfterAction(noteId === null ? null : { noteId: textOf(noteId), part: null }, null);
  if (document.activeElement === document.body) focusPaneAfterAction(null);
}

// The editor's keys, the first handler of the page's one document key listener (onPageKeydown):
// Escape closes it and Ctrl+Enter or Cmd+Enter saves, while it is open and not under the sign-in
// gate (Escape there would discard what the sign-in is to bring back). It never prevents the
// default.
function onEditorKeydown(event) {
  if (!isEditorOpen() || isShown("loginGate")) return;
  if (event.key === "Escape") dismissEditor();
  else if ((event.ctrlKey || event.metaKey) && event.key === "Enter") saveEditor();
}

// Nothing is locked while a save runs: every press sends one request, after the session's
// previous save has been answered.
function saveEditor() {
  return queueEditorSave("save");
}

// After a refusal because the note changed: the typed text replaces the newer version, once the
// user agrees (the newer version stays in the note's history).
function saveOverNewer() {
  if (!editorSession || !editorSession.note) return Promise.resolve();
  const question = "Сохранить ваш текст поверх более новой версии заметки? Та версия останется в истории.";
  return confirm(question) ? queueEditorSave("over") : Promise.resolve();
}

// After a refusal because the note changed: the typed text becomes a new note; the changed note
// stays as it is.
function saveAsCopy() {
  return queueEditorSave("copy");
}

// Queues a save of the open editor's fields as they are now; `mode` is "save", "over" (against
// the revision the server holds now) or "copy" (as a new note). A save waits for the session's
// previous one and goes out with the revision that one gave: two quick saves of a new note make
// one note, and a second save of a changed note is not refused as outdated by the first. The
// promise always fulfils.
function queueEditorSave(mode) {
  const session = editorSession;
  if (!session) return Promise.resolve();
  const fields = editorFields();
  if (!fields.title.trim() && !fields.body.trim()) {
    toast("Добавьте заголовок или текст");
    return Promise.resolve();
  }
  session.pending += 1;
  const turn = session.saves.then(() => sendEditorSave(session, fields, mode)).finally(() => {
    session.pending -= 1;
  });
  session.saves = turn;
  return turn;
}

async function sendEditorSave(session, fields, mode) {
  const base = mode === "copy" ? null : session.note;
  const body = fields.body;
  const request = {
    action: "save",
    title: fields.title.trim() || deriveTitle(body),
    folder: fields.folder.trim(),
    body,
    tags: parseTags(fields.tags),
    source: "page",
  };
  const chosen = selectedId;
  let reply;
  try {
    if (base) {
      request.id = base.id;
      request.expected_revision = mode === "over" ? (await fetchNote(base.id)).revision : base.revision;
    }
    reply = checkedSaveReply(await notesCall(request), request.id);
  } catch (err) {
    editorSaveFailed(session, fields, err, base);
    return;
  }
  await editorSaved(session, fields, request, mode, reply, chosen);
}

// The answer to a save of note `id` (undefined for a new note), when it has its documented shape:
// the saved note's `id`, a non-empty text and, for a note changed, the one sent; and a `revision`,
// when there is one, that is a number. Anything else fails the save, as a lost answer does: the
// page cannot tell which note now holds the text, nor from which revision to save it next, and an
// editor of a new note that went on without the id would make another note at its next save. The
// text stays in the editor, and the failure is said.
function checkedSaveReply(reply, id) {
  const named = Boolean(reply) && typeof reply.id === "string" && reply.id !== "" &&
    (id === undefined || reply.id === id);
  if (!named) throw new Error("Некорректный ответ notes: нет id сохранённой заметки");
  if (reply.revision !== undefined && !Number.isFinite(reply.revision)) {
    throw new Error("Некорректный ответ notes: версия заметки не число");
  }
  return reply;
}

function editorSaveFailed(session, fields, err, base) {
  toast("Не удалось сохранить: " + failureText(err));
  const signIn = Boolean(err && err.needsSignIn);
  if (signIn) keepEditorDraft(session, fields);
  // Refused because the note changed since `base`: the editor offers to save over it or as a copy.
  if (base && err && err.status === 409) session.conflict = true;
  if (session === editorSession) drawEditorConflict();
  // An editor closed while its save ran opens again with what it sent, unless another one is open
  // or the sign-in's reload brings it back.
  else if (!editorSession && !signIn) showEditor(session, fields);
}

// The save of the fields `sent`, as `request`, went through, as `reply` (checkedSaveReply) says.
// The session now changes the saved note at its new revision; its editor closes only while it is
// open and its fields still hold what was sent, and the focus then goes on from the saved note's
// row, as after opening the note.
async function editorSaved(session, sent, request, mode, reply, chosen) {
  const base = request.id === undefined ? null : session.note;
  const id = reply.id;
  const wasOpen = session === editorSession;
  const closes = wasOpen && sameFields(editorFields(), sent);
  const saved = Object.assign({}, base, {
    id,
    title: request.title,
    folder: request.folder,
    tags: request.tags,
    body: request.body,
    revision: reply.revision,
  });
  setSessionNote(session, saved);
  session.unchanged = sent;
  session.conflict = false;
  if (session.keepsDraft) {
    dropEditorDraft();
    session.keepsDraft = false;
  }
  if (closes) closeEditor();
  else if (wasOpen) drawEditorConflict();
  clearSearch();
  await refreshNotes(false);
  // The saved note is shown unless the user chose another one while the save ran.
  if (selectedId === chosen) await selectNote(id);
  if (closes) focusAfterEditor(null, id);
  // A reply without the new revision: the note as read back gives it, while it holds what was
  // sent (a note changed since is left to the next save's refusal). Only a session still in use
  // needs it.
  if (saved.revision === undefined && (session === editorSession || session.pending > 1)) {
    saved.revision = await revisionHolding(id, saved);
  }
  const what = mode === "copy" ? "Заметка сохранена как копия" : base ? "Заметка обновлена" : "Заметка сохранена";
  toast(wasOpen && !closes ? what + ". Новые правки ещё не сохранены." : what);
}

async function revisionHolding(id, saved) {
  let note = selectedNote && selectedNote.id === id ? selectedNote : null;
  try {
    if (!note) note = await fetchNote(id);
  } catch {
    return undefined;
  }
  const holds = textOf(note.title) === saved.title && textOf(note.folder) === saved.folder &&
    textOf(note.body) === saved.body && noteTags(note).join("\n") === saved.tags.join("\n");
  return holds ? note.revision : undefined;
}

function drawEditorConflict() {
  const notice = $("editConflict");
  if (notice) notice.classList.toggle("hidden", !(editorSession && editorSession.conflict));
}

// The session storage (of this tab, kept across its reloads) holds one editor's unsaved fields
// with the note and revision they change. Access is best effort.
function keepEditorDraft(session, fields) {
  const note = session.note ? { id: session.note.id, revision: session.note.revision } : null;
  const kept = session === editorSession ? editorFields() : fields;
  try {
    sessionStorage.setItem(EDITOR_DRAFT_KEY, JSON.stringify({ note, fields: kept }));
    session.keepsDraft = true;
  } catch {
    // without storage the fields stay in this page only
  }
}

function dropEditorDraft() {
  try {
    sessionStorage.removeItem(EDITOR_DRAFT_KEY);
  } catch {
    // nothing was kept
  }
}

// A sign-in reloads the page: the open editor's unsaved fields wait for the reloaded page.
function keepEditorForReload() {
  const session = editorSession;
  if (session && !sameFields(editorFields(), session.unchanged)) keepEditorDraft(session, null);
}

// The kept fields, when they have the shape that keepEditorDraft writes; anything else is dropped.
function readEditorDraft() {
  let draft;
  try {
    draft = JSON.parse(sessionStorage.getItem(EDITOR_DRAFT_KEY) || "null");
  } catch {
    draft = null;
  }
  if (!draft) return null;
  const fields = draft.fields;
  const note = draft.note;
  const fieldsFit = Boolean(fields) && typeof fields === "object" &&
    EDITOR_FIELDS.every((name) => typeof fields[name] === "string");
  // A revision the page never learnt (a save reply without one) is left out.
  const noteFits = note === null || (Boolean(note) && typeof note === "object" && typeof note.id === "string" &&
    note.id !== "" && (note.revision === undefined || typeof note.revision === "number"));
  if (fieldsFit && noteFits) return { note, fields };
  dropEditorDraft();
  return null;
}

// Opens the editor again with the fields kept before the page reloaded.
function restoreEditorDraft() {
  const draft = readEditorDraft();
  if (!draft) return;
  const session = newEditorSession(draft.note, null);
  session.keepsDraft = true;
  showEditor(session, draft.fields);
  toast("Восстановлены несохранённые правки заметки");
}

// Every input asks for the preview, which is drawn once per frame from the text as it is then:
// a key never waits for a drawing, and a burst of keys costs one drawing per frame.
function schedulePreview() {
  if (!previewFrame) previewFrame = requestAnimationFrame(renderPreview);
}

function cancelPreviewFrame() {
  if (previewFrame) cancelAnimationFrame(previewFrame);
  previewFrame = 0;
  followAfterDrawing = false;
}

// Draws the preview now. Only the parts of the rendering that differ from the drawn ones are
// replaced; the preview's content is the same as if renderMarkdown's HTML were set whole.
function renderPreview() {
  const follow = followAfterDrawing;
  cancelPreviewFrame();
  const body = $("editBody").value;
  // An empty preview shows its placeholder through CSS.
  if (!body.trim()) forgetPreview();
  else patchPreview($("preview"), renderMarkdownParts(body, previewRuns));
  if (follow) followEditorScroll();
}

function forgetPreview() {
  cancelPreviewFrame();
  $("preview").replaceChildren();
  if (previewChunkSizes) previewChunkSizes.disconnect();
  stopChunkMeasuring();
  chunksToMeasure.clear();
  previewParts = [];
  previewRuns = {};
}

// The parts of a rendering are joined with line feeds; each part's HTML closes every element it
// opens, so parsing the parts one by one gives the nodes that parsing them joined would. The
// drawn parts in front of and behind the changed ones keep their nodes. A drawn part holds its
// HTML, the line feed in front of it (none for the first part), its nodes and the box that holds
// them: the preview itself, or one of its chunks.
//
// A long note has thousands of parts, and the engine lays out and paints a container's children
// again when one of them changes. So once the preview holds more than PREVIEW_CHUNK_MAX parts,
// they are grouped into chunks of about PREVIEW_CHUNK_PARTS: a change then lays out one chunk,
// and a chunk out of view is neither laid out nor painted (content-visibility, from the frame
// after it was laid out, so that its size out of view is the one it was laid out with; a chunk
// that changes is laid out once more). Joined, the chunks' HTML is the parts' HTML. Chunks are
// small, so that laying out and painting the one that changed is a small share of a frame.
const PREVIEW_CHUNK_PARTS = 16;
const PREVIEW_CHUNK_MAX = 2 * PREVIEW_CHUNK_PARTS;
const PREVIEW_REMEASURE_DELAY_MS = 500;
// A chunk contains its margins, where parts alone would collapse the margins that meet between
// them into the larger one. Every block of a rendering has a bottom margin at least as large as
// the top margin of a list (its first item's) or of any other block but a heading or a rule,
// and the style sheet takes the top margin of a chunk's first block away; so a chunk starts
// with a part that does not begin with a heading or a rule, and the spacing stays the same.
const MARGIN_ABOVE = /^<(?:h[1-6]|hr)[\s>]/;

function patchPreview(preview, parts) {
  const drawn = previewParts;
  let start = 0;
  while (start < drawn.length && start < parts.length && drawn[start].html === parts[start]) start++;
  let drawnEnd = drawn.length;
  let partsEnd = parts.length;
  while (drawnEnd > start && partsEnd > start && drawn[drawnEnd - 1].html === parts[partsEnd - 1]) {
    drawnEnd--;
    partsEnd--;
  }
  const removed = drawn.slice(start, drawnEnd);
  const kept = drawn.slice(drawnEnd);
  const next = kept[0];
  // The new parts follow the part in front of them in its box, so that none but the first part
  // of all starts a chunk; else they take the place of the first removed part, else precede the
  // part behind them.
  const box = start > 0 ? drawn[start - 1].box : removed.length ? removed[0].box : next ? next.box : preview;
  chunksToMeasure.add(box);
  for (const part of removed) {
    chunksToMeasure.add(part.box);
    if (part.lineFeed) part.lineFeed.remove();
    for (const node of part.nodes) node.remove();
  }
  const made = [];
  const fragment = document.createDocumentFragment();
  const parser = document.createElement("div");
  for (let i = start; i < partsEnd; i++) {
    parser.innerHTML = parts[i];
    const lineFeed = i > 0 ? document.createTextNode("\n") : null;
    const part = { html: parts[i], lineFeed, nodes: [...parser.childNodes], box };
    if (part.lineFeed) fragment.append(part.lineFeed);
    fragment.append(...part.nodes);
    made.push(part);
  }
  box.insertBefore(fragment, next && next.box === box ? next.lineFeed || next.nodes[0] : null);
  for (const part of removed) {
    if (part.box !== preview && !part.box.firstChild) part.box.remove();
  }
  previewParts = drawn.slice(0, start).concat(made, kept);
  // The first part kept behind may have become the first of all, or may no longer be.
  if (next && partsEnd === 0 && next.lineFeed) {
    next.lineFeed.remove();
    next.lineFeed = null;
  } else if (next && partsEnd > 0 && !next.lineFeed) {
    next.lineFeed = document.createTextNode("\n");
    next.box.insertBefore(next.lineFeed, next.nodes[0]);
  }
  if (next) keepChunkStart(partsEnd);
  chunksToMeasure.delete(preview);
  if (made.length) splitPreviewBox(preview, box, start);
  remeasureChunksLater();
}

// When the part at `index` starts a chunk (the parts in front of it went), it moves to the end
// of the chunk before while it begins with a margin above, and so do the parts after it.
function keepChunkStart(index) {
  for (let i = index; i > 0 && i < previewParts.length; i++) {
    const part = previewParts[i];
    const before = previewParts[i - 1].box;
    if (part.box === before || !MARGIN_ABOVE.test(part.html)) return;
    const left = part.box;
    if (part.lineFeed) before.append(part.lineFeed);
    before.append(...part.nodes);
    part.box = before;
    chunksToMeasure.add(before);
    chunksToMeasure.add(left);
    if (!left.firstChild) left.remove();
  }
}

// Regroups the parts of `box`, which holds previewParts[at], into chunks when it holds too many.
function splitPreviewBox(preview, box, at) {
  let first = at;
  while (first > 0 && previewParts[first - 1].box === box) first--;
  let end = at;
  while (end < previewParts.length && previewParts[end].box === box) end++;
  if (end - first <= PREVIEW_CHUNK_MAX) return;
  const chunks = [];
  let chunk = null;
  let count = 0;
  for (const part of previewParts.slice(first, end)) {
    const full = count >= PREVIEW_CHUNK_MAX || (count >= PREVIEW_CHUNK_PARTS && !MARGIN_ABOVE.test(part.html));
    if (!chunk || full) {
      chunk = document.createElement("div");
      chunk.className = "preview-chunk";
      chunks.push(chunk);
      count = 0;
    }
    if (part.lineFeed) chunk.append(part.lineFeed);
    chunk.append(...part.nodes);
    part.box = chunk;
    count++;
  }
  // A box of the preview itself held every part.
  if (box === preview) preview.append(...chunks);
  else box.replaceWith(...chunks);
  for (const made of chunks) measureChunk(made);
}

// Has a chunk laid out whole in the next frame and skipped out of view from then on: the
// observer reports once the chunk has been sized.
function measureChunk(chunk) {
  if (!chunk.isConnected) return;
  if (!previewChunkSizes) {
    previewChunkSizes = new ResizeObserver((entries) => {
      for (const entry of entries) {
        entry.target.classList.add("laid-out");
        previewChunkSizes.unobserve(entry.target);
      }
    });
  }
  chunk.classList.remove("laid-out");
  previewChunkSizes.observe(chunk);
}

// A chunk out of view keeps the size it was laid out with, also when its parts change, until it
// comes into view. So once the typing pauses, the chunks it changed are laid out whole again, one
// per frame, so that the catching up never holds the page for long; a chunk in view needs none,
// the engine laid it out with its parts as they are.
function remeasureChunksLater() {
  if (!chunksToMeasure.size) return;
  stopChunkMeasuring();
  chunkMeasureTimer = setTimeout(() => {
    chunkMeasureTimer = 0;
    chunkMeasureFrame = requestAnimationFrame(measureNextChunk);
  }, PREVIEW_REMEASURE_DELAY_MS);
}

function stopChunkMeasuring() {
  clearTimeout(chunkMeasureTimer);
  cancelAnimationFrame(chunkMeasureFrame);
  chunkMeasureTimer = 0;
  chunkMeasureFrame = 0;
}

// Runs at the start of a frame, so that the frame lays out the chunk it hands to measureChunk.
function measureNextChunk() {
  chunkMeasureFrame = 0;
  for (const chunk of chunksToMeasure) {
    chunksToMeasure.delete(chunk);
    if (!chunk.isConnected || chunkInView(chunk)) continue;
    measureChunk(chunk);
    break;
  }
  if (chunksToMeasure.size) chunkMeasureFrame = requestAnimationFrame(measureNextChunk);
}

// Whether a chunk shows in the preview's box within the window.
function chunkInView(chunk) {
  const box = chunk.getBoundingClientRect();
  const view = $("preview").getBoundingClientRect();
  return box.bottom > Math.max(view.top, 0) && box.top < Math.min(view.bottom, window.innerHeight);
}

// The preview follows the text in proportion; the text does not follow the preview. A frame
// scrolls before it draws, so while a drawing is pending the preview follows once it is drawn.
function followEditorScroll() {
  if (previewFrame) {
    followAfterDrawing = true;
    return;
  }
  const body = $("editBody");
  const preview = $("preview");
  const bodyRange = body.scrollHeight - body.clientHeight;
  const previewRange = preview.scrollHeight - preview.clientHeight;
  if (bodyRange > 0 && previewRange > 0) preview.scrollTop = (body.scrollTop / bodyRange) * previewRange;
}

function applyMd(kind) {
  if (kind === "due") {
    insertDueMarker();
    return;
  }
  const action = MD_ACTIONS.get(kind);
  if (!action) return;
  const area = $("editBody");
  const start = area.selectionStart;
  const end = area.selectionEnd;
  const selected = area.value.slice(start, end);
  const text = selected || MD_PLACEHOLDER;
  const before = area.value.slice(0, start);
  const lead = action.block && before && !before.endsWith("\n") ? "\n" : "";
  const insertion = lead + action.wrap(text);
  area.setRangeText(insertion, start, end, "end");
  area.focus();
  const caret = selected ? start + insertion.length : start + lead.length + action.offset(text);
  area.setSelectionRange(caret, caret);
  renderPreview();
}

// The marker goes after the selection, which stays in the text.
function insertDueMarker() {
  const area = $("editBody");
  const end = area.selectionEnd;
  const answer = prompt("Дедлайн (YYYY-MM-DD)", isoToday());
  if (!answer) return;
  const date = answer.trim();
  if (!DUE_DATE_PATTERN.test(date)) {
    toast("Формат: YYYY-MM-DD");
    return;
  }
  const marker = " @due(" + date + ")";
  area.setRangeText(marker, end, end, "end");
  area.focus();
  area.setSelectionRange(end + marker.length, end + marker.length);
  renderPreview();
}
