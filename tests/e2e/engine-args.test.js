// The browser-engine arguments reach the engine's processes, with the sandbox on or off, for
// root and for an ordinary user. An ordinary user's default start keeps the sandbox.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { startNotesServer } from '../server/notes-server.js';
import {
  launchShell,
  shellUnavailable,
  waitFor,
  makeTempDir,
  descendants,
  isRoot,
  ordinaryUserUnavailable,
  asOrdinaryUser,
  removeOrdinaryUserBinary,
} from './shell-harness.js';

const skip = shellUnavailable() ?? false;
const ordinarySkip = skip || ordinaryUserUnavailable() || false;
let server;

before(async () => {
  if (skip) return;
  server = await startNotesServer();
});
after(async () => {
  await server?.close();
  removeOrdinaryUserBinary();
});

// Command lines of the engine's renderer processes started by the shell with this pid.
function rendererCommandLines(shellPid) {
  const lines = [];
  for (const pid of descendants(shellPid)) {
    let args;
    try {
      // The engine rewrites its process title, so arguments may be joined by spaces.
      args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]+/);
    } catch {
      continue;
    }
    if (args.includes('--type=renderer')) lines.push(args);
  }
  return lines;
}

// The command lines of the shell's renderer processes, once it has one.
function renderersOf(shell) {
  return waitFor(() => {
    const found = rendererCommandLines(shell.process.pid);
    return found.length ? found : null;
  }, { what: 'a renderer process' });
}

const SANDBOXED = '--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required';

const cases = [
  // The engine cannot keep its sandbox as root, so root always runs without it and says so.
  { name: 'root, default', user: 'root', env: {}, lines: ['webview: sandbox OFF as root'], noSandbox: true, autoplay: true },
  { name: 'root, sandbox asked for', user: 'root', env: { APP_DESKTOP_WEBVIEW_SANDBOX: 'TRUE' }, lines: ['webview: sandbox OFF as root'], noSandbox: true, autoplay: true },
  {
    name: 'root, arguments from the environment',
    user: 'root',
    env: { APP_DESKTOP_WEBVIEW_ARGS: '--autoplay-policy=no-user-gesture-required' },
    lines: ['webview args (env): --autoplay-policy=no-user-gesture-required', 'webview: sandbox OFF as root'],
    noSandbox: true,
    autoplay: true,
  },
  { name: 'ordinary user, default', user: 'ordinary', env: {}, lines: ['webview: sandbox ON'], noSandbox: false, autoplay: true },
  { name: 'ordinary user, sandbox asked for', user: 'ordinary', env: { APP_DESKTOP_WEBVIEW_SANDBOX: '1' }, lines: ['webview: sandbox ON'], noSandbox: false, autoplay: true },
  { name: 'ordinary user, sandbox refused', user: 'ordinary', env: { APP_DESKTOP_WEBVIEW_SANDBOX: 'yes' }, lines: ['webview: sandbox OFF for fast start'], noSandbox: true, autoplay: false },
  {
    name: 'ordinary user, arguments from the environment',
    user: 'ordinary',
    env: { APP_DESKTOP_WEBVIEW_ARGS: SANDBOXED },
    lines: [`webview args (env): ${SANDBOXED}`],
    noSandbox: false,
    autoplay: true,
  },
];

for (const c of cases) {
  const reason = c.user === 'root' ? skip || (!isRoot && 'needs to run as root') : ordinarySkip;
  test(`engine arguments: ${c.name}`, { skip: reason }, async () => {
    const dataDir = makeTempDir();
    const env = { APP_DESKTOP_WEBVIEW_SANDBOX: null, ...c.env };
    let command;
    if (c.user === 'ordinary') {
      const ordinary = asOrdinaryUser(dataDir);
      Object.assign(env, ordinary.env);
      command = ordinary.command;
    }
    const shell = await launchShell({ server: server.url, dataDir, env, command, debug: false });
    try {
      await shell.waitForLog(`page load finished ${server.url}/tavrin/`);
      const lines = shell.logLines();
      const argumentLines = lines.slice(lines.indexOf('window created') + 1, lines.findIndex((l) => l.startsWith('embedded ui')));
      assert.deepEqual(argumentLines, c.lines);
      const renderers = await renderersOf(shell);
      for (const args of renderers) {
        assert.equal(args.includes('--no-sandbox'), c.noSandbox, args.join(' '));
        assert.equal(args.includes('--autoplay-policy=no-user-gesture-required'), c.autoplay, args.join(' '));
      }
    } finally {
      await shell.stop();
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
}

test('nothing the shell launches sees the engine arguments', { skip }, async () => {
  server.route('GET', '/away', (req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<a id="away" href="http://foreign.invalid/page">away</a>');
  });
  // The default arguments, with --no-sandbox added when running as root.
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(`page load finished ${server.url}/tavrin/`);
    await shell.evaluate(`location.href = '/away'`);
    await shell.waitForUrl((href) => href === `${server.url}/away`);
    await shell.evaluate(`document.getElementById('away').click()`);
    await waitFor(() => shell.browserLaunches().length === 1, { what: 'the browser launch' });
    const [launch] = shell.browserLaunches();
    assert.deepEqual(launch.args, ['http://foreign.invalid/page']);
    assert.equal(launch.env.QTWEBENGINE_CHROMIUM_FLAGS, undefined);
    for (const [name, value] of Object.entries(launch.env)) {
      assert.ok(!value.includes('--no-sandbox') && !value.includes('--autoplay-policy'), `${name}=${value}`);
    }
    // The engine got them all the same.
    const renderers = await renderersOf(shell);
    assert.ok(renderers.every((line) => line.includes('--autoplay-policy=no-user-gesture-required')));
  } finally {
    await shell.stop();
  }
});

// Xvfb offers OpenGL only through Mesa's software rasterisers: the view draws in software then,
// and the engine composites in software. Qt's own scene-graph settings are the user's choice and
// keep OpenGL when they ask for it.
const renderingCases = [
  { name: 'software OpenGL, no setting', env: { QT_QUICK_BACKEND: null, QSG_RHI_BACKEND: null }, software: true },
  { name: 'software OpenGL, the user asks for OpenGL', env: { QT_QUICK_BACKEND: null, QSG_RHI_BACKEND: 'opengl' }, software: false },
];

for (const c of renderingCases) {
  test(`rendering: ${c.name}`, { skip }, async () => {
    const shell = await launchShell({ server: server.url, env: c.env, debug: false });
    try {
      await shell.waitForLog(`page load finished ${server.url}/tavrin/`);
      const renderers = await renderersOf(shell);
      for (const args of renderers) assert.equal(args.includes('--disable-gpu-compositing'), c.software, args.join(' '));
    } finally {
      await shell.stop();
    }
  });
}

test('any number of engine arguments reaches the engine', { skip }, async () => {
  // Far more than a fixed argument array would hold; the last one must still arrive.
  const filler = Array.from({ length: 400 }, (_, i) => `--velmora-filler-${i}`);
  const args = ['--no-sandbox', ...filler, '--autoplay-policy=no-user-gesture-required'].join(' ');
  const shell = await launchShell({ server: server.url, env: { APP_DESKTOP_WEBVIEW_ARGS: args }, debug: false });
  try {
    await shell.waitForLog(`page load finished ${server.url}/tavrin/`);
    const renderers = await renderersOf(shell);
    for (const line of renderers) assert.ok(line.includes('--autoplay-policy=no-user-gesture-required'), line.join(' '));
  } finally {
    await shell.stop();
  }
});
