// The stand-in notes server: an HTTP server on 127.0.0.1 that answers like the notes service does
// for the notes page and the desktop shell. Tests start it on a free port, look at the requests
// it recorded and script failures into it.
//
//   const server = await startNotesServer({ appPage, accounts, providers });
//   server.url                       "http://127.0.0.1:PORT" ("https://..." with tls: {key, cert})
//   server.requests                  [{method, path, url, headers, body}] (body parsed when JSON)
//   server.route(method, path, fn)   extra handler fn(req, res, body); method '*' for any;
//                                    returns a function that removes it
//   server.fail({...})               scripted failure (see `fail` below); server.reset() clears them
//   server.setWidget({bannerDelayMs}) the chat widget's variant, until reset()
//   server.issueToken(subject)       a signed token ("anon:..." subjects are anonymous)
//   server.seedNotes(subject, list)  notes for an identity, returns the full notes
//   server.serviceWorkerRequests()   the recorded requests for sw.js
//   await server.close()
//
// Endpoints: the application path (`appPage`, else a stand-in page of its own), the notes API
// POST /ext/secretary/api, POST /v1/user-ticket, GET /v1/login/methods, the provider pop-up
// GET /v1/login/widget/<provider>, POST /v1/login/widget/password, GET /widget, GET /sw.js and
// <application path>/sw.js, and GET /blank (an empty document of the origin).
//
// With `signInHost` (the origin of a provider's sign-in host whose GET /authorize?return=<address>
// goes on to that address), the provider pop-up goes there first and comes back to report its
// token, as it does with a real provider.
import { createServer } from 'node:http';
import { createServer as createTlsServer } from 'node:https';
import { randomBytes } from 'node:crypto';
import { createTokenSigner } from './tokens.js';
import { createNotesStore, ApiError } from './notes-store.js';
import {
  STAND_IN_APP_PAGE,
  BLANK_PAGE,
  widgetPage,
  SERVICE_WORKER,
  providerPopupPage,
} from './pages.js';

export const NOTES_API_PATH = '/ext/secretary/api';
const MAX_BODY_BYTES = 8 * 1024 * 1024;

function normaliseProvider(entry) {
  if (typeof entry === 'string') return { name: entry, userId: `${entry}-user` };
  return { name: entry.name, userId: entry.userId ?? `${entry.name}-user` };
}

function sendJson(res, status, value) {
  const text = JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(text);
}

function sendText(res, status, text, type = 'text/plain; charset=utf-8') {
  res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
  res.end(text);
}

function isJsonRequest(req) {
  return /^application\/json\b/i.test(req.headers['content-type'] || '');
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(new Error('request body too large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function parseMaybeJson(text) {
  if (text === '') return '';
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export async function startNotesServer(options = {}) {
  const {
    host = '127.0.0.1',
    port = 0,
    appPath = '/tavrin',
    secret = randomBytes(32),
    accounts: initialAccounts = [],
    providers: initialProviders = ['yandex'],
    signInHost = null,
  } = options;

  const signer = createTokenSigner(secret);
  const store = createNotesStore();
  const requests = [];
  const routes = [];
  let failures = [];
  let appPage = options.appPage ?? STAND_IN_APP_PAGE;
  let providers = initialProviders.map(normaliseProvider);
  let widget = {};
  const accounts = new Map();
  const pendingTimers = new Set();
  const sockets = new Set();

  function addAccount({ username, password, userId = username }) {
    accounts.set(username, { password, userId });
  }
  initialAccounts.forEach(addAccount);

  function later(ms) {
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        pendingTimers.delete(timer);
        resolve();
      }, ms);
      pendingTimers.add(timer);
    });
  }

  function matchingFailure(req, path, body) {
    return failures.find((rule) => {
      if (rule.times <= 0) return false;
      if (rule.path !== path) return false;
      if (rule.method && rule.method !== req.method) return false;
      if (rule.action && !(body && typeof body === 'object' && body.action === rule.action)) return false;
      if (rule.subject !== undefined && identityOf(req) !== rule.subject) return false;
      if (rule.where && !rule.where(body)) return false;
      return true;
    });
  }

  // Answers with the scripted failure; returns false when the rule only delays or replays.
  // `carryOutUnanswered` handles the request with its answer lost.
  async function applyFailure(rule, res, carryOutUnanswered) {
    rule.times -= 1;
    rule.hits += 1;
    if (rule.delayMs) await later(rule.delayMs);
    if (rule.hang) await new Promise((resolve) => rule.waiting.push(resolve));
    // Carried out once with its answer lost; it is then carried out again and answered, unless
    // the connection goes.
    if (rule.replay) carryOutUnanswered();
    if (rule.disconnect) {
      res.socket?.destroy();
      return true;
    }
    if (rule.malformed) {
      sendText(res, rule.status ?? 200, typeof rule.body === 'string' ? rule.body : '<html>not json</html>', 'text/html');
      return true;
    }
    if (rule.status === undefined && rule.body === undefined) return false;
    const status = rule.status ?? 200;
    const body = rule.body ?? { ok: false, error: rule.error ?? (status === 401 ? 'unauthorized' : 'stand-in failure') };
    if (typeof body === 'string') sendText(res, status, body);
    else sendJson(res, status, body);
    return true;
  }

  // A response that goes nowhere.
  function lostAnswer() {
    return { headersSent: false, writeHead() { return this; }, end() {} };
  }

  function serveAppPage(req, res) {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(req.method === 'HEAD' ? undefined : appPage);
  }

  function identityOf(req) {
    const token = req.headers['x-user-token'];
    if (!token) return null;
    return signer.verify(token);
  }

  // `rewrite`, when given, changes a successful reply before it is sent.
  function handleNotesApi(req, res, body, rewrite) {
    if (req.method !== 'POST') return sendJson(res, 405, { ok: false, error: 'POST only' });
    if (!isJsonRequest(req)) return sendJson(res, 415, { ok: false, error: 'Content-Type must be application/json' });
    if (!req.headers['x-user-id']) return sendJson(res, 400, { ok: false, error: 'X-User-Id is required' });
    if (!body || typeof body !== 'object' || Array.isArray(body) || typeof body.action !== 'string') {
      return sendJson(res, 400, { ok: false, error: 'body must be a JSON object with an action' });
    }
    if (Object.hasOwn(body, 'owner_id')) {
      return sendJson(res, 400, { ok: false, error: 'owner_id must not be sent' });
    }
    const subject = identityOf(req);
    if (!subject) return sendJson(res, 401, { ok: false, error: 'unauthorized' });
    try {
      const reply = store.handle(subject, body);
      return sendJson(res, 200, rewrite ? rewrite(reply, body) : reply);
    } catch (err) {
      if (err instanceof ApiError) return sendJson(res, err.status, { ok: false, error: err.message });
      throw err;
    }
  }

  // A fresh token for the identity of a valid seed token, else a new anonymous identity.
  function handleUserTicket(req, res, body) {
    if (req.method !== 'POST') return sendJson(res, 405, { error: 'POST only' });
    if (!isJsonRequest(req) || !body || typeof body !== 'object') {
      return sendJson(res, 400, { error: 'a JSON object body is required' });
    }
    const seed = req.headers['x-user-token'];
    if (seed) {
      const subject = signer.verify(seed);
      if (!subject) return sendJson(res, 401, { error: 'unauthorized' });
      return sendJson(res, 200, { token: signer.issue(subject), user_id: subject });
    }
    const userId = req.headers['x-user-id'];
    if (!userId) return sendJson(res, 400, { error: 'x-user-id or x-user-token is required' });
    const subject = `anon:${randomBytes(6).toString('hex')}`;
    return sendJson(res, 200, { token: signer.issue(subject), user_id: userId });
  }

  function handlePasswordLogin(req, res, body) {
    if (req.method !== 'POST') return sendJson(res, 405, { error: 'POST only' });
    if (!isJsonRequest(req) || !req.headers['x-user-id']) {
      return sendJson(res, 400, { error: 'JSON body and x-user-id are required' });
    }
    const { username, password } = body && typeof body === 'object' ? body : {};
    const account = typeof username === 'string' ? accounts.get(username) : undefined;
    if (!account || typeof password !== 'string' || password !== account.password) {
      return sendJson(res, 401, { error: 'invalid credentials' });
    }
    return sendJson(res, 200, { token: signer.issue(account.userId), user_id: account.userId });
  }

  function handleProviderPopup(req, res, url, name) {
    const provider = providers.find((p) => p.name === name);
    if (!provider) return sendText(res, 404, 'unknown provider');
    if (signInHost && url.searchParams.get('signed_in') !== '1') {
      const back = `http://${req.headers.host}${url.pathname}?signed_in=1`;
      res.writeHead(302, { Location: `${signInHost}/authorize?return=${encodeURIComponent(back)}`, 'Cache-Control': 'no-store' });
      return res.end();
    }
    const token = signer.issue(provider.userId);
    return sendText(res, 200, providerPopupPage(provider.name, token, provider.userId), 'text/html; charset=utf-8');
  }

  async function handle(req, res) {
    const url = new URL(req.url, 'http://stand-in');
    const path = url.pathname;
    const text = await readBody(req);
    const body = parseMaybeJson(text);
    requests.push({ method: req.method, path, url: req.url, headers: { ...req.headers }, body });

    const failure = matchingFailure(req, path, body);
    const carryOutUnanswered = () => {
      if (path === NOTES_API_PATH) handleNotesApi(req, lostAnswer(), body);
    };
    if (failure && (await applyFailure(failure, res, carryOutUnanswered))) return;

    const route = routes.find((r) => r.path === path && (r.method === '*' || r.method === req.method));
    if (route) return route.handler(req, res, body);

    const isGet = req.method === 'GET' || req.method === 'HEAD';
    if (isGet && [appPath, `${appPath}/`, `${appPath}/index.html`].includes(path)) return serveAppPage(req, res);
    if (isGet && path === '/') {
      res.writeHead(302, { Location: `${appPath}/` });
      return res.end();
    }
    if (path === NOTES_API_PATH) return handleNotesApi(req, res, body, failure?.rewrite);
    if (path === '/v1/user-ticket') return handleUserTicket(req, res, body);
    if (path === '/v1/login/methods' && isGet) return sendJson(res, 200, { providers: providers.map((p) => p.name) });
    if (path === '/v1/login/widget/password') return handlePasswordLogin(req, res, body);
    if (path.startsWith('/v1/login/widget/') && isGet) {
      return handleProviderPopup(req, res, url, decodeURIComponent(path.slice('/v1/login/widget/'.length)));
    }
    if (path === '/widget' && isGet) return sendText(res, 200, widgetPage(widget), 'text/html; charset=utf-8');
    // The page registers "sw.js" beside itself, at the application path.
    if ([`${appPath}/sw.js`, '/sw.js'].includes(path) && isGet) {
      return sendText(res, 200, SERVICE_WORKER, 'text/javascript; charset=utf-8');
    }
    if (path === '/blank' && isGet) return sendText(res, 200, BLANK_PAGE, 'text/html; charset=utf-8');
    return sendText(res, 404, 'not found');
  }

  const answer = (req, res) => {
    handle(req, res).catch((err) => {
      if (!res.headersSent) sendJson(res, 500, { ok: false, error: String(err && err.message) });
      else res.destroy();
    });
  };
  const server = options.tls ? createTlsServer(options.tls, answer) : createServer(answer);
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  const boundPort = server.address().port;

  return {
    url: `${options.tls ? 'https' : 'http'}://${host}:${boundPort}`,
    port: boundPort,
    appPath,
    requests,
    store,

    // Returns a function that removes the route again.
    route(method, path, handler) {
      const entry = { method, path, handler };
      routes.unshift(entry);
      return () => {
        const index = routes.indexOf(entry);
        if (index >= 0) routes.splice(index, 1);
      };
    },

    // Scripts a failure for the requests that match `path` (default the notes API), `method` and,
    // for the notes API, `action`, `subject` (the identity of the request's token, so that a
    // request of another page leaves the rule alone) and `where` (a function given the request's
    // body); it applies `times` times (default: until reset).
    //   status        answer with this status and `body` (object as JSON, string as text), else
    //                 {ok: false, error: `error`}
    //   body          answer with this body (status 200 unless given)
    //   malformed     answer with text that is not JSON (`body` when a string), status 200 unless given
    //   delayMs       wait this long first; alone, the request is then answered as usual
    //   hang          wait until the returned rule's release() is called; alone, the request is
    //                 then answered as usual
    //   disconnect    close the connection without an answer, as a network failure does
    //   rewrite       for the notes API: answer as usual, the reply changed by
    //                 rewrite(reply, requestBody) when the action succeeded
    //   replay        for the notes API: carry the request out once with its answer lost, then
    //                 as usual (a request that went through and that the browser sent again);
    //                 with `disconnect`, the connection goes instead of the second time
    fail(rule) {
      const entry = {
        path: NOTES_API_PATH,
        times: Infinity,
        hits: 0,
        waiting: [],
        ...rule,
        release() {
          entry.hang = false;
          entry.waiting.splice(0).forEach((resolve) => resolve());
        },
      };
      failures.push(entry);
      return entry;
    },

    // Drops every scripted failure and the widget's variant; requests held by `hang` are
    // answered as usual.
    reset() {
      const dropped = failures;
      failures = [];
      dropped.forEach((rule) => rule.release());
      widget = {};
    },

    // The variant of the chat widget page (see widgetPage in pages.js), until reset.
    setWidget(options) {
      widget = { ...options };
    },

    setAppPage(page) {
      appPage = page;
    },

    setProviders(list) {
      providers = list.map(normaliseProvider);
    },

    addAccount,

    issueToken(subject, tokenOptions) {
      return signer.issue(subject, tokenOptions);
    },

    verifyToken(token) {
      return signer.verify(token);
    },

    seedNotes(subject, list) {
      return store.seed(subject, list);
    },

    notesOf(subject) {
      return store.notesOf(subject);
    },

    // The requests for the service worker's script, wherever it was asked for.
    serviceWorkerRequests() {
      return requests.filter((r) => r.path.endsWith('/sw.js'));
    },

    notesRequests(action) {
      return requests.filter(
        (r) => r.path === NOTES_API_PATH && (action === undefined || (r.body && r.body.action === action)));
    },

    close() {
      for (const timer of pendingTimers) clearTimeout(timer);
      pendingTimers.clear();
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
