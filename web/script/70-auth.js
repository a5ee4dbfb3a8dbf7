// ---- Sign-in gate and account flows ---------------------------------------------------------

// State owned here.
let loginMethodsLoaded = false;

// The gate covers everything but the view dialog, also an open note editor; no control it covers
// keeps the focus, so that keys typed now reach nothing behind it.
function showLoginGate() {
  const gate = $("loginGate");
  if (!gate) return;
  gate.classList.remove("hidden");
  document.body.classList.add("modal-open");
  const focused = document.activeElement;
  if (focused && focused !== document.body && !gate.contains(focused)) focused.blur();
  loadLoginMethods();
}

function hideLoginGate() {
  const gate = $("loginGate");
  if (gate) gate.classList.add("hidden");
  document.body.classList.remove("modal-open");
}

function providerLabel(name) {
  return name === "yandex" ? "Яндекс" : name;
}

// Loads the provider buttons once per page life; a failed attempt is not repeated.
async function loadLoginMethods() {
  const box = $("loginProviders");
  if (!box || loginMethodsLoaded) return;
  loginMethodsLoaded = true;
  box.replaceChildren(el("div", "login-hint", "Загрузка…"));
  try {
    const res = await fetch("/v1/login/methods");
    if (!res.ok) throw new Error("HTTP " + res.status);
    const reply = await res.json();
    const providers = reply && Array.isArray(reply.providers) ? reply.providers : [];
    box.replaceChildren();
    if (!providers.length) {
      box.appendChild(el("div", "login-hint", "OIDC-вход не настроен на сервере. Используйте пароль."));
      return;
    }
    for (const provider of providers) {
      const name = String(provider);
      const button = el("button", "btn primary login-provider", "Войти через " + providerLabel(name));
      button.type = "button";
      button.addEventListener("click", () => startProviderLogin(name));
      box.appendChild(button);
    }
  } catch {
    box.replaceChildren(el("div", "login-hint", "Не удалось получить способы входа."));
  }
}

function startProviderLogin(provider) {
  const address = location.origin + "/v1/login/widget/" + encodeURIComponent(provider) +
    "?model=" + encodeURIComponent(MODEL) + "&user_id=" + encodeURIComponent(browserUserId());
  try {
    window.open(address, "tavrin_login", "width=520,height=680");
  } catch {
    // a blocked pop-up leaves the gate as it is
  }
}

// The provider pop-up reports the sign-in with a window message; only our own origin counts.
function onLoginMessage(event) {
  if (event.origin !== location.origin) return;
  const data = event.data;
  if (!data || typeof data !== "object" || data.type !== "velmora:login" || !data.token) return;
  finishLogin(data.token, data.user_id || "").catch(() => {});
}

async function onPasswordSubmit(event) {
  event.preventDefault();
  const username = $("loginUser").value.trim();
  const password = $("loginPass").value;
  const errorLine = $("loginError");
  errorLine.textContent = "";
  if (!username || !password) {
    errorLine.textContent = "Введите логин и пароль";
    return;
  }
  try {
    await passwordLogin(username, password);
  } catch (err) {
    errorLine.textContent = (err && err.message) || "Ошибка входа";
  }
}

async function passwordLogin(username, password) {
  const uid = browserUserId();
  const res = await fetch("/v1/login/widget/password", {
    method: "POST",
    headers: { "Content-Type": "application/json", "x-user-id": uid },
    body: JSON.stringify({ username, password, user_id: uid }),
  });
  if (!res.ok) throw new Error("Неверный логин или пароль");
  const reply = await res.json();
  if (!reply || !reply.token) throw new Error("Сервер не выдал токен");
  await finishLogin(reply.token, reply.user_id || "");
}

async function finishLogin(token, userId) {
  const newToken = textOf(token);
  if (!newToken || tokenSubject(newToken).startsWith("anon:")) return;
  const oldToken = storedToken();
  const uid = userId ? String(userId) : "";
  try {
    localStorage.setItem("cw_user_token", newToken);
    localStorage.setItem("cw_auth", JSON.stringify({ user_id: uid || tokenSubject(newToken), token: newToken }));
    localStorage.removeItem("velmora_user_token");
    if (uid) localStorage.setItem("velmora_user_id", uid);
  } catch {
    // the sign-in still holds for this page load
  }
  adoptUserToken(newToken);
  hideLoginGate();
  if (oldToken && oldToken !== newToken && tokenSubject(oldToken).startsWith("anon:")) {
    await claimAnonymousNotes(oldToken, newToken);
  }
  keepEditorForReload();
  location.reload();
}

// Copies the notes of the device's anonymous identity into the account; nothing is deleted.
async function claimAnonymousNotes(oldToken, newToken) {
  let listed;
  try {
    const reply = await apiWithToken(oldToken, { action: "list", limit: 200 });
    listed = reply && reply.notes;
  } catch {
    return;
  }
  if (!Array.isArray(listed) || !listed.length) return;
  let agreed = false;
  try {
    agreed = window.confirm("Перенести заметки этого устройства в аккаунт? Найдено: " + listed.length + ".");
  } catch {
    agreed = false;
  }
  if (!agreed) return;
  let copied = 0;
  for (const item of listed) {
    const summary = item || {};
    try {
      // A reply without the whole note is a failed read: a copy of nothing is no copy.
      const note = repliedNote(await apiWithToken(oldToken, { action: "get", id: summary.id }), summary.id);
      await apiWithToken(newToken, {
        action: "save",
        title: note.title || summary.title || "Без названия",
        body: note.body || "",
        tags: Array.isArray(note.tags) ? note.tags : [],
        folder: note.folder || "",
        source: "import",
      });
      copied += 1;
    } catch {
      // this note is skipped
    }
  }
  if (copied) toast("Перенесено заметок: " + copied);
}

// Mirrors a signed identity for the chat widget, so that it starts signed in.
function hydrateWidgetAuth() {
  const token = storedToken();
  const subject = tokenSubject(token);
  if (!token || !subject || subject.startsWith("anon:")) return;
  storageSet("cw_auth", JSON.stringify({ user_id: subject, token }));
}

function signOut() {
  storageRemove("cw_user_token");
  storageRemove("cw_auth");
  storageRemove("velmora_user_token");
  storageRemove("velmora_user_id");
  location.reload();
}

// The view dialog, with the server field, opens above the gate. The link's "#" address must not
// change the page's address.
function onLoginServerLink(event) {
  event.preventDefault();
  openViewSettings();
}
