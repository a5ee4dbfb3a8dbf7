// The browser-engine arguments reach the engine's processes, with the sandbox on or off, for
// root and for an ordinary user.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, copyFileSync, chmodSync } from 'node:fs';
import path from 'node:path';
import { startNotesServer } from '../server/notes-server.js';
import { launchShell, shellUnavailable, waitFor, makeTempDir, SHELL_BINARY } from './shell-harness.js';

const skip = shellUnavailable() ?? false;
const isRoot = process.getuid?.() === 0;
const NOBODY = 65534;
let server;

before(async () => {
  if (!skip) server = await startNotesServer();
});
after(async () => {
  await server?.close();
});

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return 0;
  }
}

function descends(pid, ancestor) {
  for (let current = pid; current > 1; current = parentOf(current)) {
    if (current === ancestor) return true;
  }
  return false;
}

// Command lines of the engine's renderer processes started by the shell with this pid.
function rendererCommandLines(shellPid) {
  const lines = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let args;
    try {
      // The engine rewrites its process title, so arguments may be joined by spaces.
      args = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split(/[\0 ]+/);
    } catch {
      continue;
    }
    if (args.includes('--type=renderer') && descends(Number(entry), shellPid)) lines.push(args);
  }
  return lines;
}

// Launch options that run the shell as an ordinary user (from root, through setpriv).
function asOrdinaryUser(dataDir) {
  chmodSync(dataDir, 0o777);
  const env = { HOME: dataDir, XDG_RUNTIME_DIR: dataDir };
  if (process.env.XAUTHORITY) {
    const copy = path.join(dataDir, 'xauthority');
    copyFileSync(process.env.XAUTHORITY, copy);
    chmodSync(copy, 0o644);
    env.XAUTHORITY = copy;
  }
  return { env, wrapper: ['setpriv', `--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups'] };
}

const cases = [
  { name: 'root, default', user: 'root', sandbox: null, line: 'webview: sandbox OFF for fast start', noSandbox: true, autoplay: false },
  // Chromium cannot keep its sandbox as root, so root always runs without it.
  { name: 'root, sandbox asked for', user: 'root', sandbox: 'TRUE', line: 'webview: sandbox ON', noSandbox: true, autoplay: true },
  { name: 'ordinary user, default', user: 'ordinary', sandbox: null, line: 'webview: sandbox OFF for fast start', noSandbox: true, autoplay: false },
  { name: 'ordinary user, sandbox on', user: 'ordinary', sandbox: '1', line: 'webview: sandbox ON', noSandbox: false, autoplay: true },
];

for (const c of cases) {
  const reason = skip || (c.user === 'root' && !isRoot ? 'needs to run as root' : false);
  test(`engine arguments: ${c.name}`, { skip: reason }, async () => {
    const dataDir = makeTempDir();
    const env = { APP_DESKTOP_WEBVIEW_SANDBOX: c.sandbox };
    let command;
    if (c.user === 'ordinary' && isRoot) {
      const ordinary = asOrdinaryUser(dataDir);
      Object.assign(env, ordinary.env);
      command = [...ordinary.wrapper, SHELL_BINARY];
    }
    const shell = await launchShell({ server: server.url, dataDir, env, command, debug: false });
    try {
      await shell.waitForLog(`page load finished ${server.url}/tavrin/`);
      assert.ok(shell.logLines().includes(c.line));
      const renderers = await waitFor(() => {
        const found = rendererCommandLines(shell.process.pid);
        return found.length ? found : null;
      }, { what: 'a renderer process' });
      for (const args of renderers) {
        assert.equal(args.includes('--no-sandbox'), c.noSandbox, args.join(' '));
        assert.equal(args.includes('--autoplay-policy=no-user-gesture-required'), c.autoplay, args.join(' '));
      }
    } finally {
      await shell.stop();
    }
  });
}
