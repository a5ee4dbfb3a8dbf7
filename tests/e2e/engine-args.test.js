// The browser-engine arguments reach the engine's processes, with the sandbox on or off, for
// root and for an ordinary user. An ordinary user's default start keeps the sandbox.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, copyFileSync, chmodSync, chownSync, mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { startNotesServer } from '../server/notes-server.js';
import { launchShell, shellUnavailable, waitFor, makeTempDir, descendants, SHELL_BINARY } from './shell-harness.js';

const isRoot = process.getuid?.() === 0;
// The uid an ordinary user's start runs under when the tests run as root: "nobody", which owns
// no files and has no home, so the start gets a data folder and a home of its own.
const ORDINARY_UID = 65534;
const AS_ORDINARY = ['setpriv', `--reuid=${ORDINARY_UID}`, `--regid=${ORDINARY_UID}`, '--clear-groups'];

// Why an ordinary user's start cannot be tested here, or null. The engine's sandbox needs user
// namespaces; without them it cannot run for an ordinary user at all.
function ordinaryUserUnavailable() {
  const probe = [...(isRoot ? AS_ORDINARY : []), 'unshare', '--user', '--pid', '--net', '--fork', 'true'];
  try {
    execFileSync(probe[0], probe.slice(1), { stdio: 'ignore' });
    return null;
  } catch {
    return isRoot
      ? `cannot start a process as uid ${ORDINARY_UID} with user namespaces (setpriv and unshare from util-linux, and user namespaces for unprivileged users, are needed)`
      : 'this machine gives unprivileged users no user namespaces, which the engine sandbox needs';
  }
}

const skip = shellUnavailable() ?? false;
const ordinarySkip = skip || ordinaryUserUnavailable() || false;
let server;
let binaryDir;

before(async () => {
  if (skip) return;
  server = await startNotesServer();
});
after(async () => {
  await server?.close();
  if (binaryDir) rmSync(binaryDir, { recursive: true, force: true });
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

// A copy of the shell that the ordinary user can run wherever the build lies (a checkout under
// root's home is out of its reach).
function ordinaryUserBinary() {
  if (!binaryDir) {
    binaryDir = makeTempDir('velmora-bin-');
    chmodSync(binaryDir, 0o755);
    copyFileSync(SHELL_BINARY, path.join(binaryDir, 'velmora-desktop'));
    chmodSync(path.join(binaryDir, 'velmora-desktop'), 0o755);
  }
  return path.join(binaryDir, 'velmora-desktop');
}

// Launch options that run the shell as an ordinary user: from root through setpriv, with a data
// folder, home and runtime folder of its own and the X display's cookie; otherwise as ourselves.
function asOrdinaryUser(dataDir) {
  if (!isRoot) return { env: {}, command: undefined };
  const runtimeDir = path.join(dataDir, 'runtime');
  mkdirSync(runtimeDir, { mode: 0o700 });
  const env = { HOME: dataDir, XDG_RUNTIME_DIR: runtimeDir, XDG_DATA_HOME: null, XDG_CONFIG_HOME: null, XDG_CACHE_HOME: null };
  if (process.env.XAUTHORITY) {
    const cookie = path.join(dataDir, 'xauthority');
    copyFileSync(process.env.XAUTHORITY, cookie);
    env.XAUTHORITY = cookie;
  }
  for (const entry of [dataDir, runtimeDir, env.XAUTHORITY].filter(Boolean)) chownSync(entry, ORDINARY_UID, ORDINARY_UID);
  chmodSync(dataDir, 0o700);
  return { env, command: [...AS_ORDINARY, ordinaryUserBinary()] };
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
