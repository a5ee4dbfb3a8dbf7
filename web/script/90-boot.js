// ---- Boot splash, boot and listeners --------------------------------------------------------
// The start of the page: the splash with its progress, the boot with its three roads, and every
// listener in its fixed order.

// State owned here.
let bootProgress = 0; // 0 to 100, never lower
let bootTimer = null; // the progress ticker

const BOOT_TICK_MS = 400;
// The chat's widget waits until the cached notes have been painted.
const CHAT_AFTER_CACHE_MS = 400;

function splashActive() {
  const splash = $("bootSplash");
  return Boolean(splash) && !splash.classList.contains("is-done");
}

// The bar never goes backwards; a lower value only replaces the status text.
function bootStep(pct, text) {
  if (!splashActive()) return;
  if (typeof pct === "number" && pct > bootProgress) bootProgress = Math.min(pct, 100);
  const bar = $("bootBar");
  if (bar) bar.style.width = bootProgress + "%";
  const pctLabel = $("bootPct");
  if (pctLabel) pctLabel.textContent = Math.round(bootProgress) + "%";
  const status = $("bootStatus");
  if (text && status) status.textContent = text;
}

// Slows down as it climbs and stops short of 90: only the end of the boot fills the bar.
function bootTick() {
  if (!splashActive() || bootProgress >= 90) return;
  let step = 0.4;
  if (bootProgress < 40) step = 3;
  else if (bootProgress < 70) step = 1.2;
  bootStep(bootProgress + step);
}

function bootStart() {
  bootStep(6, "Запуск Tavrin…");
  if (bootTimer === null) bootTimer = setInterval(bootTick, BOOT_TICK_MS);
}

function bootDone() {
  if (bootTimer !== null) {
    clearInterval(bootTimer);
    bootTimer = null;
  }
  bootStep(100, "Готово");
  const splash = $("bootSplash");
  if (!splash) return;
  splash.classList.add("is-done");
  setTimeout(() => {
    if (splash.isConnected) splash.remove();
  }, 320);
}

function boot() {
  bootStart();
  storageSet("cw_browser_id", OWNER);
  loadViewSettings();
  applyViewSettings();
  initLayout();
  bind();
  const mode = storedLeftMode();
  loadTreeState();
  setLeftMode(mode);
  hydrateWidgetAuth();
  bootStep(30, "Подготавливаю интерфейс…");

  if (!hasSignedIdentity()) {
    showLoginGate();
    bootDone();
    return;
  }
  if (restoreNotesCache()) {
    bootStep(80, "Показываю сохранённые заметки…");
    bootDone();
    restoreEditorDraft();
    setTimeout(scheduleChat, CHAT_AFTER_CACHE_MS);
    refreshNotes(false);
    startPolling();
    return;
  }
  bootStep(45, "Загружаю заметки…");
  refreshNotes(true).then(() => {
    bootStep(95, "Почти готово…");
    bootDone();
    restoreEditorDraft();
    scheduleChat();
  });
  startPolling();
}

// The page's one document key listener: every key goes, in this order, to the editor, the context
// menus, the photo lightbox, the view dialog and the sidebar's navigation. Before the sidebar only
// the menus prevent the keys they take, and the sidebar leaves alone a key whose default was
// prevented. The server field's Enter has the field's own listener.
function onPageKeydown(event) {
  onEditorKeydown(event);
  onMenuKeydown(event);
  if (event.key === "Escape") closePhotoLightbox();
  if (event.key === "Escape" && isViewSettingsOpen()) closeViewSettings();
  onSidebarKeydown(event);
}

function bind() {
  listen("newNote", "click", () => openEditor(null));
  listen("modeNotes", "click", onModeNotesClick);
  listen("modeFolders", "click", onTreeModeClick);
  listen("modeTags", "click", onTreeModeClick);
  listen("newFolder", "click", createFolder);
  listen("viewSettings", "click", openViewSettings);
  listen("viewClose", "click", closeViewSettings);
  listen("serverApply", "click", applyServer);
  listen("serverUrl", "keydown", onServerFieldKeydown);
  closeOnBackdrop("viewModal", closeViewSettings);
  listen("signOutBtn", "click", signOut);
  listen("loginServerLink", "click", onLoginServerLink);
  listen("loginPasswordForm", "submit", onPasswordSubmit);
  bindViewSettings();
  listen("refresh", "click", () => refreshNotes(true));
  listen("search", "input", onSearchInput);
  listen("askSearch", "click", askAgent);
  listen("list", "click", onNoteListClick);
  listen("tags", "click", onTagCloudClick);
  listen("folderList", "click", onFolderTreeClick);
  listen("tagList", "click", onTagTreeClick);
  listen("detail", "click", chipClick);
  listen("modalCancel", "click", dismissEditor);
  listen("modalSave", "click", saveEditor);
  listen("conflictOverwrite", "click", saveOverNewer);
  listen("conflictCopy", "click", saveAsCopy);
  closeOnBackdrop("modal", dismissEditor);
  listen("editBody", "input", schedulePreview);
  listen("editBody", "scroll", followEditorScroll);
  for (const tool of document.querySelectorAll("[data-md]")) {
    tool.addEventListener("click", () => applyMd(tool.dataset.md));
  }
  document.addEventListener("keydown", onPageKeydown);
  listen("photoLightbox", "click", closePhotoLightbox);
  listen("leftPanel", "pointerdown", enterSidebar);
  listen("leftPanel", "focusin", enterSidebar);
  listen("centerPanel", "pointerdown", leaveSidebar);
  listen("rightPanel", "pointerdown", leaveSidebar);
  for (const chip of document.querySelectorAll("[data-msg]")) {
    chip.addEventListener("click", () => sendChat(chip.dataset.msg));
  }
  document.addEventListener("visibilitychange", onVisibilityChange);
  attachContextMenus();
}

// ---- Start ----------------------------------------------------------------------------------
// The engine's report of remembered sizes is dropped and the sign-in message listener is in place
// before the boot; the script runs at the end of the body, usually while the document is still
// loading, so the service worker is asked for before the boot runs.
window.addEventListener("error", dropRememberedSizeNotice);
window.addEventListener("message", onLoginMessage);
if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", boot);
else boot();
registerShellCache();
