// The in-app pop-up windows in the real shell: whatever a page (the server's own, or a frame of
// another site in it) does with the windows it opens at a real click may neither crash nor hang
// the program; a pop-up shows what was written into it, and follows the window's link and
// permission policy.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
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
  clickUntil,
  answerPageDialog,
  findWindows,
  startSignInHost,
} from './shell-harness.js';

const skip = shellUnavailable() ?? false;
let server; // the notes server the shell points at (127.0.0.1)
let other; // a site of another origin (localhost), shown in a frame of the server's page

const html = (res, body) => sendHtml(res, htmlPage(body, 'test page'));

// A JavaScript string literal of a pop-up's document that shows `text`, with `more` after it.
const written = (text, more = '') => scriptLiteral(`<title>pop-up</title><p>${text}</p>${more}`);

const FILL = '<style>html, body { margin: 0; height: 100% } iframe { border: 0; width: 100vw; height: 100vh }</style>';

before(async () => {
  if (skip) return;
  server = await startNotesServer();
  other = await startOtherOriginServer();
  server.route('GET', '/slow', (req, res) => setTimeout(() => html(res, 'slow'), 3000));
  server.route('GET', '/away', (req, res) => {
    res.writeHead(302, { Location: `${other.url}/gate?redirected` });
    res.end();
  });
  // The other site's copy of the sign-in gate.
  other.route('GET', '/gate', (req, res) => html(res, '<h1>Вход</h1><input type="password">'));
});

after(async () => {
  await server?.close();
  await other?.close();
});

// Shows a page whose own script runs `onClick` at the user's first click in it, and clicks into it
// for real. `from` 'frame' puts that page, of another site, in a frame filling the server's page;
// `onMessage` runs in the server's page at each message of the frame. The click counts as seen when
// the page says so, or, with `seen`, when `seen()` says so (for a page that goes away at once).
async function clickToRun(shell, onClick, { from = 'top', onMessage = '', seen } = {}) {
  const clickScript = (report) => `<script>
    addEventListener('click', function () { ${report}; ${onClick} }, { once: true });
  </script>`;
  const remove =
    from === 'frame'
      ? [
          other.route('GET', '/click-frame', (req, res) => html(res, `${FILL}${clickScript("parent.postMessage('clicked', '*')")}`)),
          server.route('GET', '/click', (req, res) =>
            html(
              res,
              `${FILL}<script>addEventListener('message', function (event) {
                if (event.data === 'clicked') window.clicked = true;
                ${onMessage}
              });</script><iframe src="${other.url}/click-frame"></iframe>`,
            ),
          ),
        ]
      : [server.route('GET', '/click', (req, res) => html(res, `${FILL}${clickScript('window.clicked = true')}`))];
  try {
    assert.equal(shell.exitStatus, null, 'the program has ended');
    const page = await shell.mainPage();
    await shell.evaluate(`location.href = '/click?' + Date.now()`);
    await shell.waitForUrl((href) => href.startsWith(`${server.url}/click?`));
    await clickUntil(page, 200, 200, seen ?? (() => shell.evaluate('window.clicked === true').catch(() => false))).catch((error) => {
      if (shell.exitStatus) error.message += `; the program ended ${JSON.stringify(shell.exitStatus)}`;
      throw error;
    });
  } finally {
    remove.forEach((removeRoute) => removeRoute());
  }
}

// DevTools clients of pop-ups, one per target.
const popupClients = new Map();

// Evaluates `expression` in the document of a pop-up (a DevTools target).
async function inPopup(shell, target, expression) {
  const key = `${shell.debugPort}/${target.id}`;
  if (!popupClients.has(key)) popupClients.set(key, await shell.client(target));
  return shell.evaluate(expression, { client: popupClients.get(key) });
}

// The text of a pop-up once it has painted two frames (a window that is not shown paints none).
async function shownText(shell, target) {
  return inPopup(
    shell,
    target,
    `Promise.race([
      new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() =>
        resolve(document.visibilityState + ': ' + (document.body ? document.body.innerText : ''))))),
      new Promise((resolve) => setTimeout(() => resolve('not painted'), 2000)),
    ])`,
  );
}

// Asserts that a pop-up is shown with `text` in it (once it has its document: DevTools lists a new
// window before that).
async function assertShows(shell, target, text) {
  let shown;
  await waitFor(async () => (shown = await shownText(shell, target)) === `visible: ${text}`, {
    what: 'the pop-up to show its text',
  }).catch(() => {});
  assert.equal(shown, `visible: ${text}`);
}

// The pop-ups once exactly `count` are open.
async function popupsOnceOpen(shell, count) {
  return shell.waitForShell(
    async () => {
      const popups = await shell.popups();
      return popups.length === count && popups;
    },
    { what: `${count} pop-up(s)` },
  );
}

// Closes every pop-up, as its own script may.
async function closePopups(shell) {
  for (const popup of await shell.popups()) await inPopup(shell, popup, 'close()').catch(() => {});
  await popupsOnceOpen(shell, 0);
}

// The program runs on and its main view answers.
async function assertAnswers(shell) {
  assert.equal(shell.exitStatus, null, `the program ended: ${JSON.stringify(shell.exitStatus)}\n${shell.output()}`);
  assert.equal(await shell.evaluate('6 * 7'), 42);
}

// Pop-ups written into at once.
const WRITTEN_CASES = [
  {
    name: 'opened on about:blank and written into',
    onClick: `var w = open('about:blank'); w.document.write(${written('written')}); w.document.close();`,
    text: 'written',
  },
  {
    name: 'opened empty, then document.open, write and close',
    onClick: `var w = open(''); w.document.open(); w.document.write(${written('written')}); w.document.close();`,
    text: 'written',
  },
  {
    name: 'opened on about:blank with a size and filled through the DOM',
    onClick: `var w = open('about:blank', 'filled', 'width=300,height=300'); w.document.body.innerHTML = ${written('filled')};`,
    text: 'filled',
  },
];

for (const from of ['top', 'frame']) {
  test(`pop-ups that ${from === 'top' ? "the server's page" : 'a frame of another site'} writes into at a click show what was written`, { skip }, async (t) => {
    const shell = await launchShell({ server: server.url });
    try {
      await shell.waitForLog(/^page load finished /);
      for (const { name, onClick, text } of WRITTEN_CASES) {
        await t.test(name, async () => {
          await clickToRun(shell, onClick, { from });
          const [popup] = await popupsOnceOpen(shell, 1);
          await assertShows(shell, popup, text);
          await assertAnswers(shell);
          await closePopups(shell);
        });
      }
    } finally {
      await shell.stop();
    }
  });
}

// The pop-up's own script, written into it, keeps reaching for its opener.
const TOUCHES_OPENER = `<script>setInterval(function () {
  try { document.title = String(opener && opener.closed) + ' ' + opener.location.href; } catch (e) { document.title = 'no opener'; }
}, 50);</script>`;

test('pop-ups written into, then navigated, left by their opener, several at a click, resized and moved', { skip }, async (t) => {
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);

    await t.test('written into and then navigated in-app', async () => {
      await clickToRun(
        shell,
        `var w = open('about:blank'); w.document.write(${written('written')}); w.document.close();
         setTimeout(function () { w.location = '/blank?after-write'; }, 500);`,
      );
      await shell.waitForShell(async () => (await shell.popups()).some((p) => p.url === `${server.url}/blank?after-write`), {
        what: 'the pop-up at its new address',
      });
      const [popup] = await popupsOnceOpen(shell, 1);
      await assertShows(shell, popup, '');
      await assertAnswers(shell);
      await closePopups(shell);
    });

    await t.test('its opener navigates away', async () => {
      await clickToRun(
        shell,
        `var w = open('about:blank'); w.document.write(${written('written', TOUCHES_OPENER)}); w.document.close();
         setTimeout(function () { location.href = '/blank?opener-gone'; }, 300);`,
        { seen: async () => (await shell.popups()).length === 1 },
      );
      await shell.waitForUrl((href) => href === `${server.url}/blank?opener-gone`);
      const [popup] = await popupsOnceOpen(shell, 1);
      await sleep(500);
      await assertShows(shell, popup, 'written');
      await assertAnswers(shell);
      await closePopups(shell);
    });

    await t.test('the frame that opened it is removed', async () => {
      await clickToRun(
        shell,
        `var w = open('about:blank'); w.document.write(${written('written', TOUCHES_OPENER)}); w.document.close();
         setTimeout(function () { parent.postMessage('remove me', '*'); }, 300);`,
        { from: 'frame', onMessage: `if (event.data === 'remove me') { document.querySelector('iframe').remove(); window.removed = true; }` },
      );
      await waitFor(() => shell.evaluate('window.removed === true'), { what: 'the frame removed' });
      const [popup] = await popupsOnceOpen(shell, 1);
      await sleep(500);
      await assertShows(shell, popup, 'written');
      await assertAnswers(shell);
      await closePopups(shell);
    });

    await t.test('window.open several times in one click opens one pop-up', async () => {
      await clickToRun(
        shell,
        `window.opened = [];
         for (var i = 0; i < 4; i++) {
           var w = open('about:blank', 'w' + i);
           if (w) { w.document.write('<p>written ' + i + '</p>'); w.document.close(); }
           window.opened.push(w !== null);
         }
         for (var j = 0; j < 4; j++) window.opened.push(open('/blank?n=' + j) !== null);`,
      );
      const [popup] = await popupsOnceOpen(shell, 1);
      await assertShows(shell, popup, 'written 0');
      assert.deepEqual(await shell.evaluate('window.opened'), [true, false, false, false, false, false, false, false]);
      await sleep(1000);
      assert.equal((await shell.popups()).length, 1);
      await assertAnswers(shell);
      await closePopups(shell);
    });

    await t.test('resizeTo, moveTo, resizeBy and moveBy, by the pop-up and by its opener', async () => {
      await clickToRun(
        shell,
        `var w = open('about:blank', 'sized', 'width=300,height=300');
         w.document.write(${written('written', `<script>resizeTo(500, 400); moveTo(30, 30); resizeBy(-100, 50); moveBy(10, 10);
           setTimeout(function () { resizeTo(99999, 99999); moveTo(-99999, -99999); document.title = 'moved'; }, 100);</script>`)});
         w.document.close();
         w.resizeTo(200, 150); w.moveTo(0, 0); w.resizeBy(0, -99999);`,
      );
      const [popup] = await popupsOnceOpen(shell, 1);
      await waitFor(async () => (await inPopup(shell, popup, 'document.title')) === 'moved', { what: 'the moves' });
      await assertShows(shell, popup, 'written');
      await assertAnswers(shell);
      await closePopups(shell);
    });

    await t.test('print() by the pop-up and by its opener returns', async () => {
      await clickToRun(
        shell,
        `var w = open('about:blank'); w.document.write(${written('written', '<script>print(); document.title = "printed";</script>')});
         w.document.close(); w.print();`,
      );
      const [popup] = await popupsOnceOpen(shell, 1);
      await waitFor(async () => (await inPopup(shell, popup, 'document.title')) === 'printed', { what: 'print() to return' });
      await assertShows(shell, popup, 'written');
      await assertAnswers(shell);
      await closePopups(shell);
    });
  } finally {
    await shell.stop();
  }
});

test('pop-ups that their opener closes while they load go away', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    // At once, and once the load has begun (the answer takes 3 s).
    for (const close of ['w.close();', 'setTimeout(function () { w.close(); }, 300);']) {
      const asked = server.requests.filter((r) => r.path === '/slow').length;
      await clickToRun(shell, `var w = open('/slow'); ${close}`);
      if (close.startsWith('setTimeout')) {
        await waitFor(() => server.requests.filter((r) => r.path === '/slow').length > asked, { what: 'the slow load' });
      }
      await popupsOnceOpen(shell, 0);
      await assertAnswers(shell);
    }
    // The slow answers arrive after their windows have gone.
    await sleep(3500);
    await assertAnswers(shell);
  } finally {
    await shell.stop();
  }
});

test('alert() in a pop-up shows a box; once it is dismissed the program goes on', { skip }, async () => {
  // The pop-up asks the server when to show its alert: while the box is up, the program answers no
  // DevTools request (nor runs anything of its pages) until the user dismisses it.
  let alertNow = false;
  const removeRoute = server.route('GET', '/alert-now', (req, res) => {
    res.writeHead(alertNow ? 200 : 204, { 'Access-Control-Allow-Origin': '*' });
    res.end();
  });
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    const waitsToAlert = `<script>var poll = setInterval(function () {
      fetch(${JSON.stringify(`${server.url}/alert-now`)}).then(function (response) {
        if (response.status !== 200 || !poll) return;
        clearInterval(poll); poll = null;
        alert('from the pop-up'); document.title = 'alerted';
      });
    }, 100);</script>`;
    await clickToRun(shell, `var w = open('about:blank'); w.document.write(${written('written', waitsToAlert)}); w.document.close();`);
    const [popup] = await popupsOnceOpen(shell, 1);
    await assertShows(shell, popup, 'written');
    alertNow = true;
    const title = await answerPageDialog();
    assert.match(title, /^Javascript Alert - /);
    await waitFor(async () => (await inPopup(shell, popup, 'document.title')) === 'alerted', { what: 'alert() to return' });
    assert.deepEqual(await findWindows(title), []);
    await assertAnswers(shell);
  } finally {
    await shell.stop();
    removeRoute();
  }
});

test("a pop-up's own navigations follow the window's link policy: a foreign address goes to the browser once", { skip }, async (t) => {
  const shell = await launchShell({ server: server.url });
  // Where any window of the program shows a page of the other site.
  const foreignShown = async () => (await shell.targets()).filter((target) => target.type === 'page' && target.url.startsWith(other.url));
  try {
    await shell.waitForLog(/^page load finished /);
    const cases = [
      {
        name: 'a frame of another site opens about:blank and a moment later sends it to its own site',
        onClick: `var w = open('about:blank'); setTimeout(function () { w.location = '${other.url}/gate'; }, 500);`,
        address: `${other.url}/gate`,
      },
      {
        name: 'a frame of another site opens a page of the server that redirects to its own site',
        onClick: `open('${server.url}/away');`,
        address: `${other.url}/gate?redirected`,
      },
      {
        name: 'a pop-up written into follows a link to another site',
        onClick: `var w = open('about:blank'); w.document.write(${written('written', `<a id="away" href="${other.url}/gate?link">away</a>`)});
          w.document.close(); setTimeout(function () { w.document.getElementById('away').click(); }, 500);`,
        address: `${other.url}/gate?link`,
      },
    ];
    for (const { name, onClick, address } of cases) {
      await t.test(name, async () => {
        const launched = shell.openedInBrowser().length;
        await clickToRun(shell, onClick, { from: 'frame' });
        await shell.waitForShell(() => shell.openedInBrowser().includes(address), { what: 'the browser launch' });
        await sleep(1500);
        assert.deepEqual(shell.openedInBrowser().slice(launched), [address]);
        assert.deepEqual(await foreignShown(), []);
        assert.ok(!other.requests.some((r) => r.url === address.slice(other.url.length)), 'the foreign page was fetched');
        await closePopups(shell);
      });
    }
  } finally {
    await shell.stop();
  }
});

test('the provider sign-in pop-up goes through the sign-in host and back and reports its token', { skip }, async () => {
  // The sign-in host's page sends the pop-up back to the server, as a provider does once the user
  // has signed in.
  const signIn = await startSignInHost();
  signIn.server.route('GET', '/authorize', (req, res) => {
    const back = new URL(req.url, signIn.server.url).searchParams.get('return');
    html(res, `<p>Вход…</p><script>location.replace(${scriptLiteral(back)});</script>`);
  });
  const provider = await startNotesServer({ signInHost: signIn.server.url });
  const shell = await launchShell({ server: provider.url, env: signIn.env });
  try {
    await shell.waitForShell(() => shell.evaluate(`document.querySelector('#loginProviders .login-provider') !== null`).catch(() => false), {
      what: 'the provider button',
    });
    await shell.click('#loginProviders .login-provider');
    await shell.waitForShell(() => shell.evaluate(`document.getElementById('loginGate').classList.contains('hidden')`), {
      what: 'the sign-in through the pop-up',
    });
    assert.equal(typeof (await shell.evaluate(`localStorage.getItem('cw_user_token')`)), 'string');
    assert.equal(signIn.server.requests.filter((r) => r.path === '/authorize').length, 1);
    assert.deepEqual(shell.openedInBrowser(), []);
  } finally {
    await shell.stop();
    await provider.close();
    await signIn.server.close();
  }
});

test('an in-app pop-up gets the same permission answers as the window, without a prompt', { skip }, async () => {
  // Fake capture devices, so that a refusal is the policy's and not the lack of a camera.
  const shell = await launchShell({
    server: server.url,
    env: { APP_DESKTOP_WEBVIEW_ARGS: '--no-sandbox --use-fake-device-for-media-stream' },
  });
  // Each request's answer, or 'no answer' after 4 s.
  const answers = `Promise.all([
    () => Notification.requestPermission(),
    () => new Promise((resolve, reject) => navigator.geolocation.getCurrentPosition(() => resolve('granted'), (e) => reject(e.code))),
    () => navigator.mediaDevices.getUserMedia({ audio: true }).then(() => 'granted', (e) => Promise.reject(e.name)),
  ].map((ask) => Promise.race([
    ask().then((answer) => answer, (refusal) => 'refused ' + refusal),
    new Promise((resolve) => setTimeout(() => resolve('no answer'), 4000)),
  ])))`;
  try {
    await shell.waitForLog(/^page load finished /);
    await clickToRun(shell, `open('/blank?pop-up');`);
    const [popup] = await popupsOnceOpen(shell, 1);
    await shell.waitForShell(async () => (await inPopup(shell, popup, 'location.href')) === `${server.url}/blank?pop-up`, { what: 'the pop-up' });
    const inWindow = await shell.evaluate(answers);
    assert.deepEqual(inWindow, ['denied', 'refused 1', 'refused NotAllowedError']);
    assert.deepEqual(await inPopup(shell, popup, answers), inWindow);
  } finally {
    await shell.stop();
  }
});
