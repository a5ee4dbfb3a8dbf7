// Starts the real desktop shell for end-to-end tests and drives it over the DevTools protocol.
//
//   const shell = await launchShell({ server: notesServer.url + '/' });
//   const page = await shell.mainPage();            // chrome-remote-interface client of the main view
//   await shell.evaluate('location.href');          // runs in the main view's document
//   await shell.evaluate('open("/x")', { userGesture: true });  // as if the user had just acted
//   await shell.popups();                           // the pop-up windows' DevTools targets
//   await shell.click('#modeFolders');              // real input of the main view: a click,
//   await shell.press('Enter');                     // a key, typed text
//   await shell.type('text');
//   await shell.waitForLog(/page load finished/);   // lines of the data folder's desktop.log
//   await answerPageDialog('text');                 // the engine's alert, prompt or confirm window
//   await shell.stop();
//
// The shell runs on the X display of the test process (run the tests under `xvfb-run -a -s
// -noreset`: a display that resets whenever its last client leaves refuses the clients that
// connect meanwhile), with a data folder of its own, QTWEBENGINE_REMOTE_DEBUGGING on a free port
// and a recording stand-in for xdg-open first on PATH.
import { spawn, execFile, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, existsSync, chmodSync, chownSync, copyFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import CDP from 'chrome-remote-interface';
import { startNotesServer } from '../server/notes-server.js';

const execFileAsync = promisify(execFile);
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const BUILD_DIR = process.env.VELMORA_BUILD_DIR || path.join(ROOT, 'build');
export const SHELL_BINARY = path.join(BUILD_DIR, 'velmora-desktop');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Why a shell test cannot run here, or null.
export function shellUnavailable() {
  if (!process.env.DISPLAY) return 'no X display: run the tests under xvfb-run -a';
  if (!existsSync(SHELL_BINARY)) return `no shell binary at ${SHELL_BINARY}: build first`;
  return null;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function makeTempDir(prefix = 'velmora-e2e-') {
  return mkdtempSync(path.join(tmpdir(), prefix));
}

// A stand-in notes server of another origin than the servers at 127.0.0.1: it listens there too,
// and its `url` names it as localhost.
export async function startOtherOriginServer() {
  const other = await startNotesServer({ host: '127.0.0.1' });
  other.url = other.url.replace('127.0.0.1', 'localhost');
  return other;
}

// A stand-in notes server at https://localhost, with a certificate made for it, and the launch
// options under which the shell takes it for a sign-in host: a manifest (the built-in one's
// values) that names localhost among its sign-in hosts, and engine arguments that accept the
// certificate. `server.close()` removes the certificate as well.
export async function startSignInHost() {
  const folder = makeTempDir('velmora-sign-in-');
  const [key, cert] = [path.join(folder, 'key.pem'), path.join(folder, 'cert.pem')];
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=localhost',
    '-addext', 'subjectAltName=DNS:localhost', '-keyout', key, '-out', cert], { stdio: 'ignore' });
  const server = await startNotesServer({ host: '127.0.0.1', tls: { key: readFileSync(key), cert: readFileSync(cert) } });
  server.url = server.url.replace('127.0.0.1', 'localhost');
  const manifest = path.join(folder, 'app.json');
  writeFileSync(manifest, JSON.stringify({
    name: 'Tavrin', window_title: 'Tavrin — заметки', tray_tooltip: 'Tavrin', app_path: '/tavrin',
    data_dir: 'Tavrin', bridge: 'TavrinDesktop', auth_hosts: ['localhost'],
  }));
  const close = server.close.bind(server);
  server.close = async () => {
    await close();
    rmSync(folder, { recursive: true, force: true });
  };
  return { server, env: { APP_DESKTOP_MANIFEST: manifest, APP_DESKTOP_WEBVIEW_ARGS: '--ignore-certificate-errors' } };
}

// A new user's home with its private runtime folder `run`, and the environment that starts the
// program in it, every XDG folder at its default below it. With `downloadDir`, the home's
// user-dirs file names it as the download folder.
export function makeUserHome({ downloadDir } = {}) {
  const home = makeTempDir('velmora-home-');
  const runtimeDir = path.join(home, 'run');
  mkdirSync(runtimeDir, { mode: 0o700 });
  if (downloadDir !== undefined) {
    mkdirSync(path.join(home, '.config'));
    writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloadDir}"\n`);
  }
  const env = { HOME: home, XDG_RUNTIME_DIR: runtimeDir };
  for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME', 'XDG_DOWNLOAD_DIR']) env[name] = null;
  return { home, runtimeDir, env };
}

export const isRoot = process.getuid?.() === 0;
// The uid an ordinary user's start runs under when the tests run as root: "nobody", which owns
// no files and has no home, so the start gets a data folder and a home of its own.
const ORDINARY_UID = 65534;
const AS_ORDINARY = ['setpriv', `--reuid=${ORDINARY_UID}`, `--regid=${ORDINARY_UID}`, '--clear-groups'];

// Why an ordinary user's start cannot be tested here, or null. The engine's sandbox needs user
// namespaces; without them it cannot run for an ordinary user at all.
export function ordinaryUserUnavailable() {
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

let ordinaryBinaryDir;

// A copy of the shell that the ordinary user can run wherever the build lies (a checkout under
// root's home is out of its reach).
function ordinaryUserBinary() {
  if (!ordinaryBinaryDir) {
    ordinaryBinaryDir = makeTempDir('velmora-bin-');
    chmodSync(ordinaryBinaryDir, 0o755);
    copyFileSync(SHELL_BINARY, path.join(ordinaryBinaryDir, 'velmora-desktop'));
    chmodSync(path.join(ordinaryBinaryDir, 'velmora-desktop'), 0o755);
  }
  return path.join(ordinaryBinaryDir, 'velmora-desktop');
}

export function removeOrdinaryUserBinary() {
  if (ordinaryBinaryDir) rmSync(ordinaryBinaryDir, { recursive: true, force: true });
  ordinaryBinaryDir = undefined;
}

// Launch options that run the shell as an ordinary user: from root through setpriv, with a data
// folder, home and runtime folder of its own and the X display's cookie; otherwise as ourselves.
export function asOrdinaryUser(dataDir) {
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

// An HTML document of `body`, titled `title` when one is given.
export function htmlPage(body, title) {
  const head = `<meta charset="UTF-8">${title === undefined ? '' : `<title>${title}</title>`}`;
  return `<!DOCTYPE html><html><head>${head}</head><body>${body}</body></html>`;
}

// A JavaScript string literal of `text` that may stand inside a script element.
export const scriptLiteral = (text) => JSON.stringify(text).replace(/<\//g, '<\\/');

// Answers a request of a test server with `text` as HTML.
export function sendHtml(res, text, headers = {}) {
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', ...headers });
  res.end(text);
}

// A folder with an `xdg-open` that appends each URL it is given to `<folder>/opened.txt` and
// keeps, per launch, all its arguments and its environment (`launch-<n>.args`, `launch-<n>.env`,
// NUL-separated).
function makeBrowserStandIn() {
  const folder = makeTempDir('velmora-xdg-');
  const script = path.join(folder, 'xdg-open');
  writeFileSync(
    script,
    `#!/bin/sh
printf '%s\\n' "$1" >> "${folder}/opened.txt"
n=$(wc -l < "${folder}/opened.txt")
printf '%s\\0' "$@" > "${folder}/launch-$n.args"
env -0 > "${folder}/launch-$n.env"
`,
  );
  chmodSync(script, 0o755);
  return folder;
}

// A real click (with the user's gesture) at a point of a page.
export async function clickAt(client, x, y) {
  for (const type of ['mousePressed', 'mouseReleased']) {
    await client.Input.dispatchMouseEvent({ type, x, y, button: 'left', clickCount: 1 });
  }
}

// Real clicks at a point of a page until `clicked()` says the page saw one (a click that comes
// before the page takes input is lost), each far enough after the last that none makes a double
// click of two.
export async function clickUntil(client, x, y, clicked, what = 'the click') {
  await waitFor(
    async () => {
      if (await clicked()) return true;
      await clickAt(client, x, y);
      await sleep(300);
      return clicked();
    },
    { what },
  );
}

// The keys shell.press knows, as the DevTools protocol describes them; a key with a text makes a
// keypress as well.
const KEY_EVENTS = {
  Enter: { code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' },
  ' ': { code: 'Space', windowsVirtualKeyCode: 32, text: ' ' },
  Tab: { code: 'Tab', windowsVirtualKeyCode: 9 },
  Escape: { code: 'Escape', windowsVirtualKeyCode: 27 },
  End: { code: 'End', windowsVirtualKeyCode: 35 },
  Home: { code: 'Home', windowsVirtualKeyCode: 36 },
  ArrowUp: { code: 'ArrowUp', windowsVirtualKeyCode: 38 },
  ArrowDown: { code: 'ArrowDown', windowsVirtualKeyCode: 40 },
};

export async function waitFor(check, { timeout = 15000, interval = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(interval);
  }
}

// The port on 127.0.0.1 the program holds for its data folder, so that a second start for it
// finds it taken: a hash of the folder's path into 47800-47999, inside the system's range of
// ports for outgoing connections.
function instancePort(dataDir) {
  let hash = 0x811c9dc5;
  for (const byte of Buffer.from(dataDir, 'utf8')) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  return 47800 + (hash % 200);
}

// Whether any TCP socket of the machine, one waiting out its closed connection included, holds
// `port` locally: then the program, which binds without reusing addresses, would take itself for
// a second instance.
function portHeld(port) {
  const hex = port.toString(16).toUpperCase().padStart(4, '0');
  return ['/proc/net/tcp', '/proc/net/tcp6'].some((table) => {
    try {
      return readFileSync(table, 'utf8')
        .split('\n')
        .slice(1)
        .some((line) => line.trim().split(/\s+/)[1]?.endsWith(`:${hex}`));
    } catch {
      return false;
    }
  });
}

// The instance ports of the shells this harness runs; a test that starts a second shell for the
// same data folder means it to find the port taken.
const instancePortsInUse = new Set();

// Waits until the instance port of `dataDir` is free of other sockets (a connection of another
// program may hold it for a minute after it closes), unless a shell of this harness holds it.
async function waitForInstancePort(dataDir) {
  const port = instancePort(dataDir);
  if (instancePortsInUse.has(port)) return;
  await waitFor(() => !portHeld(port), { timeout: 90000, interval: 250, what: `port ${port} to be free` });
}

// Launches the shell. Options: server (APP_DESKTOP_SERVER, or unset when null), dataDir (a new
// one by default), env (more variables; a value of null unsets one), debug (DevTools port, on by
// default), binary.
export async function launchShell(options = {}) {
  const dataDir = options.dataDir ?? makeTempDir();
  const browserStandIn = makeBrowserStandIn();
  const debugPort = options.debug === false ? null : await freePort();
  const env = {
    ...process.env,
    APP_DESKTOP_DATA_DIR: dataDir,
    PATH: `${browserStandIn}:${process.env.PATH}`,
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
    QT_QPA_PLATFORM: 'xcb',
  };
  delete env.APP_DESKTOP_SERVER;
  delete env.APP_DESKTOP_MANIFEST;
  delete env.APP_DESKTOP_WEBVIEW_ARGS;
  delete env.APP_DESKTOP_WEBVIEW_SANDBOX;
  delete env.QTWEBENGINE_CHROMIUM_FLAGS;
  if (options.server) env.APP_DESKTOP_SERVER = options.server;
  if (debugPort) env.QTWEBENGINE_REMOTE_DEBUGGING = `127.0.0.1:${debugPort}`;
  for (const [name, value] of Object.entries(options.env ?? {})) {
    if (value === null) delete env[name];
    else env[name] = value;
  }

  const command = options.command ?? [options.binary ?? SHELL_BINARY];
  // The data folder the program guards: the one given, else the default one under HOME.
  const guarded = env.APP_DESKTOP_DATA_DIR ?? path.join(env.HOME ?? '', '.local/share/Tavrin');
  await waitForInstancePort(guarded);
  const port = instancePort(guarded);
  const child = spawn(command[0], command.slice(1), { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let exitStatus = null;
  exited.then((status) => (exitStatus = status));
  if (!instancePortsInUse.has(port)) {
    instancePortsInUse.add(port);
    exited.then(() => instancePortsInUse.delete(port));
  }

  const logPath = path.join(dataDir, 'logs', 'desktop.log');
  const clients = [];

  const shell = {
    process: child,
    dataDir,
    debugPort,
    exited,
    get exitStatus() {
      return exitStatus;
    },
    output: () => output,
    log() {
      return existsSync(logPath) ? readFileSync(logPath, 'utf8') : '';
    },
    logLines() {
      return shell
        .log()
        .split('\n')
        .filter((line) => line !== '')
        .map((line) => line.replace(/^\[ *\d+ ms\] /, ''));
    },
    async waitForLog(pattern, timeout = 20000) {
      const test = (line) => (typeof pattern === 'string' ? line === pattern : pattern.test(line));
      return shell.waitForShell(() => shell.logLines().find(test), { timeout, what: `log line ${pattern}` });
    },
    // The shown windows titled `title` (a message box of the program, its main window).
    async waitForWindow(title, what = `window ${title}`) {
      return shell.waitForShell(() => findWindows(title).then((w) => w.length && w), { what });
    },
    // Waits as waitFor does; when what it waits for never comes, the failure tells what the
    // program did instead: its log so far, what it printed and whether it still runs.
    async waitForShell(check, options) {
      try {
        return await waitFor(check, options);
      } catch (error) {
        const status = exitStatus ? `exited ${JSON.stringify(exitStatus)}` : 'still running';
        error.message += `\nlog:\n${shell.log()}output:\n${output}\n(${status})`;
        throw error;
      }
    },
    openedInBrowser() {
      const file = path.join(browserStandIn, 'opened.txt');
      return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
    },
    // What each launch of the browser stand-in got: { args: [...], env: { NAME: value } }.
    browserLaunches() {
      return shell.openedInBrowser().map((url, index) => {
        const read = (kind) => readFileSync(path.join(browserStandIn, `launch-${index + 1}.${kind}`), 'utf8').split('\0').slice(0, -1);
        const env = Object.fromEntries(read('env').map((entry) => [entry.slice(0, entry.indexOf('=')), entry.slice(entry.indexOf('=') + 1)]));
        return { args: read('args'), env };
      });
    },
    async targets() {
      return CDP.List({ host: '127.0.0.1', port: debugPort });
    },
    // A DevTools client of the main view's page: the first page target at the first call (made
    // before any pop-up opens: the engine's list names no pop-up's opener), the same one after.
    async mainPage({ timeout = 20000 } = {}) {
      const target = await waitFor(
        async () => {
          const list = await shell.targets();
          if (shell._mainTargetId) return list.find((t) => t.id === shell._mainTargetId);
          return list.find((t) => t.type === 'page' && !t.url.startsWith('devtools:') && !t.openerId);
        },
        { timeout, what: 'the main view in the DevTools target list' },
      );
      shell._mainTargetId = target.id;
      const client = await CDP({ host: '127.0.0.1', port: debugPort, target });
      clients.push(client);
      await client.Runtime.enable();
      return client;
    },
    // The pop-up windows' pages (every page target but the main view's), as DevTools lists them.
    async popups() {
      if (!shell._mainTargetId) shell._page ??= await shell.mainPage();
      return (await shell.targets()).filter((t) => t.type === 'page' && t.id !== shell._mainTargetId && !t.url.startsWith('devtools:'));
    },
    async client(target) {
      const client = await CDP({ host: '127.0.0.1', port: debugPort, target });
      clients.push(client);
      return client;
    },
    // Evaluates an expression in the main view's document (or in `client`'s) and returns its
    // value. With `userGesture`, the expression runs as if the user had just acted in the
    // document: for tests of what the shell's policy does with a pop-up, not of whether the user
    // acted (real input is `click`, `press` and `clickAt`).
    async evaluate(expression, { client, userGesture = false } = {}) {
      const page = client ?? (shell._page ??= await shell.mainPage());
      const { result, exceptionDetails } = await page.Runtime.evaluate({
        expression,
        awaitPromise: true,
        returnByValue: true,
        userGesture,
      });
      if (exceptionDetails) throw new Error(`evaluation failed: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
      return result.value;
    },
    // A real click in the middle of the first element the selector finds in the main view.
    async click(selector) {
      const page = shell._page ??= await shell.mainPage();
      const point = await shell.evaluate(`(() => {
        const element = document.querySelector(${JSON.stringify(selector)});
        if (!element) return null;
        element.scrollIntoView({ block: 'nearest' });
        const box = element.getBoundingClientRect();
        return [box.left + box.width / 2, box.top + box.height / 2];
      })()`);
      if (!point) throw new Error(`nothing to click at ${selector}`);
      await clickAt(page, point[0], point[1]);
    },
    // A real key press in the main view (a key of KEY_EVENTS).
    async press(key) {
      const page = shell._page ??= await shell.mainPage();
      const { text, ...event } = KEY_EVENTS[key];
      await page.Input.dispatchKeyEvent({ type: text ? 'keyDown' : 'rawKeyDown', key, text, ...event });
      await page.Input.dispatchKeyEvent({ type: 'keyUp', key, ...event });
    },
    // Text typed into the focused field of the main view.
    async type(text) {
      const page = shell._page ??= await shell.mainPage();
      await page.Input.insertText({ text });
    },
    async waitForUrl(predicate, timeout = 20000) {
      return waitFor(
        async () => {
          const href = await shell.evaluate('location.href');
          return predicate(href) ? href : false;
        },
        { timeout, what: 'the main view to reach the expected address' },
      );
    },
    async stop() {
      for (const client of clients) await client.close().catch(() => {});
      clients.length = 0;
      shell._page = null;
      if (exitStatus === null) {
        child.kill('SIGTERM');
        const killer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(killer);
      }
      rmSync(browserStandIn, { recursive: true, force: true });
    },
  };
  return shell;
}

// What /proc says of a process: its state letter, parent, process group and session; null once
// it is gone.
export function processStat(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const [state, ppid, pgrp, session] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { state, ppid: Number(ppid), pgrp: Number(pgrp), session: Number(session) };
  } catch {
    return null;
  }
}

export function descends(pid, ancestor) {
  for (let current = pid; current > 1; current = processStat(current)?.ppid ?? 0) {
    if (current === ancestor) return true;
  }
  return false;
}

// The pids of every process below `ancestor`.
export function descendants(ancestor) {
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry) && Number(entry) !== ancestor && descends(Number(entry), ancestor))
    .map(Number);
}

// The windows on the display whose title is exactly `title`.
export async function findWindows(title) {
  try {
    const { stdout } = await execFileAsync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]);
    return stdout.split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

// The text on the X clipboard.
async function clipboardText() {
  return (await execFileAsync('xclip', ['-o', '-selection', 'clipboard', '-t', 'UTF8_STRING'])).stdout;
}

// Reads a message box ("title\n\ntext", which the box copies on Ctrl+C) and dismisses it with
// Return.
export async function readAndDismissMessageBox(windowId) {
  await execFileAsync('xdotool', ['windowfocus', '--sync', windowId]);
  await execFileAsync('xdotool', ['key', 'ctrl+c']);
  const text = await waitFor(
    clipboardText,
    { timeout: 5000, what: 'the message box text on the clipboard' },
  ).catch(() => '');
  await execFileAsync('xdotool', ['windowfocus', '--sync', windowId]);
  await execFileAsync('xdotool', ['key', 'Return']);
  return text;
}

// A notification area on the display (trayer), so that the shell builds its tray icon.
export async function startTrayHost() {
  const child = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '240', '--height', '32'], {
    stdio: 'ignore',
  });
  await waitFor(async () => (await execFileAsync('xdotool', ['search', '--onlyvisible', '--class', 'trayer'])).stdout.trim(), {
    what: 'the notification area',
  });
  return {
    async stop() {
      child.kill('SIGTERM');
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.on('exit', resolve)));
    },
  };
}

async function windowGeometry(id) {
  const { stdout } = await execFileAsync('xdotool', ['getwindowgeometry', '--shell', id]);
  return Object.fromEntries(stdout.trim().split('\n').map((line) => line.split('=')));
}

// The shell's icon in the notification area (its small window).
export async function findTrayIcon() {
  return waitFor(
    async () => {
      const { stdout } = await execFileAsync('xdotool', ['search', '--class', 'velmora-desktop']).catch(() => ({ stdout: '' }));
      for (const id of stdout.split('\n').filter(Boolean)) {
        const { WIDTH, HEIGHT } = await windowGeometry(id).catch(() => ({}));
        if (Number(WIDTH) > 0 && Number(WIDTH) <= 64 && Number(HEIGHT) <= 64) return id;
      }
      return null;
    },
    { what: 'the tray icon' },
  );
}

// Clicks the tray icon: 1 is the left button, 3 the right one.
export async function clickTrayIcon(button) {
  const icon = await findTrayIcon();
  await execFileAsync('xdotool', ['mousemove', '--window', icon, '8', '8', 'click', String(button)]);
}

// Opens the tray menu and picks an item by keyboard ("Down" n times, or "Up" for the last item).
// The keys are sent once the menu's own window is shown, however long a busy machine takes.
export async function chooseTrayMenuItem(keys) {
  const shown = async () => {
    const { stdout } = await execFileAsync('xdotool', ['search', '--onlyvisible', '--class', 'velmora-desktop']).catch(() => ({ stdout: '' }));
    return stdout.split('\n').filter(Boolean);
  };
  const before = new Set(await shown());
  await clickTrayIcon(3);
  await waitFor(async () => (await shown()).some((id) => !before.has(id)), { what: 'the tray menu' });
  await sleep(150);
  await execFileAsync('xdotool', ['key', '--delay', '80', ...keys, 'Return']);
}

// Clicks, as the user does, the middle of the element of the main view that `elementExpression`
// finds (it is scrolled into view first). A press the engine drops (one that comes before the
// view takes input) is made again; clicks come far enough apart that none makes a double click of
// the one before.
let lastClick = 0;
export async function clickInMainWindow(shell, elementExpression, title = 'Tavrin — заметки') {
  const [window] = await shell.waitForWindow(title);
  for (let attempt = 1; ; attempt += 1) {
    await sleep(lastClick + 700 - Date.now());
    const point = await waitFor(
      () =>
        shell.evaluate(`(() => {
          const element = ${elementExpression};
          if (!element) return null;
          element.scrollIntoView({ block: 'center' });
          window.pressedForTest = false;
          addEventListener('pointerdown', (event) => { if (event.isTrusted) window.pressedForTest = true; }, true);
          const box = element.getBoundingClientRect();
          return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
        })()`),
      { what: 'the element to click' },
    );
    await execFileAsync('xdotool', ['mousemove', '--window', window, String(point.x), String(point.y), 'click', '1']);
    lastClick = Date.now();
    const pressed = await waitFor(() => shell.evaluate('window.pressedForTest === true'), { timeout: 1500, what: 'the press' }).catch(() => false);
    if (pressed) return;
    if (attempt === 5) throw new Error(`the page never saw a click on ${elementExpression}`);
  }
}

export async function pressKey(key) {
  await execFileAsync('xdotool', ['key', key]);
}

// Answers the engine's own window for a page's alert, prompt or confirm, as a user does: the text
// (for a prompt) typed over the proposed one, then Return. Resolves with the window's title.
// Typing letters the keyboard map lacks (Cyrillic) can lose some on a loaded machine, so the field
// is copied back after typing and typed again until it holds the text.
export async function answerPageDialog(text) {
  const pattern = '^Javascript (Alert|Prompt|Confirm) - ';
  const [id] = await waitFor(
    async () => {
      const { stdout } = await execFileAsync('xdotool', ['search', '--onlyvisible', '--name', pattern]).catch(() => ({ stdout: '' }));
      const ids = stdout.split('\n').filter(Boolean);
      return ids.length && ids;
    },
    { what: 'the page dialog' },
  );
  const { stdout: title } = await execFileAsync('xdotool', ['getwindowname', id]);
  await execFileAsync('xdotool', ['windowfocus', '--sync', id]);
  for (let attempt = 1; text !== undefined; attempt += 1) {
    await execFileAsync('xdotool', ['key', 'ctrl+a']);
    await execFileAsync('xdotool', ['type', '--delay', '20', text]);
    await execFileAsync('xdotool', ['key', 'ctrl+a', 'ctrl+c']);
    const typed = await waitFor(
      async () => (await clipboardText()) === text,
      { timeout: 2000, what: 'the typed answer' },
    ).catch(() => false);
    if (typed) break;
    if (attempt === 5) throw new Error(`the page dialog never held the typed answer ${text}`);
  }
  await execFileAsync('xdotool', ['key', 'Return']);
  return title.trim();
}

// Asks the main window to close, as the window manager's close button does.
export async function requestWindowClose(title) {
  const [id] = await waitFor(() => findWindows(title).then((w) => w.length && w), { what: `window ${title}` });
  await execFileAsync(path.join(BUILD_DIR, 'send_close_request'), [id]);
}

export { ROOT, mkdirSync, writeFileSync, readFileSync, existsSync };
