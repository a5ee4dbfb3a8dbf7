// The tray, the server-picker page and server switching in the real shell.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startNotesServer } from '../server/notes-server.js';
import {
  htmlPage,
  sendHtml,
  launchShell,
  shellUnavailable,
  startOtherOriginServer,
  waitFor,
  sleep,
  makeTempDir,
  findWindows,
  startTrayHost,
  clickTrayIcon,
  chooseTrayMenuItem,
  pressKey,
  requestWindowClose,
} from './shell-harness.js';

const skip = shellUnavailable() ?? false;
const TITLE = 'Tavrin — заметки';
let serverA;
let serverB;
let foreign; // another origin, for frames

const html = (res, text) => sendHtml(res, htmlPage(text));

before(async () => {
  if (skip) return;
  serverA = await startNotesServer();
  serverB = await startNotesServer();
  foreign = await startOtherOriginServer();
  // A frame of another origin that tries to switch the server through the bridge.
  foreign.route('GET', '/switcher', (req, res) =>
    html(res, `<script>TavrinDesktop.setServer(${JSON.stringify(foreign.url)}); parent.postMessage('tried', '*');</script>`),
  );
  serverA.route('GET', '/with-switcher', (req, res) =>
    html(res, `<script>addEventListener('message', (e) => { window.frameTried = e.data; });</script>
      <iframe src="${foreign.url}/switcher"></iframe>`),
  );
  // A frame of the server's own origin: the set-server message is taken from the top-level
  // document only.
  serverA.route('GET', '/same-origin-switcher', (req, res) =>
    html(res, `<script>TavrinDesktop.setServer(${JSON.stringify(serverB.url)});
      ipc.postMessage(JSON.stringify({ action: 'set-server', url: ${JSON.stringify(serverB.url)} }));
      parent.postMessage('tried', '*');</script>`),
  );
  serverA.route('GET', '/with-same-origin-switcher', (req, res) =>
    html(res, `<script>addEventListener('message', (e) => { window.frameTried = e.data; });</script>
      <iframe src="/same-origin-switcher"></iframe>`),
  );
});

after(async () => {
  await serverA?.close();
  await serverB?.close();
  await foreign?.close();
});

const isVisible = async () => (await findWindows(TITLE)).length > 0;
const addressOf = (server) => `${server.url}/tavrin/`;

test('tray: close hides, a click shows, the picker switches the server, quit ends with 0', { skip }, async () => {
  const tray = await startTrayHost();
  const shell = await launchShell({ server: serverA.url });
  try {
    await shell.waitForLog(`page load finished ${addressOf(serverA)}`);
    await waitFor(isVisible, { what: 'the main window' });

    await requestWindowClose(TITLE);
    await waitFor(async () => !(await isVisible()), { what: 'the window to hide' });
    assert.equal(shell.exitStatus, null, 'closing with a tray keeps the program running');
    await clickTrayIcon(1);
    await waitFor(isVisible, { what: 'the window to come back' });
    await pressKey('Escape'); // the left click opened the menu too

    // "Сменить сервер…" loads the picker with the current address.
    await chooseTrayMenuItem(['Down', 'Down']);
    await shell.waitForUrl((href) => href.startsWith('data:'));
    assert.equal(await shell.evaluate('document.title'), 'Tavrin — сервер');
    assert.equal(await shell.evaluate(`document.querySelector('input').value`), addressOf(serverA));

    const submit = (value) =>
      shell.evaluate(`(() => {
        const field = document.querySelector('input');
        field.value = ${JSON.stringify(value)};
        document.querySelector('button[type=submit], form button').click();
      })()`);

    await submit('');
    await shell.waitForLog('ignored invalid server url: ');
    const serverFile = path.join(shell.dataDir, 'server.url');
    assert.equal(existsSync(serverFile), false);

    await submit(serverB.url.replace('http://', 'HTTP://') + '//');
    const address = addressOf(serverB);
    await shell.waitForLog(`navigate ${address}`);
    const lines = shell.logLines();
    assert.equal(lines[lines.indexOf(`server changed: ${address}`) + 1], `navigate ${address}`);
    assert.equal(readFileSync(serverFile, 'latin1'), address, 'server.url holds the address without a line end');
    await shell.waitForLog(`embedded ui served for ${address}`);
    await shell.waitForUrl((href) => href === address);
    assert.equal(await shell.evaluate('location.origin'), serverB.url);
    assert.equal(await shell.evaluate('document.title'), 'Личный секретарь');

    // "Выход", the last item, ends the program with exit code 0.
    await chooseTrayMenuItem(['Up']);
    assert.deepEqual(await shell.exited, { code: 0, signal: null });
  } finally {
    await shell.stop();
    await tray.stop();
  }
});

test('without a tray, closing the window ends the program with 0', { skip }, async () => {
  const shell = await launchShell({ server: serverA.url, debug: false });
  try {
    // The window gets its final native window once the view is in it; close that one.
    await shell.waitForLog(/^page load finished /);
    await requestWindowClose(TITLE);
    assert.deepEqual(await shell.exited, { code: 0, signal: null });
  } finally {
    await shell.stop();
  }
});

test('the bridge switches from the server own page only; the choice survives a restart', { skip }, async () => {
  const dataDir = makeTempDir();
  const shell = await launchShell({ server: serverA.url, dataDir });
  try {
    await shell.waitForLog(`page load finished ${addressOf(serverA)}`);
    await shell.evaluate(`location.href = '/with-switcher'`);
    await waitFor(() => shell.evaluate('window.frameTried === "tried"').catch(() => false), {
      what: 'the foreign frame to call the bridge',
    });
    await shell.evaluate(`location.href = '/with-same-origin-switcher'`);
    await waitFor(() => shell.evaluate('window.frameTried === "tried"').catch(() => false), {
      what: 'the same-origin frame to call the bridge',
    });
    // Values that are not text never reach the shell.
    await shell.evaluate(`ipc.postMessage({ action: 'set-server', url: ${JSON.stringify(serverB.url)} });
      ipc.postMessage(42); ipc.postMessage(null);`);
    await sleep(500);
    assert.ok(!shell.logLines().some((line) => /^(server changed|ignored)/.test(line)), 'nothing changed');

    await shell.evaluate(`TavrinDesktop.setServer(${JSON.stringify(serverB.url)})`);
    await shell.waitForLog(`navigate ${addressOf(serverB)}`);
    await shell.waitForUrl((href) => href === addressOf(serverB));
  } finally {
    await shell.stop();
  }

  // The saved address is used at the next start; APP_DESKTOP_SERVER still wins over it.
  const logFile = path.join(dataDir, 'logs', 'desktop.log');
  writeFileSync(logFile, '');
  const again = await launchShell({ dataDir, debug: false });
  try {
    await again.waitForLog('window created');
    assert.ok(again.logLines().includes(`server: ${addressOf(serverB)}`));
  } finally {
    await again.stop();
  }
  writeFileSync(logFile, '');
  const overridden = await launchShell({ dataDir, server: serverA.url, debug: false });
  try {
    await overridden.waitForLog('window created');
    assert.ok(overridden.logLines().includes(`server: ${addressOf(serverA)}`));
  } finally {
    await overridden.stop();
  }
});
