// ---- Identity and notes API client ----------------------------------------------------------
// Every notes request carries the user id and, when one is held, the signed identity token.
// A token is "<subject>.<two more parts>"; the page only splits it, the server checks it. A
// sign-in hands its token over through adoptUserToken. The store reads answeredWrites to tell a
// load that was under way during one of the page's own writes. A failed request's error carries
// the answer's HTTP `status`, and `needsSignIn` when the page has no accepted identity, so that a
// caller can tell a refusal (409: the note changed) or a lost session from other failures.

// State owned here.
let userToken = storedToken(); // the token the requests carry
let answeredWrites = 0; // notes writes of this page that the server has answered (or failed)

// The actions that change nothing on the server; every other action counts as a write.
const READ_ACTIONS = new Set(["list", "search", "get", "version", "history"]);

function browserUserId() {
  try {
    const fromAddress = new URLSearchParams(location.search).get("user");
    if (fromAddress) return fromAddress;
    const stored = localStorage.getItem("velmora_user_id");
    if (stored) return stored;
  } catch {
    // falls back to the default user
  }
  return OWNER;
}

function storedToken() {
  return storageGet("cw_user_token") || storageGet("velmora_user_token") || "";
}

function tokenSubject(token) {
  const parts = textOf(token).split(".");
  return parts.length >= 3 ? parts.slice(0, -2).join(".") : "";
}

function hasSignedIdentity() {
  const subject = tokenSubject(storedToken());
  return subject !== "" && !subject.startsWith("anon:");
}

// Fetches a user ticket when no token is held; never fails towards its caller.
async function ensureUserToken() {
  if (userToken) return;
  try {
    const uid = browserUserId();
    const seed = storedToken();
    const headers = { "Content-Type": "application/json" };
    if (seed) headers["x-user-token"] = seed;
    else headers["x-user-id"] = uid;
    const res = await fetch("/v1/user-ticket", { method: "POST", headers, body: "{}" });
    if (!res.ok) return;
    const reply = await res.json();
    if (reply && reply.token) {
      userToken = String(reply.token);
      storageSet("velmora_user_token", userToken);
      storageSet("velmora_user_id", reply.user_id || uid);
    }
  } catch {
    // the request then goes out without a token
  }
}

// A sign-in's token: the page's next requests carry it.
function adoptUserToken(token) {
  userToken = token;
}

function notesHeaders(token) {
  const headers = { "Content-Type": "application/json", "X-User-Id": browserUserId() };
  if (token) headers["X-User-Token"] = token;
  return headers;
}

function notesFailure(message, status, needsSignIn) {
  const err = new Error(message);
  err.status = status;
  err.needsSignIn = Boolean(needsSignIn);
  return err;
}

function envelopeError(reply) {
  return reply && typeof reply.error === "string" && reply.error ? reply.error : "";
}

async function notesCall(args) {
  if (!hasSignedIdentity()) {
    showLoginGate();
    throw notesFailure("Войдите в аккаунт", undefined, true);
  }
  const payload = Object.assign({}, args);
  delete payload.owner_id;
  await ensureUserToken();
  let res;
  try {
    res = await fetch(NOTES_URL, {
      method: "POST",
      headers: notesHeaders(userToken),
      body: JSON.stringify(payload),
    });
  } finally {
    // Counted however it ended: the server may have done it even when no answer came back.
    if (!READ_ACTIONS.has(payload.action)) answeredWrites += 1;
  }
  if (res.status === 401) {
    userToken = "";
    storageRemove("cw_user_token");
    storageRemove("cw_auth");
    storageRemove("velmora_user_token");
    showLoginGate();
    throw notesFailure("Сессия истекла — войдите снова", res.status, true);
  }
  const text = await res.text();
  let reply;
  try {
    reply = JSON.parse(text);
  } catch {
    throw notesFailure("Некорректный ответ notes: " + text.slice(0, 200), res.status);
  }
  if (!res.ok || (reply && reply.ok === false)) {
    throw notesFailure(envelopeError(reply) || "notes error: HTTP " + res.status, res.status);
  }
  return reply;
}

// Sends one action under an explicit token; leaves the page's identity alone.
async function apiWithToken(token, body) {
  const res = await fetch(NOTES_URL, {
    method: "POST",
    headers: notesHeaders(token),
    body: JSON.stringify(body),
  });
  let reply;
  try {
    reply = JSON.parse(await res.text());
  } catch {
    throw new Error("bad response");
  }
  if (res.status === 401) throw new Error("unauthorized");
  if (!res.ok || (reply && reply.ok === false)) {
    throw new Error(envelopeError(reply) || "HTTP " + res.status);
  }
  return reply;
}
