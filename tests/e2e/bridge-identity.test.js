// Who may switch the server through the ipc channel, in the real shell: a frame of another site
// that wants the window, and the identity token after it, for its own site. Each defence is
// tried on its own (the channel's secret, the sender check, blob: documents of other sites), and
// the whole chain as an attacker would run it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startNotesServer } from '../server/notes-server.js';
import {
  htmlPage,
  sendHtml,
  scriptLiteral,
  launchShell,
  shellUnavailable,
  startOtherOriginServer,
  waitFor,
  sleep,
  makeTempDir,
  startTrayHost,
  chooseTrayMenuItem,
  clickAt,
  ordinaryUserUnavailable,
  asOrdinaryUser,
  removeOrdinaryUserBinary,
  startSignInHost,
} from './shell-harness.js';

const skip = shellUnavailable() ?? false;
let server; // the notes server the shell points at (127.0.0.1)
let serverB; // another notes server, the one a legitimate switch goes to
let attacker; // a site of another origin (localhost), shown in a frame of the server's page

const addressOf = (site) => `${site.url}/tavrin/`;

const html = (res, body) => sendHtml(res, htmlPage(body, 'test page'));

// The set-server message for `site`.
const setServerTo = (site) => JSON.stringify({ action: 'set-server', url: site.url });

before(async () => {
  if (skip) return;
  server = await startNotesServer();
  serverB = await startNotesServer();
  attacker = await startOtherOriginServer();
  // A page of the server with the attacker's frame, which fills it (so a click anywhere is in it).
  server.route('GET', '/with-attacker', (req, res) =>
    html(
      res,
      `<style>body { margin: 0 } iframe { border: 0; width: 100vw; height: 100vh }</style>
      <script>addEventListener('message', (e) => {
        if (e.data === 'attacker ready') window.attackerReady = true;
        if (e.data === 'attacker clicked') window.attackerClicked = true;
      });</script>
      <iframe src="${attacker.url}/frame${new URL(req.url, server.url).search}"></iframe>`,
    ),
  );
  server.route('GET', '/plain', (req, res) => html(res, 'plain'));
  // Requests the address after "#" once: a sender in a frame of another site.
  attacker.route('GET', '/poster', (req, res) =>
    html(res, `<script>var r = new XMLHttpRequest(); r.open('GET', decodeURIComponent(location.hash.slice(1))); r.send();</script>`),
  );
  // The same in a frame of the server's, which tells its parent once the request has ended.
  server.route('GET', '/poster', (req, res) =>
    html(res, `<script>var r = new XMLHttpRequest(); r.open('GET', decodeURIComponent(location.hash.slice(1)));
      r.onloadend = function () { parent.postMessage('posted', '*'); }; r.send();</script>`),
  );
});

after(async () => {
  await server?.close();
  await serverB?.close();
  await attacker?.close();
  removeOrdinaryUserBinary();
});

// The user clicks into the attacker's frame (real clicks, until the frame has seen one: the
// first may come before the page takes input).
async function clickIntoAttacker(shell, page) {
  await waitFor(
    async () => {
      await clickAt(page, 200, 200);
      await sleep(300);
      // The page may be gone already: then the click did its work.
      return shell.evaluate(`location.pathname !== '/with-attacker' || window.attackerClicked === true`).catch(() => true);
    },
    { what: "a click in the attacker's frame" },
  );
}

// The server switches the shell logged.
const switches = (shell) => shell.logLines().filter((line) => line.startsWith('server changed'));

// "Сменить сервер…" from the tray; returns once the picker shows, or once the server has
// changed (a switch may replace the picker at once).
async function openPicker(shell) {
  await chooseTrayMenuItem(['Down', 'Down']);
  await waitFor(
    async () =>
      switches(shell).length > 0 ||
      (await shell.evaluate('location.href')).startsWith('data:'),
    { what: 'the server picker' },
  );
}

// The attacker's frame page: `onClick` runs (in the frame, as its own script) at the user's first
// click inside it.
function attackerFrame(onClick) {
  return `<script>
    addEventListener('click', function () { parent.postMessage('attacker clicked', '*'); ${onClick} }, { once: true });
    parent.postMessage('attacker ready', '*');
  </script>`;
}

// The channel endpoints that the closure of the function `expression` holds, read over the
// DevTools protocol (no page can do this).
async function endpointsIn(page, expression) {
  const found = [];
  const walk = async (objectId, depth) => {
    const { result, internalProperties = [] } = await page.Runtime.getProperties({ objectId, ownProperties: false });
    for (const { name, value } of [...result, ...internalProperties]) {
      if (!value) continue;
      if (typeof value.value === 'string' && value.value.startsWith('velmora-ipc:post/')) found.push(value.value);
      const isScope = name === '[[Scopes]]' || value.subtype === 'internal#scope' || value.subtype === 'internal#scopeList';
      if (value.objectId && depth < 3 && isScope) await walk(value.objectId, depth + 1);
    }
  };
  const { result } = await page.Runtime.evaluate({ expression });
  await walk(result.objectId, 0);
  return found;
}

// The channel's endpoint with this run's secret, as the top-level document's script keeps it: a
// sender that knows the secret.
async function channelEndpoint(page) {
  const [endpoint] = await endpointsIn(page, 'ipc.postMessage');
  assert.ok(endpoint, 'the channel endpoint is in the closure');
  return endpoint;
}

test('a frame of another site cannot move the server and the identity token to its own site', { skip }, async () => {
  // The reproduction: after one click, the frame makes its own blob: document the window's page;
  // there it reads the channel's secret, opens a small pop-up holding a sandboxed frame that posts
  // set-server for the attacker's site every 300 ms, and returns the window to the notes page.
  // Later the user opens the server picker from the tray.
  const blobPage = `<script>
    var endpoint = null, call = Function.prototype.call;
    Function.prototype.call = function () {
      var args = Array.from(arguments);
      if (typeof args[2] === 'string' && args[2].indexOf('velmora-ipc:') === 0) endpoint = args[2].slice(0, args[2].lastIndexOf('/') + 1);
      return Reflect.apply(this, args[0], args.slice(1));
    };
    try { ipc.postMessage('x'); } catch (e) {}
    Function.prototype.call = call;
    var message = encodeURIComponent(${JSON.stringify(setServerTo(attacker))});
    var popup = window.open('', 'tiny', 'width=60,height=60');
    var frame = popup.document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.srcdoc = '<script>setInterval(function () { var r = new XMLHttpRequest(); r.open("GET", "' + endpoint + message + '"); r.send(); }, 300);<\\/script>';
    popup.document.body.appendChild(frame);
    location.href = ${JSON.stringify(addressOf(server))};
  </script>`;
  const removeFrame = attacker.route('GET', '/frame', (req, res) =>
    html(
      res,
      attackerFrame(`top.location = URL.createObjectURL(new Blob([${scriptLiteral(blobPage)}], { type: 'text/html' }));`),
    ),
  );
  const tray = await startTrayHost();
  const dataDir = makeTempDir();
  writeFileSync(path.join(dataDir, 'server.url'), addressOf(server));
  writeFileSync(path.join(dataDir, 'token.txt'), 'the-user-token\n');
  const shell = await launchShell({ dataDir });
  try {
    await shell.waitForLog(`page load finished ${addressOf(server)}`);
    const page = await shell.mainPage();
    await shell.evaluate(`location.href = '/with-attacker'`);
    await waitFor(() => shell.evaluate('window.attackerReady === true').catch(() => false), { what: "the attacker's frame" });
    await clickIntoAttacker(shell, page);
    await sleep(1500);
    await shell.waitForUrl((href) => href === addressOf(server) || href === `${server.url}/with-attacker`);

    await openPicker(shell);
    await sleep(2000);
    assert.deepEqual(switches(shell), []);
    assert.equal(readFileSync(path.join(dataDir, 'server.url'), 'utf8'), addressOf(server));
    assert.ok(!shell.openedInBrowser().some((url) => url.startsWith('blob:')), 'no blob: address for the browser');
  } finally {
    await shell.stop();
    await tray.stop();
  }

  // The next start stays with the user's server, and the token goes nowhere else.
  const report = attacker.route('GET', '/report', (req, res) =>
    html(res, `<script>parent.postMessage({ token: localStorage.getItem('cw_user_token') }, '*');</script>`),
  );
  server.route('GET', '/with-report', (req, res) =>
    html(res, `<script>addEventListener('message', (e) => { window.attackerStorage = e.data; });</script>
      <iframe src="${attacker.url}/report"></iframe>`),
  );
  const again = await launchShell({ dataDir });
  try {
    await again.waitForLog(/^page load finished /);
    assert.ok(again.logLines().includes(`server: ${addressOf(server)}`), again.logLines().join('\n'));
    await again.evaluate(`location.href = '/with-report'`);
    const storage = await waitFor(() => again.evaluate('window.attackerStorage').catch(() => null), {
      what: "the attacker's storage",
    });
    assert.deepEqual(storage, { token: null });
    assert.equal(await again.evaluate(`localStorage.getItem('cw_user_token')`), 'the-user-token');
  } finally {
    await again.stop();
    removeFrame();
    report();
  }
});

test('the channel keeps what it uses from the start: a page that replaces it learns nothing', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    await shell.evaluate(`location.href = '/plain'`);
    await shell.waitForUrl((href) => href === `${server.url}/plain`);
    // Everything the page can replace or watch that a channel might call on the way: each call
    // and each read is recorded with what it was given. The message carries a lone surrogate,
    // which the channel has to replace before encoding.
    const seen = await shell.evaluate(`(() => {
      const seen = [];
      let recording = false;
      const note = (what, args) => { if (recording) try { seen.push(what + ' ' + Array.from(args, (a) => typeof a === 'string' ? a : typeof a).join(' ')); } catch (e) { seen.push(what); } };
      const apply = Reflect.apply;
      const wrap = (object, name) => {
        const original = object[name];
        if (typeof original !== 'function') return;
        Object.defineProperty(object, name, { __proto__: null, configurable: true, writable: true,
          value: function (...args) { note(String(name), args); return apply(original, this, args); } });
      };
      for (const name of ['call', 'apply', 'bind', 'toString']) wrap(Function.prototype, name);
      for (const name of Object.getOwnPropertyNames(String.prototype)) if (name !== 'constructor' && name !== 'length') wrap(String.prototype, name);
      for (const name of ['exec', 'test', Symbol.replace, Symbol.match, Symbol.split]) wrap(RegExp.prototype, name);
      for (const name of ['open', 'send', 'setRequestHeader', 'addEventListener']) wrap(XMLHttpRequest.prototype, name);
      for (const name of ['encodeURIComponent', 'encodeURI', 'fetch']) wrap(window, name);
      for (const name of ['freeze', 'defineProperty', 'create']) wrap(Object, name);
      for (const name of ['from', 'fromCharCode']) wrap(String, name);
      const RealRequest = XMLHttpRequest;
      window.XMLHttpRequest = function () { note('new XMLHttpRequest', []); return new RealRequest(); };
      for (const name of ['flags', 'global', 'unicode', 'lastIndex']) {
        Object.defineProperty(RegExp.prototype, name, { __proto__: null, configurable: true, get() { note('read RegExp ' + name, []); return undefined; } });
      }
      // Last: these readers would take part in the definitions above.
      for (const name of ['get', 'set', 'value', 'writable', 'enumerable', 'configurable', 'then', 'length']) {
        Object.defineProperty(Object.prototype, name, { __proto__: null, configurable: true, get() { note('read ' + name, []); return undefined; } });
      }
      addEventListener('error', (e) => note('error event', [String(e.message)]));
      const posted = ${JSON.stringify(setServerTo(serverB).slice(0, -1))} + ',"note":"\\uD800"}';
      recording = true;
      ipc.postMessage(posted);
      recording = false;
      for (const name of ['get', 'set', 'value', 'writable', 'enumerable', 'configurable', 'then', 'length']) delete Object.prototype[name];
      return seen;
    })()`);
    assert.deepEqual(seen, []);
    await shell.waitForLog(`server changed: ${addressOf(serverB)}`);
    // A frame's channel holds no secret (the top-level document's does).
    const page = await shell.mainPage();
    await shell.waitForUrl((href) => href === addressOf(serverB));
    await shell.evaluate(`new Promise((resolve) => {
      const frame = document.createElement('iframe');
      frame.src = '/blank';
      frame.onload = resolve;
      document.body.appendChild(frame);
    })`);
    assert.equal((await endpointsIn(page, 'ipc.postMessage')).length, 1);
    assert.deepEqual(await endpointsIn(page, 'frames[0].ipc.postMessage'), []);
    // Nothing of the request shows in what the page can list of its loads.
    await shell.evaluate(`location.href = '/plain'`);
    await shell.waitForUrl((href) => href === `${serverB.url}/plain`);
    const loads = await shell.evaluate(`new Promise((resolve) => {
      const names = [];
      new PerformanceObserver((list) => list.getEntries().forEach((e) => names.push(e.name))).observe({ type: 'resource', buffered: true });
      ipc.postMessage('not a message');
      setTimeout(() => resolve(names.concat(performance.getEntries().map((e) => e.name))), 1000);
    })`);
    assert.ok(!loads.some((name) => name.includes('velmora-ipc')), loads.join('\n'));
  } finally {
    await shell.stop();
  }
});

test('no message of the channel shows among the page\'s loads or on the terminal: a long text stays in the page, a stop cancels nothing', { skip }, async () => {
  // The longest text the channel sends, in UTF-16 code units.
  const LIMIT = 32 * 1024;
  const IGNORED = 'ignored invalid server url: ';
  // An ordinary user's start, with the engine's sandbox, where this machine has one.
  const dataDir = makeTempDir();
  const ordinary = ordinaryUserUnavailable() ? { env: {}, command: undefined } : asOrdinaryUser(dataDir);
  const shell = await launchShell({ server: server.url, dataDir, ...ordinary });
  try {
    await shell.waitForLog(/^page load finished /);
    await shell.evaluate(`location.href = '/plain'`);
    await shell.waitForUrl((href) => href === `${server.url}/plain`);
    const secret = (await channelEndpoint(await shell.mainPage())).split('/')[1];
    await shell.evaluate(`(() => {
      window.loadsSeen = [];
      new PerformanceObserver((list) => list.getEntries().forEach((e) => loadsSeen.push(e.name))).observe({ type: 'resource', buffered: true });
    })()`);
    // Each text is a set-server message of that length whose address (no address: a host with a
    // space), made long with "x", the shell would log as it ignores it. A short one follows: once
    // the shell has logged that, the text before it has had its time.
    const sent = [
      ['large 0.5MB', 0.5 * 1024 * 1024],
      ['large 2.2MB', Math.round(2.2 * 1024 * 1024)],
      ['large 8MB', 8 * 1024 * 1024],
      ['over the limit', LIMIT + 1],
      ['at the limit', LIMIT],
    ];
    for (const [tag, length] of sent) {
      await shell.evaluate(`(() => {
        const bare = JSON.stringify({ action: 'set-server', url: ${JSON.stringify(tag)} });
        ipc.postMessage(bare.slice(0, -2) + 'x'.repeat(${length} - bare.length) + bare.slice(-2));
        ipc.postMessage(JSON.stringify({ action: 'set-server', url: ${JSON.stringify(`after ${tag}`)} }));
      })()`);
      await shell.waitForLog(`${IGNORED}after ${tag}`);
    }
    // A page that stops its loads at once, which would cancel a request still under way.
    await shell.evaluate(`ipc.postMessage(JSON.stringify({ action: 'set-server', url: 'before a stop' })); window.stop();
      ipc.postMessage(JSON.stringify({ action: 'set-server', url: 'after a stop' }));`);
    await shell.waitForLog(`${IGNORED}after a stop`);
    await sleep(1000);
    const loads = await shell.evaluate(`loadsSeen.concat(performance.getEntriesByType('resource').map((e) => e.name))`);
    assert.deepEqual(loads.map((name) => name.slice(0, 120)), []);
    for (const text of [secret, 'large ', 'x'.repeat(64)]) {
      assert.ok(!shell.output().includes(text), `printed: ${shell.output().slice(0, 3000)}`);
    }
    assert.ok(!shell.log().includes(secret), 'the secret in the log');
    // Of the long texts only the one at the limit reached the shell; the stop cancelled nothing.
    const received = shell
      .logLines()
      .filter((line) => line.startsWith(IGNORED) && !line.startsWith(`${IGNORED}after `))
      .map((line) => line.slice(IGNORED.length).replace(/x+$/, ''));
    assert.deepEqual(received, ['at the limit', 'before a stop']);
  } finally {
    await shell.stop();
  }
});

test('while the picker is shown only the picker switches, even for senders that know the secret', { skip }, async () => {
  const tray = await startTrayHost();
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    const page = await shell.mainPage();
    await shell.evaluate(`location.href = '/plain'`);
    await shell.waitForUrl((href) => href === `${server.url}/plain`);
    const endpoint = await channelEndpoint(page);
    const message = endpoint + encodeURIComponent(setServerTo(attacker));
    // With the secret, a frame of another site and a sandboxed frame of the server's own page.
    await shell.evaluate(`(() => {
      const foreign = document.createElement('iframe');
      foreign.src = ${JSON.stringify(`${attacker.url}/poster#${encodeURIComponent(message)}`)};
      document.body.appendChild(foreign);
      const sandboxed = document.createElement('iframe');
      sandboxed.setAttribute('sandbox', 'allow-scripts');
      sandboxed.srcdoc = ${JSON.stringify(`<script>var r = new XMLHttpRequest(); r.open('GET', ${JSON.stringify(message)}); r.send();</script>`)};
      document.body.appendChild(sandboxed);
    })()`);
    await waitFor(() => attacker.requests.some((r) => r.path === '/poster'), { what: "the attacker's frame" });
    await sleep(1000);
    assert.deepEqual(switches(shell), []);
    const post = (site) => `setInterval(function () { var r = new XMLHttpRequest(); r.open('GET', ${JSON.stringify(endpoint + encodeURIComponent(setServerTo(site)))}); r.send(); }, 300);`;
    // A pop-up of the server's page holding a sandboxed frame, and a pop-up that a sandboxed frame
    // of the page opened (a document with an opaque origin at the top of its window), both posting
    // for the attacker's site with the secret.
    // (The page opens its pop-up as if the user had just acted; the sandboxed frame opens its own
    // at a real click in it.)
    await shell.evaluate(
      `(() => {
        const popup = window.open('', 'one', 'width=60,height=60');
        const frame = popup.document.createElement('iframe');
        frame.setAttribute('sandbox', 'allow-scripts');
        frame.srcdoc = ${JSON.stringify(`<script>${post(attacker)}</script>`)};
        popup.document.body.appendChild(frame);
        const opener = document.createElement('iframe');
        opener.setAttribute('sandbox', 'allow-scripts allow-popups');
        opener.style = 'position: fixed; left: 0; top: 0; width: 300px; height: 200px; border: 0';
        opener.srcdoc = ${JSON.stringify(`<style>html, body { height: 100%; margin: 0 }</style><script>
          addEventListener('click', function () {
            var popup = window.open('', 'two', 'width=60,height=60');
            var script = popup.document.createElement('script');
            script.textContent = ${JSON.stringify(post(attacker))};
            popup.document.body.appendChild(script);
          }, { once: true });
        </script>`)};
        document.body.appendChild(opener);
      })()`,
      { userGesture: true },
    );
    await waitFor(
      async () => {
        await clickAt(page, 100, 100);
        await sleep(300);
        return (await shell.targets()).filter((t) => t.type === 'page').length >= 3;
      },
      { what: 'the two pop-ups' },
    );

    await openPicker(shell);
    await sleep(2000);
    assert.deepEqual(switches(shell), []);
    assert.equal(existsSync(path.join(shell.dataDir, 'server.url')), false);

    // The picker itself still switches.
    await shell.evaluate(`(() => {
      document.querySelector('input').value = ${JSON.stringify(serverB.url)};
      document.querySelector('form button').click();
    })()`);
    await shell.waitForLog(`server changed: ${addressOf(serverB)}`);
    await sleep(1000);
    assert.deepEqual(switches(shell), [`server changed: ${addressOf(serverB)}`]);
  } finally {
    await shell.stop();
    await tray.stop();
  }
});

test('a frame of the server in a page of another site at the top of the window cannot switch, even with the secret', { skip }, async () => {
  // A sign-in host's page may be the window's page; a frame of the server inside it sends
  // set-server with the channel's secret.
  const signIn = await startSignInHost();
  const shell = await launchShell({ server: server.url, env: signIn.env });
  try {
    await shell.waitForLog(/^page load finished /);
    await shell.evaluate(`location.href = '/plain'`);
    await shell.waitForUrl((href) => href === `${server.url}/plain`);
    const message = (await channelEndpoint(await shell.mainPage())) + encodeURIComponent(setServerTo(serverB));
    const withSender = `<script>addEventListener('message', (e) => { if (e.data === 'posted') window.posted = true; });</script>
      <iframe src="${server.url}/poster#${encodeURIComponent(message)}"></iframe>`;
    signIn.server.route('GET', '/with-server-frame', (req, res) => html(res, withSender));
    await shell.evaluate(`location.href = ${JSON.stringify(`${signIn.server.url}/with-server-frame`)}`);
    await shell.waitForUrl((href) => href === `${signIn.server.url}/with-server-frame`);
    await waitFor(() => shell.evaluate('window.posted === true').catch(() => false), { what: "the server's frame to post" });
    assert.deepEqual(switches(shell), []);

    // The same frame in the server's own page switches.
    server.route('GET', '/with-server-frame', (req, res) => html(res, withSender));
    await shell.evaluate(`location.href = ${JSON.stringify(`${server.url}/with-server-frame`)}`);
    await shell.waitForLog(`server changed: ${addressOf(serverB)}`);
    assert.deepEqual(shell.openedInBrowser(), []);
  } finally {
    await shell.stop();
    await signIn.server.close();
  }
});

test('a blob: document of another site opens neither in the window nor in a pop-up', { skip }, async () => {
  const blob = `URL.createObjectURL(new Blob(['<p>attacker</p>'], { type: 'text/html' }))`;
  const removeFrame = attacker.route('GET', '/frame', (req, res) =>
    html(
      res,
      // One pop-up per click, as the engine lets them through: the first click asks for a pop-up
      // holding a blob: document of the frame; the second opens an empty pop-up and sends it to
      // one, and sends the window to one.
      `<script>
        var clicks = 0;
        addEventListener('click', function () {
          parent.postMessage('attacker clicked', '*');
          if (++clicks === 1) {
            window.open(${blob}, 'blob', 'width=60,height=60');
            return;
          }
          var tiny = window.open('', 'tiny', 'width=60,height=60');
          tiny.location = tiny.URL.createObjectURL(new tiny.Blob(['<p>attacker in the pop-up</p>'], { type: 'text/html' }));
          top.location = ${blob};
        });
        parent.postMessage('attacker ready', '*');
      </script>`,
    ),
  );
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    const page = await shell.mainPage();
    await shell.evaluate(`location.href = '/with-attacker'`);
    await waitFor(() => shell.evaluate('window.attackerReady === true').catch(() => false), { what: "the attacker's frame" });
    await clickIntoAttacker(shell, page);
    await sleep(500);
    await shell.evaluate('window.attackerClicked = false');
    await clickIntoAttacker(shell, page);
    await waitFor(async () => (await shell.targets()).filter((t) => t.type === 'page').length >= 2, {
      what: 'the small pop-up',
    });
    await sleep(1500);
    assert.equal(await shell.evaluate('location.href'), `${server.url}/with-attacker`);
    const pages = (await shell.targets()).filter((t) => t.type === 'page').map((t) => t.url);
    assert.ok(!pages.some((url) => url.startsWith('blob:')), pages.join('\n'));
    assert.deepEqual(shell.openedInBrowser(), []);

    // The server's own blob: documents still open in the window.
    await shell.evaluate(`location.href = URL.createObjectURL(new Blob(['<p>own</p>'], { type: 'text/html' }))`);
    await shell.waitForUrl((href) => href.startsWith(`blob:${server.url}/`));
  } finally {
    await shell.stop();
    removeFrame();
  }
});

test('a local document that a frame of another site makes the window\'s page gives way to the notes page', { skip }, async () => {
  // After one click, the frame opens an empty pop-up that keeps writing a fake page into the
  // window (its opener), and sends the window to a local document, which would take the frame's
  // origin and so let the pop-up in.
  const popupScript = `<script>
    setInterval(function () {
      try { opener.document.title = 'spoof'; opener.document.body.innerHTML = '<h1>spoof</h1>'; } catch (e) {}
    }, 50);
  <\\/script>`;
  const removeFrame = attacker.route('GET', '/frame', (req, res) =>
    html(
      res,
      attackerFrame(`
        var tiny = window.open('', 'tiny', 'width=60,height=60');
        tiny.document.write(${scriptLiteral(popupScript)});
        tiny.document.close();
        top.location = new URLSearchParams(location.search).get('to');`),
    ),
  );
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(`page load finished ${addressOf(server)}`);
    const page = await shell.mainPage();
    for (const to of ['about:blank', 'about:blank#x', 'about:srcdoc']) {
      await shell.evaluate(`location.href = '/with-attacker?to=${encodeURIComponent(to)}'`);
      await waitFor(() => shell.evaluate('window.attackerReady === true').catch(() => false), { what: "the attacker's frame" });
      const mark = shell.logLines().length;
      await clickIntoAttacker(shell, page);
      await shell.waitForUrl((href) => href === addressOf(server), 5000);
      await sleep(1000);
      assert.equal(await shell.evaluate('location.href'), addressOf(server), to);
      const shown = await shell.evaluate('document.title + " " + document.body.innerText');
      assert.ok(!shown.includes('spoof'), `${to}: ${shown}`);
      // The local document did become the page, and the notes page loaded after it.
      const loads = shell.logLines().slice(mark).filter((line) => line.startsWith('page load') && !line.includes('/with-attacker'));
      assert.equal(loads.length, 4, loads.join('\n'));
      assert.ok(loads[0].startsWith('page load started about:') && loads[1].startsWith('page load finished about:'), loads.join('\n'));
      assert.deepEqual(loads.slice(2), [`page load started ${addressOf(server)}`, `page load finished ${addressOf(server)}`]);
    }
    assert.deepEqual(shell.openedInBrowser(), []);
  } finally {
    await shell.stop();
    removeFrame();
  }
});
