// ---- Layout: panel widths, hidden panels, gutters -----------------------------------------------
// The grid of the three panels. The side widths live in --left-w and --right-w on #app and the
// hidden panels in its classes left-hidden and right-hidden; all four are stored together once a
// change is complete. Other sections hide or show a panel with setPanelHidden and ask with
// isPanelHidden.

const LAYOUT_KEY = "notes_layout_v1";
// Per side: the panel, its width property on #app, the width limits and the default width.
const SIDES = {
  left: { panel: "leftPanel", property: "--left-w", min: 220, max: 520, fallback: 340, name: "Список" },
  right: { panel: "rightPanel", property: "--right-w", min: 280, max: 640, fallback: 430, name: "Чат" },
};

function loadLayout() {
  try {
    const stored = JSON.parse(localStorage.getItem(LAYOUT_KEY));
    return stored && typeof stored === "object" ? stored : {};
  } catch {
    return {};
  }
}

// A stored width outside its limits, or no number at all, gives the default width.
function storedWidth(value, side) {
  const { min, max, fallback } = SIDES[side];
  const width = Number(value);
  return Number.isFinite(width) && width >= min && width <= max ? width : fallback;
}

function applyLayout() {
  const app = $("app");
  if (!app) return;
  const layout = loadLayout();
  app.style.setProperty("--left-w", storedWidth(layout.leftW, "left") + "px");
  app.style.setProperty("--right-w", storedWidth(layout.rightW, "right") + "px");
  app.classList.toggle("left-hidden", Boolean(layout.leftHidden));
  app.classList.toggle("right-hidden", Boolean(layout.rightHidden));
}

function currentWidth(app, side) {
  const { property, fallback } = SIDES[side];
  return Math.round(parseFloat(app.style.getPropertyValue(property)) || fallback);
}

function saveLayout() {
  const app = $("app");
  if (!app) return;
  storageSet(LAYOUT_KEY, JSON.stringify({
    leftW: currentWidth(app, "left"),
    rightW: currentWidth(app, "right"),
    leftHidden: app.classList.contains("left-hidden"),
    rightHidden: app.classList.contains("right-hidden"),
  }));
}

function isPanelHidden(side) {
  const app = $("app");
  return Boolean(app) && app.classList.contains(side + "-hidden");
}

// The edge tab of a hidden panel brings it back; only hiding says so in a toast.
function setPanelHidden(side, hidden) {
  const app = $("app");
  if (!app || !SIDES[side]) return;
  app.classList.toggle(side + "-hidden", Boolean(hidden));
  saveLayout();
  if (hidden) toast(SIDES[side].name + " скрыт. Вернуть — кнопка у края экрана.");
}

// A drag writes whole pixels into the width property at every move, so the grid follows at
// once; it reads the layout only at the press and stores once, at the release.
function initResizer(gutter, side) {
  if (!gutter) return;
  const { panel, property, min, max } = SIDES[side];
  gutter.addEventListener("pointerdown", (press) => {
    if (press.button !== 0) return;
    press.preventDefault();
    const app = $("app");
    const startX = press.clientX;
    const startWidth = $(panel).getBoundingClientRect().width;
    try {
      gutter.setPointerCapture(press.pointerId);
    } catch {
      // without capture the drag follows the pointer while it is over the gutter
    }
    document.body.classList.add("resizing");
    const onMove = (move) => {
      const dx = move.clientX - startX;
      // Dragging the chat's gutter leftwards widens the chat.
      const width = side === "left" ? startWidth + dx : startWidth - dx;
      app.style.setProperty(property, Math.round(Math.min(max, Math.max(min, width))) + "px");
    };
    const onEnd = () => {
      gutter.removeEventListener("pointermove", onMove);
      gutter.removeEventListener("pointerup", onEnd);
      gutter.removeEventListener("pointercancel", onEnd);
      document.body.classList.remove("resizing");
      saveLayout();
    };
    gutter.addEventListener("pointermove", onMove);
    gutter.addEventListener("pointerup", onEnd);
    gutter.addEventListener("pointercancel", onEnd);
  });
}

function initLayout() {
  applyLayout();
  listen("hideLeft", "click", () => setPanelHidden("left", true));
  listen("showLeft", "click", () => setPanelHidden("left", false));
  listen("showRight", "click", () => setPanelHidden("right", false));
  initResizer($("leftResizer"), "left");
  initResizer($("rightResizer"), "right");
}
