// ---- View settings and their dialog ------------------------------------------------------------
// List density and four display switches, stored whole and shown as body classes; the dialog
// that changes them also holds the server field and "Выйти". Other sections open and close the
// dialog with openViewSettings and closeViewSettings and ask with isViewSettingsOpen.

// State owned here.
let viewSettings = { density: "compact", tagsCloud: false, quickActions: false, snippets: false, noteTags: false };

const VIEW_KEY = "notes_view_v1";
// Each switch with its check box and the body class that hides its elements while it is off.
const VIEW_SWITCHES = [
  { key: "tagsCloud", box: "optTagsCloud", hideClass: "hide-tags-cloud" },
  { key: "quickActions", box: "optQuickActions", hideClass: "hide-quick-actions" },
  { key: "snippets", box: "optSnippets", hideClass: "hide-snippets" },
  { key: "noteTags", box: "optNoteTags", hideClass: "hide-note-tags" },
];

// Takes only the fields that hold a value of their kind; the rest keep their current values.
function loadViewSettings() {
  try {
    const stored = JSON.parse(localStorage.getItem(VIEW_KEY) || "{}");
    if (!stored || typeof stored !== "object") return;
    const next = { ...viewSettings };
    if (stored.density === "compact" || stored.density === "cozy") next.density = stored.density;
    for (const { key } of VIEW_SWITCHES) {
      if (typeof stored[key] === "boolean") next[key] = stored[key];
    }
    viewSettings = next;
  } catch {
    // the defaults stand
  }
}

function saveViewSettings() {
  storageSet(VIEW_KEY, JSON.stringify(viewSettings));
}

function applyViewSettings() {
  const body = document.body;
  body.classList.toggle("compact-view", viewSettings.density === "compact");
  for (const radio of document.querySelectorAll('input[name="viewDensity"]')) {
    radio.checked = radio.value === viewSettings.density;
  }
  for (const { key, box, hideClass } of VIEW_SWITCHES) {
    body.classList.toggle(hideClass, !viewSettings[key]);
    const check = $(box);
    if (check) check.checked = viewSettings[key];
  }
}

// A change takes effect and is stored at once; closing the dialog undoes nothing.
function setViewSetting(key, value) {
  viewSettings = { ...viewSettings, [key]: value };
  saveViewSettings();
  applyViewSettings();
}

function isViewSettingsOpen() {
  const dialog = $("viewModal");
  return Boolean(dialog) && !dialog.classList.contains("hidden");
}

function openViewSettings() {
  applyViewSettings();
  const field = $("serverUrl");
  if (field) field.value = savedServer();
  $("viewModal").classList.remove("hidden");
}

function closeViewSettings() {
  $("viewModal").classList.add("hidden");
}

function bindViewSettings() {
  for (const radio of document.querySelectorAll('input[name="viewDensity"]')) {
    radio.addEventListener("change", () => {
      if (radio.checked) setViewSetting("density", radio.value);
    });
  }
  for (const { key, box } of VIEW_SWITCHES) {
    listen(box, "change", (event) => setViewSetting(key, event.currentTarget.checked));
  }
}
