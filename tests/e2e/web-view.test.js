// The main view in the real shell: the embedded page under the server's origin, the document
// scripts, the link and pop-up policy and the permission decisions.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { startNotesServer } from '../server/notes-server.js';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { htmlPage, sendHtml, launchShell, shellUnavailable, startOtherOriginServer, waitFor, makeTempDir, sleep, findWindows, clickAt } from './shell-harness.js';

const run = promisify(execFile);

const skip = shellUnavailable() ?? false;
let server; // the notes server the shell points at (127.0.0.1)
let other; // a server of another origin (localhost)

const FOREIGN = 'http://foreign.invalid';

const page = (body) => htmlPage(body, 'test page');
const html = sendHtml;

// What a document can see of the shell's scripts.
const REPORT_SCRIPT = `<script>
  function report() {
    var storage = {};
    try {
      storage = { token: localStorage.getItem('cw_user_token'), seeded: localStorage.getItem('velmora_app_seeded') };
    } catch (e) {}
    return { origin: location.origin, flag: window.__VELMORA_DESKTOP__ === true,
             bridge: typeof (window.TavrinDesktop && window.TavrinDesktop.setServer),
             ipc: typeof (window.ipc && window.ipc.postMessage), token: storage.token, seeded: storage.seeded };
  }
  if (parent !== window) parent.postMessage({ frameReport: report() }, '*');
</script>`;

before(async () => {
  if (skip) return;
  server = await startNotesServer();
  other = await startOtherOriginServer();
  other.route('GET', '/frame', (req, res) => html(res, page(REPORT_SCRIPT)));
  server.route('GET', '/report', (req, res) => html(res, page(REPORT_SCRIPT)));
  server.route('GET', '/with-frame', (req, res) =>
    html(
      res,
      page(`${REPORT_SCRIPT}<script>window.frameReports = [];
        addEventListener('message', function (e) { if (e.data && e.data.frameReport) frameReports.push(e.data.frameReport); });
      </script><iframe src="${other.url}/frame"></iframe>`),
    ),
  );
  server.route('GET', '/set-cookie', (req, res) => html(res, 'set', { 'Set-Cookie': 'session=s3cret; Path=/' }));
  server.route('GET', '/set-lasting-cookie', (req, res) =>
    html(res, 'set', { 'Set-Cookie': 'lasting=kept; Path=/; Max-Age=86400' }),
  );
  server.route('GET', '/echo-cookie', (req, res) => html(res, req.headers.cookie ?? ''));
  server.route('GET', '/tavrin/redirect-away', (req, res) => {
    res.writeHead(302, { Location: `${FOREIGN}/redirected` });
    res.end();
  });
  server.route('GET', '/no-content', (req, res) => {
    res.writeHead(204);
    res.end();
  });
  // Links to a scheme the engine does not load, to mail and to the web, each at a known place.
  const schemeLinks = (webHref) =>
    page(`<style>body { margin: 0 } a { position: absolute; left: 10px; font-size: 20px }</style>
      <a id="custom" style="top: 10px" href="foo-test:payload">custom</a>
      <a id="mail" style="top: 50px" href="mailto:someone@example.com">mail</a>
      <a id="web" style="top: 90px" href="${webHref}">web</a>
      <script>addEventListener('load', () => parent.postMessage('links ready', '*'));</script>`);
  other.route('GET', '/scheme-links', (req, res) => html(res, schemeLinks(`${other.url}/frame`)));
  server.route('GET', '/with-scheme-frame', (req, res) =>
    html(
      res,
      page(`<style>body { margin: 0 } iframe { border: 0; width: 400px; height: 200px }</style>
        <script>addEventListener('message', (e) => { if (e.data === 'links ready') window.linksReady = true; });</script>
        <iframe src="${other.url}/scheme-links"></iframe>`),
    ),
  );
  server.route('GET', '/popup-scheme-links', (req, res) => html(res, schemeLinks('/blank?from=popup')));
  // An in-app pop-up that opens windows of its own.
  server.route('GET', '/popup-opener', (req, res) =>
    html(
      res,
      page(`<script>addEventListener('message', (e) => { window.fromChild = e.data; });</script>
        <a id="blank" target="_blank" href="${FOREIGN}/blank-from-popup">away</a>`),
    ),
  );
  server.route('GET', '/popup-child', (req, res) =>
    html(res, page(`<script>opener.postMessage('child with opener', '*');</script>`)),
  );
  // Pop-ups tried by the page, by a frame of another site and by a sandboxed frame that may open
  // them: two at load and ten from a timer each, without the user's action; then, in a frame, one
  // per click. Every try without an action is counted in the page (`tried`, and `opened` for
  // those that got a window).
  const popupTries = (who, server) => `<script>
    const report = (message) => (parent === window ? window : parent).postMessage(message, '*');
    const open = (url) => window.open(url, '_blank', 'width=200,height=200');
    const tryOpen = (url) => report({ tried: open(url) !== null });
    const tryBoth = (when) => {
      tryOpen('${server}/blank?${who}-' + when);
      tryOpen('${FOREIGN}/${who}-' + when);
    };
    tryBoth('load');
    let ticks = 0;
    const timer = setInterval(() => { tryBoth('timer'); if (++ticks === 5) clearInterval(timer); }, 100);
    const onClick = [() => open('${server}/blank?${who}-click'), () => open('${FOREIGN}/${who}-click')];
    let clicks = 0;
    if (parent !== window) addEventListener('click', () => { onClick[clicks++]?.(); report('${who} clicked'); });
  </script>`;
  other.route('GET', '/popup-frame', (req, res) => html(res, page(popupTries('frame', server.url))));
  server.route('GET', '/popup-tries', (req, res) =>
    html(
      res,
      page(`<style>body { margin: 0 } iframe { position: absolute; left: 0; border: 0; width: 400px; height: 150px }
          a, button { position: absolute; left: 10px; font-size: 20px }</style>
        <script>window.tried = 0; window.opened = 0; window.frameClicks = 0;
          addEventListener('message', (e) => {
            if (typeof e.data === 'object' && 'tried' in e.data) { tried++; if (e.data.tried) opened++; }
            if (e.data === 'frame clicked') frameClicks++;
          });</script>
        <iframe style="top: 0" src="${other.url}/popup-frame"></iframe>
        <iframe style="top: 160px" sandbox="allow-scripts allow-popups" srcdoc="${popupTries('sandboxed', server.url).replace(/"/g, '&quot;')}"></iframe>
        <a id="blank-link" style="top: 330px" target="_blank" href="/blank?link">new window</a>
        <button id="open-foreign" style="top: 380px" onclick="window.open('${FOREIGN}/top-click', '_blank')">away</button>
        ${popupTries('top', '')}`),
    ),
  );
  server.route('GET', '/links', (req, res) =>
    html(res, page(`<a id="foreign" href="${FOREIGN}/clicked">away</a><a id="local" href="/blank?x=1">here</a>`)),
  );
});

after(async () => {
  await server?.close();
  await other?.close();
});

test('the application path is answered from the executable under the server origin', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  try {
    const appUrl = `${server.url}/tavrin/`;
    await shell.waitForLog(`embedded ui served for ${appUrl}`);
    await shell.waitForUrl((href) => href === appUrl);
    assert.equal(await shell.evaluate('document.title'), 'Личный секретарь');
    assert.equal(await shell.evaluate('document.body.hasAttribute("data-stand-in")'), false);
    assert.equal(await shell.evaluate('location.origin'), server.url);
    const appRequests = () => server.requests.filter((r) => r.path.startsWith('/tavrin'));
    assert.deepEqual(appRequests(), [], 'the network never saw the application path');

    // Same-origin requests from the page reach the server, cookies included.
    const cookie = await shell.evaluate(
      `fetch('/set-cookie').then(() => fetch('/echo-cookie')).then((r) => r.text())`,
    );
    assert.equal(cookie, 'session=s3cret');

    // A reload is answered again; the query does not matter.
    await shell.evaluate(`location.reload()`);
    await waitFor(() => shell.logLines().filter((l) => l === `embedded ui served for ${appUrl}`).length === 2, {
      what: 'the reload to be answered',
    });
    await shell.evaluate(`location.href = '/tavrin/index.html?x=1'`);
    await shell.waitForLog(`embedded ui served for ${server.url}/tavrin/index.html?x=1`);
    assert.deepEqual(appRequests(), []);
    // The log shows the request URI, which never carries a fragment; the page still has it.
    await shell.evaluate(`location.href = '/tavrin/?y=2#top'`);
    await shell.waitForLog(`embedded ui served for ${server.url}/tavrin/?y=2`);
    await shell.waitForUrl((href) => href === `${server.url}/tavrin/?y=2#top`);
    assert.ok(!shell.logLines().some((line) => line.startsWith('embedded ui served for') && line.includes('#top')));

    // Any other path goes to the network.
    await shell.evaluate(`location.href = '/tavrin/notes'`);
    await waitFor(() => appRequests().some((r) => r.path === '/tavrin/notes'), { what: 'the network request' });
    assert.ok(!shell.logLines().includes(`embedded ui served for ${server.url}/tavrin/notes`));
  } finally {
    await shell.stop();
  }
});

test('the token is seeded once into the start-up origin; every document gets the flag and the bridge', { skip }, async () => {
  const dataDir = makeTempDir();
  writeFileSync(path.join(dataDir, 'token.txt'), '  tok"en\\with\nline  \r\n');
  const shell = await launchShell({ server: server.url, dataDir });
  try {
    await shell.waitForLog('identity token: using token.txt');
    assert.ok(!shell.log().includes('tok"en'), 'the token is never logged');
    await shell.waitForLog(/^page load finished /);
    await shell.evaluate(`location.href = '/with-frame'`);
    const reports = await waitFor(
      () => shell.evaluate('window.frameReports && frameReports.length ? frameReports : null').catch(() => null),
      { what: 'the frame report' },
    );
    const top = await shell.evaluate('report()');
    assert.deepEqual(top, {
      origin: server.url,
      flag: true,
      bridge: 'function',
      ipc: 'function',
      token: 'tok"en\\with\nline',
      seeded: '1',
    });
    assert.deepEqual(reports[0], {
      origin: other.url,
      flag: true,
      bridge: 'function',
      ipc: 'function',
      token: null,
      seeded: null,
    });
    // The channel cannot be replaced, removed or changed by the page.
    const channel = await shell.evaluate(`(() => {
      const original = window.ipc;
      try { window.ipc = 1; } catch (e) {}
      try { delete window.ipc; } catch (e) {}
      let redefined = true;
      try { Object.defineProperty(window, 'ipc', { value: 2 }); } catch (e) { redefined = false; }
      try { window.ipc.postMessage = null; } catch (e) {}
      return { same: window.ipc === original, redefined, frozen: Object.isFrozen(window.ipc),
               post: typeof window.ipc.postMessage };
    })()`);
    assert.deepEqual(channel, { same: true, redefined: false, frozen: true, post: 'function' });

    // The page signs out; the seed is not put back at the next start. A lasting cookie is kept.
    await shell.evaluate(`localStorage.removeItem('cw_user_token')`);
    await shell.evaluate(`fetch('/set-lasting-cookie')`);
  } finally {
    await shell.stop();
  }
  const again = await launchShell({ server: server.url, dataDir });
  try {
    await again.waitForLog(/^page load finished /);
    await again.evaluate(`location.href = '/report'`);
    const report = await waitFor(() => again.evaluate('typeof report === "function" && report()').catch(() => null), {
      what: 'the report page',
    });
    assert.equal(report.token, null);
    assert.equal(report.seeded, '1');
    assert.equal(await again.evaluate(`fetch('/echo-cookie').then((r) => r.text())`), 'lasting=kept');
  } finally {
    await again.stop();
  }
});

test('foreign links, redirects and pop-ups go to the default browser; in-app pop-ups keep their opener', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    await shell.evaluate(`location.href = '/links'`);
    await shell.waitForUrl((href) => href === `${server.url}/links`);

    await shell.evaluate(`document.getElementById('foreign').click()`);
    await waitFor(() => shell.openedInBrowser().includes(`${FOREIGN}/clicked`), { what: 'the browser launch' });
    await sleep(300);
    assert.equal(await shell.evaluate('location.href'), `${server.url}/links`);

    await shell.evaluate(`document.getElementById('local').click()`);
    await shell.waitForUrl((href) => href === `${server.url}/blank?x=1`);

    // A server-side redirect to a foreign host is cancelled and handed to the browser.
    await shell.evaluate(`location.href = '/tavrin/redirect-away'`);
    await waitFor(() => shell.openedInBrowser().includes(`${FOREIGN}/redirected`), { what: 'the redirect target' });
    assert.equal(await shell.evaluate('location.href'), `${server.url}/blank?x=1`);

    // A foreign pop-up: no window for the page (the engine hands back a window that is closed at
    // once), the browser gets the address.
    const noWindow = await shell.evaluate(
      `new Promise((resolve) => {
        const popup = window.open('${FOREIGN}/popup');
        setTimeout(() => resolve(popup === null || popup.closed), 300);
      })`,
      { userGesture: true },
    );
    assert.equal(noWindow, true);
    await waitFor(() => shell.openedInBrowser().includes(`${FOREIGN}/popup`), { what: 'the foreign pop-up' });

    // An in-app pop-up opens inside with the page as its opener; the sign-in pop-up posts back.
    const received = await shell.evaluate(
      `new Promise((resolve) => {
        addEventListener('message', (e) => resolve(e.data), { once: true });
        window.signIn = window.open('/v1/login/widget/yandex', 'signin', 'width=480,height=600');
      })`,
      { userGesture: true },
    );
    assert.equal(received.type, 'velmora:login');
    assert.equal(typeof received.token, 'string');
    assert.deepEqual(shell.openedInBrowser().filter((u) => u.includes('/v1/login')), []);
  } finally {
    await shell.stop();
  }
});

test('pages open pop-ups only with the user\'s action: none without one, one per click', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  const pages = async () => (await shell.targets()).filter((t) => t.type === 'page').map((t) => t.url).sort();
  try {
    await shell.waitForLog(/^page load finished /);
    const page = await shell.mainPage();
    await shell.evaluate(`location.href = '/popup-tries'`);
    // The page, the frame of another site and the sandboxed frame each try 12 times.
    await waitFor(() => shell.evaluate('window.tried === 36').catch(() => false), { what: 'every try without a click' });
    await sleep(500);
    assert.equal(await shell.evaluate('window.opened'), 0);
    assert.deepEqual(await pages(), [`${server.url}/popup-tries`]);
    assert.deepEqual(shell.openedInBrowser(), []);

    // Real clicks in the frame of another site: the first opens its in-app pop-up, the second
    // hands its foreign address to the browser. (A click that comes before the page takes input
    // is made again.)
    for (const clicks of [1, 2]) {
      await waitFor(
        async () => {
          if ((await shell.evaluate('window.frameClicks')) < clicks) await clickAt(page, 200, 75);
          await sleep(300);
          return (await shell.evaluate('window.frameClicks')) >= clicks;
        },
        { what: `click ${clicks} in the frame` },
      );
    }
    await waitFor(async () => (await pages()).includes(`${server.url}/blank?frame-click`), { what: "the frame's pop-up" });
    await waitFor(() => shell.openedInBrowser().includes(`${FOREIGN}/frame-click`), { what: "the frame's foreign address" });
    // The page's own link aimed at a new window and its button that opens one.
    await shell.click('#blank-link');
    await waitFor(async () => (await pages()).includes(`${server.url}/blank?link`), { what: 'the pop-up of the link' });
    await shell.click('#open-foreign');
    await waitFor(() => shell.openedInBrowser().includes(`${FOREIGN}/top-click`), { what: "the page's foreign address" });

    // A pop-up opens nothing without the user's action either.
    const target = (await shell.targets()).find((t) => t.type === 'page' && t.url === `${server.url}/blank?link`);
    const popup = await shell.client(target);
    const fromPopup = await shell.evaluate(`[window.open('/blank?from-popup'), window.open('${FOREIGN}/from-popup')].map(String)`, {
      client: popup,
    });
    assert.deepEqual(fromPopup, ['null', 'null']);
    await sleep(1000);
    assert.deepEqual(await pages(), [`${server.url}/blank?frame-click`, `${server.url}/blank?link`, `${server.url}/popup-tries`]);
    assert.deepEqual(shell.openedInBrowser(), [`${FOREIGN}/frame-click`, `${FOREIGN}/top-click`]);
    assert.equal(await shell.evaluate('window.opened'), 0);
  } finally {
    await shell.stop();
  }
});

test('the sign-in pop-up of the notes page opens with a real click and signs in', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  try {
    await waitFor(() => shell.evaluate(`document.querySelector('#loginProviders .login-provider') !== null`).catch(() => false), {
      what: 'the provider button',
    });
    await shell.click('#loginProviders .login-provider');
    await waitFor(() => shell.evaluate(`document.getElementById('loginGate').classList.contains('hidden')`), {
      what: 'the sign-in through the pop-up',
    });
    assert.equal(typeof (await shell.evaluate(`localStorage.getItem('cw_user_token')`)), 'string');
    assert.deepEqual(shell.openedInBrowser(), []);
  } finally {
    await shell.stop();
  }
});

test('permissions: everything is refused without a prompt; the page writes to the clipboard', { skip }, async () => {
  // Fake capture devices, so that a refusal is the policy's and not the lack of a camera; this
  // also takes the engine's arguments from the environment.
  const args = '--no-sandbox --use-fake-device-for-media-stream';
  const shell = await launchShell({ server: server.url, env: { APP_DESKTOP_WEBVIEW_ARGS: ` ${args} ` } });
  try {
    await shell.waitForLog(`webview args (env): ${args}`);
    await shell.waitForLog(/^page load finished /);
    await shell.evaluate(`location.href = '/blank'`);
    await shell.waitForUrl((href) => href === `${server.url}/blank`);
    assert.equal(await shell.evaluate('Notification.requestPermission()'), 'denied');
    const geolocation = await shell.evaluate(`new Promise((resolve) =>
      navigator.geolocation.getCurrentPosition(() => resolve('granted'), (e) => resolve(e.code)))`);
    assert.equal(geolocation, 1);
    const media = await shell.evaluate(`navigator.mediaDevices.getUserMedia({ audio: true })
      .then(() => 'granted', (e) => e.name)`);
    assert.equal(media, 'NotAllowedError');
    // The clipboard takes a focused document's text; the window may take a moment to get focus.
    const page = await shell.mainPage();
    const [window] = await findWindows('Tavrin — заметки');
    await waitFor(
      async () => {
        await run('xdotool', ['windowfocus', '--sync', window]);
        await page.Page.bringToFront();
        const { result } = await page.Runtime.evaluate({
          expression: `navigator.clipboard.writeText('from the page').then(() => 'written', (e) => 'refused: ' + e.name)`,
          awaitPromise: true,
          userGesture: true,
          returnByValue: true,
        });
        return result.value === 'written' ? result.value : Promise.reject(new Error(String(result.value)));
      },
      { timeout: 10000, interval: 300, what: 'a clipboard write' },
    );
    assert.equal(await readClipboard(), 'from the page');
  } finally {
    await shell.stop();
  }
});

// Puts text on the X clipboard (xclip keeps serving it in the background).
async function putClipboard(text) {
  const xclip = spawn('xclip', ['-selection', 'clipboard', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
  xclip.stdin.end(text);
  await new Promise((resolve) => xclip.on('exit', resolve));
}

async function readClipboard() {
  return (await run('xclip', ['-o', '-selection', 'clipboard'], { timeout: 5000 })).stdout;
}

// What a document can read of the clipboard, by the paste command and by the Clipboard API.
const CLIPBOARD_READS = `<script>
  async function readClipboard() {
    const field = document.createElement('textarea');
    document.body.appendChild(field);
    field.focus();
    let paste;
    try { paste = document.execCommand('paste'); } catch (e) { paste = 'threw ' + e.name; }
    const read = await navigator.clipboard.readText().then((text) => text, (e) => 'refused: ' + e.name);
    field.remove();
    return { focused: document.hasFocus(), paste, pasted: field.value, read };
  }
</script>`;

test('no document reads the clipboard: not a frame of another site unfocused, nor the page; copying works', { skip }, async () => {
  const removeFrame = other.route('GET', '/clipboard-frame', (req, res) =>
    html(res, page(`${CLIPBOARD_READS}<script>readClipboard().then((r) => parent.postMessage({ clipboard: r }, '*'));</script>`)),
  );
  const removeHost = server.route('GET', '/with-clipboard-frame', (req, res) =>
    html(
      res,
      page(`${CLIPBOARD_READS}<textarea id="note" style="position: absolute; left: 10px; top: 10px; width: 300px; height: 60px">copied with keys</textarea>
        <script>window.frameRead = null; addEventListener('message', (e) => { if (e.data.clipboard) frameRead = e.data.clipboard; });</script>
        <iframe style="position: absolute; top: 100px" src="${other.url}/clipboard-frame"></iframe>`),
    ),
  );
  // Another window holds the focus while the frame loads.
  const focusHolder = spawn('xev', ['-name', 'focus holder'], { stdio: 'ignore' });
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    const [holder] = await waitFor(() => findWindows('focus holder').then((w) => w.length && w), { what: 'the focus holder' });
    await run('xdotool', ['windowfocus', '--sync', holder]);
    await putClipboard('secret on the clipboard');

    await shell.evaluate(`location.href = '/with-clipboard-frame'`);
    const inFrame = await waitFor(() => shell.evaluate('window.frameRead').catch(() => null), { what: "the frame's attempt" });
    assert.deepEqual(inFrame, { focused: false, paste: false, pasted: '', read: 'refused: NotAllowedError' });

    // The page itself, in the focused window and with the user's gesture, reads nothing either.
    const page = await shell.mainPage();
    const [window] = await findWindows('Tavrin — заметки');
    await run('xdotool', ['windowfocus', '--sync', window]);
    await page.Page.bringToFront();
    const { result } = await page.Runtime.evaluate({ expression: 'readClipboard()', awaitPromise: true, userGesture: true, returnByValue: true });
    assert.deepEqual(result.value, { focused: true, paste: false, pasted: '', read: 'refused: NotAllowedError' });
    assert.equal(await readClipboard(), 'secret on the clipboard');

    // Copying with the keys still fills the clipboard.
    await clickAt(page, 50, 30);
    await run('xdotool', ['key', 'ctrl+a', 'ctrl+c']);
    await waitFor(async () => (await readClipboard()) === 'copied with keys', { what: 'the copied text on the clipboard' });
  } finally {
    await shell.stop();
    focusHolder.kill();
    removeFrame();
    removeHost();
  }
});

test('console messages of frames and pop-ups reach standard error escaped, one line each', { skip }, async () => {
  // Clear the screen, set the terminal's title, start a line that looks like the shell's own,
  // colour the rest and show it backwards. The pages' scripts read the escapes as characters; the
  // shell writes them back as the same escapes.
  const hostile = String.raw`\x1b[2J\x1b]0;owned\x07 then\r\n[    12 ms] server changed: https://evil.example/\u009b31m\u202emoc.elpmaxe\u2066x\u2069\u200f`;
  const removeFrame = other.route('GET', '/console-frame', (req, res) =>
    html(res, page(`<script>console.error('frame says ' + "${hostile}");</script>`)),
  );
  const removeHost = server.route('GET', '/with-console-frame', (req, res) =>
    html(res, page(`<iframe src="${other.url}/console-frame"></iframe>`)),
  );
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    await shell.evaluate(`location.href = '/with-console-frame'`);
    await waitFor(() => shell.output().includes('frame says'), { what: "the frame's console message" });
    await shell.evaluate(`window.open('/blank', 'console', 'width=300,height=200'); true`, { userGesture: true });
    const target = await waitFor(
      async () => (await shell.targets()).find((t) => t.type === 'page' && t.url.endsWith('/blank')),
      { what: 'the pop-up' },
    );
    const popup = await shell.client(target);
    await popup.Runtime.evaluate({ expression: `console.warn('pop-up says ' + "${hostile}")` });
    await waitFor(() => shell.output().includes('pop-up says'), { what: "the pop-up's console message" });
    const lines = shell.output().split('\n');
    assert.ok(lines.includes(`js: frame says ${hostile}`), shell.output());
    assert.ok(lines.includes(`js: pop-up says ${hostile}`), shell.output());
    assert.ok(!/[\x00-\x08\x0b-\x1f\x7f\u0080-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/.test(shell.output()), 'no raw control or direction character');
  } finally {
    await shell.stop();
    removeFrame();
    removeHost();
  }
});

test('Ctrl with the wheel or with plus and minus does not zoom the view', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    const width = () => shell.evaluate('document.documentElement.clientWidth');
    const before = await width();
    const [window] = await findWindows('Tavrin — заметки');
    await run('xdotool', ['mousemove', '--window', window, '400', '400']);
    await run('xdotool', ['keydown', 'ctrl', 'click', '4', 'click', '4', 'click', '5', 'keyup', 'ctrl']);
    await run('xdotool', ['key', 'ctrl+plus', 'ctrl+equal', 'ctrl+minus']);
    await sleep(500);
    assert.equal(await width(), before);
  } finally {
    await shell.stop();
  }
});

test('a normal start logs its lines in order; the view speaks the user interface language', { skip }, async () => {
  const shell = await launchShell({ server: server.url, env: { LANG: 'ru_RU.UTF-8', LC_ALL: null, LANGUAGE: null } });
  try {
    const appUrl = `${server.url}/tavrin/`;
    await shell.waitForLog(`page load finished ${appUrl}`);
    assert.deepEqual(shell.logLines(), [
      'app: Tavrin',
      `server: ${appUrl}`,
      'window created',
      // The engine cannot keep its sandbox as root.
      process.getuid() === 0 ? 'webview: sandbox OFF as root' : 'webview: sandbox ON',
      `embedded ui served for ${appUrl}`,
      `page load started ${appUrl}`,
      `page load finished ${appUrl}`,
    ]);
    assert.equal(await shell.evaluate('navigator.language'), 'ru-RU');
  } finally {
    await shell.stop();
  }
});

test('"page load started" is written only for documents that really load', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    await shell.evaluate(`location.href = '/links'`);
    await shell.waitForUrl((href) => href === `${server.url}/links`);
    await shell.waitForLog(`page load finished ${server.url}/links`);
    const from = shell.logLines().length;
    // Cancelled by the policy, taken away by a redirect, answered with no content: no document.
    await shell.evaluate(`document.getElementById('foreign').click()`);
    await waitFor(() => shell.openedInBrowser().includes(`${FOREIGN}/clicked`), { what: 'the browser launch' });
    await shell.evaluate(`location.href = '/tavrin/redirect-away'`);
    await waitFor(() => shell.openedInBrowser().includes(`${FOREIGN}/redirected`), { what: 'the redirect target' });
    await shell.evaluate(`location.href = '/no-content'`);
    await waitFor(() => server.requests.some((r) => r.path === '/no-content'), { what: 'the request' });
    // A reload is a new document.
    await sleep(500);
    await shell.evaluate(`location.reload()`);
    await waitFor(() => shell.logLines().slice(from).filter((l) => l.startsWith('page load finished')).length === 4, {
      what: 'four ends of loads',
    });
    assert.deepEqual(shell.logLines().slice(from), [
      `page load finished ${server.url}/links`,
      `page load finished ${server.url}/links`,
      `page load finished ${server.url}/links`,
      `page load started ${server.url}/links`,
      `page load finished ${server.url}/links`,
    ]);
  } finally {
    await shell.stop();
  }
});

test('a redirect into the served page is one document: one "started" and one "finished"', { skip }, async () => {
  server.route('GET', '/to-app', (req, res) => {
    res.writeHead(302, { Location: '/tavrin/' });
    res.end();
  });
  const shell = await launchShell({ server: server.url });
  try {
    const appUrl = `${server.url}/tavrin/`;
    await shell.waitForLog(`page load finished ${appUrl}`);
    await shell.evaluate(`location.href = '/blank'`);
    await shell.waitForLog(`page load finished ${server.url}/blank`);
    const from = shell.logLines().length;
    await shell.evaluate(`location.href = '/to-app'`);
    await shell.waitForUrl((href) => href === appUrl);
    await waitFor(() => shell.logLines().slice(from).includes(`page load finished ${appUrl}`), { what: 'the end of the load' });
    await sleep(500);
    assert.deepEqual(shell.logLines().slice(from), [
      `embedded ui served for ${appUrl}`,
      `page load started ${appUrl}`,
      `page load finished ${appUrl}`,
    ]);
    assert.equal(await shell.evaluate('document.title'), 'Личный секретарь');
  } finally {
    await shell.stop();
  }
});

test('every address the normaliser accepts loads, with the page answered under it', { skip }, async () => {
  // Characters the URL Standard leaves as they are in a path, which stricter URL rules refuse.
  const paths = ['/a|b/', '/a^b/', '/a%zz/', '/a[b]/', "/x!$&'()*+,;=:@~/"];
  for (const typed of paths) {
    const address = `${server.url}${typed}`;
    const shell = await launchShell({ server: address });
    try {
      await shell.waitForLog(/^page load finished /);
      const lines = shell.logLines();
      assert.equal(lines[1], `server: ${address}`);
      assert.ok(!lines.some((line) => line.startsWith('initial navigation failed')), lines.join('\n'));
      assert.ok(lines.some((line) => line.startsWith('embedded ui served for ')), lines.join('\n'));
      assert.equal(await shell.evaluate('document.title'), 'Личный секретарь');
    } finally {
      await shell.stop();
    }
  }
});

test('links in frames and pop-ups to other schemes go through the link policy', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  // Clicks until the address reaches the browser (the first may come before the page takes input).
  const clickUntilLaunched = (client, y, url, count) =>
    waitFor(
      async () => {
        if (shell.openedInBrowser().filter((u) => u === url).length < count) await clickAt(client, 20, y);
        await sleep(300);
        return shell.openedInBrowser().filter((u) => u === url).length >= count;
      },
      { what: `${url} in the browser` },
    );
  try {
    await shell.waitForLog(/^page load finished /);
    const page = await shell.mainPage();
    await shell.evaluate(`location.href = '/with-scheme-frame'`);
    await waitFor(() => shell.evaluate('window.linksReady === true').catch(() => false), { what: 'the frame' });
    // In a frame of another origin: mail goes to the default browser, an unknown scheme goes
    // nowhere, a web link stays in the frame.
    await clickUntilLaunched(page, 60, 'mailto:someone@example.com', 1);
    await clickAt(page, 20, 20);
    await clickAt(page, 20, 100);
    await waitFor(() => other.requests.some((r) => r.path === '/frame'), { what: 'the frame to navigate' });
    assert.equal(await shell.evaluate('location.href'), `${server.url}/with-scheme-frame`);

    // The same in an in-app pop-up.
    await shell.evaluate(`window.open('/popup-scheme-links', 'links', 'width=400,height=300'); true`, { userGesture: true });
    const target = await waitFor(
      async () => (await shell.targets()).find((t) => t.type === 'page' && t.url.endsWith('/popup-scheme-links')),
      { what: 'the pop-up' },
    );
    const popup = await shell.client(target);
    await popup.Runtime.enable();
    await waitFor(
      async () => (await popup.Runtime.evaluate({ expression: 'document.readyState', returnByValue: true })).result.value === 'complete',
      { what: 'the pop-up page' },
    );
    await clickUntilLaunched(popup, 60, 'mailto:someone@example.com', 2);
    await clickAt(popup, 20, 20);
    await clickAt(popup, 20, 100);
    await waitFor(() => server.requests.some((r) => r.url === '/blank?from=popup'), {
      what: 'the pop-up to navigate',
    });
    await sleep(300);
    assert.deepEqual(shell.openedInBrowser().filter((u) => u.startsWith('foo-test')), []);
  } finally {
    await shell.stop();
  }
});

test('a pop-up opens further windows by the same policy', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    await shell.evaluate(`window.open('/popup-opener', 'opener', 'width=400,height=300'); true`, { userGesture: true });
    const target = await waitFor(
      async () => (await shell.targets()).find((t) => t.type === 'page' && t.url.endsWith('/popup-opener')),
      { what: 'the pop-up' },
    );
    const popup = await shell.client(target);
    await popup.Runtime.enable();
    // Opening windows is what this test is about, not the user's action: each runs as if the user
    // had just acted in the pop-up.
    const inPopup = (expression) => shell.evaluate(expression, { client: popup, userGesture: true });
    await waitFor(() => inPopup('document.readyState === "complete"'), { what: 'the pop-up page' });
    // An in-app address: another engine window, with the pop-up as its opener.
    await inPopup(`window.open('/popup-child', 'child', 'width=300,height=200'); true`);
    assert.equal(await waitFor(() => inPopup('window.fromChild'), { what: 'the child window' }), 'child with opener');
    // A foreign address, by script or by a link aimed at a new window: the default browser, and
    // no window for the page.
    const noWindow = await inPopup(`new Promise((resolve) => {
      const away = window.open('${FOREIGN}/open-from-popup');
      setTimeout(() => resolve(away === null || away.closed), 300);
    })`);
    assert.equal(noWindow, true);
    await inPopup(`document.getElementById('blank').click()`);
    await waitFor(
      () =>
        shell.openedInBrowser().includes(`${FOREIGN}/open-from-popup`) &&
        shell.openedInBrowser().includes(`${FOREIGN}/blank-from-popup`),
      { what: 'the foreign windows in the browser' },
    );
  } finally {
    await shell.stop();
  }
});

test('the browser keys and mouse buttons reload and go back and forward', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    const page = await shell.mainPage();
    // With the user's gesture, as a click on a link: the engine's back and forward skip entries of
    // pages the user never touched.
    for (const n of [1, 2]) {
      await page.Runtime.evaluate({ expression: `location.href = '/blank?n=${n}'`, userGesture: true });
      await shell.waitForUrl((href) => href === `${server.url}/blank?n=${n}`);
    }
    const [window] = await findWindows('Tavrin — заметки');
    const press = async (key) => {
      await run('xdotool', ['windowfocus', '--sync', window]);
      await page.Page.bringToFront();
      await run('xdotool', ['key', key]);
    };
    const at = (n) => shell.waitForUrl((href) => href === `${server.url}/blank?n=${n}`, 5000);
    await press('alt+Left');
    await at(1);
    await press('alt+Right');
    await at(2);

    const requestsOfPage = () => server.requests.filter((r) => r.url === '/blank?n=2');
    for (const [key, bypass] of [['F5', false], ['ctrl+r', false], ['shift+F5', true], ['ctrl+shift+r', true]]) {
      const before = requestsOfPage().length;
      await press(key);
      await waitFor(() => requestsOfPage().length === before + 1, { timeout: 5000, what: `a reload by ${key}` });
      // A reload without the cache asks every cache on the way to fetch anew.
      assert.equal(requestsOfPage().at(-1).headers.pragma === 'no-cache', bypass, key);
    }

    await run('xdotool', ['mousemove', '--window', window, '400', '400', 'click', '8']);
    await at(1);
    await run('xdotool', ['mousemove', '--window', window, '400', '400', 'click', '9']);
    await at(2);
  } finally {
    await shell.stop();
  }
});
