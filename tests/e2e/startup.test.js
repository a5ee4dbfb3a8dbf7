// Start-up of the real shell: log order, the main window, the single-instance guard and the
// fatal failures shown in message boxes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync, mkdirSync, chmodSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { startNotesServer } from '../server/notes-server.js';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import {
  launchShell,
  shellUnavailable,
  readAndDismissMessageBox,
  waitFor,
  makeTempDir,
  makeUserHome,
} from './shell-harness.js';

const run = promisify(execFile);

const skip = shellUnavailable() ?? false;
let server;

before(async () => {
  if (!skip) server = await startNotesServer();
});
after(async () => {
  await server?.close();
});

test('a normal start logs app, server and window in order and shows the titled window', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(/^page load finished /);
    const lines = shell.logLines();
    assert.deepEqual(lines.slice(0, 3), ['app: Tavrin', `server: ${server.url}/tavrin/`, 'window created']);
    assert.match(shell.log(), /^\[ {5}\d ms\] app: Tavrin\n/);
    const windows = await shell.waitForWindow('Tavrin — заметки', 'the main window');
    assert.equal(windows.length, 1);
  } finally {
    await shell.stop();
  }
});

test('a second start for the same data folder shows the information box and exits 0', { skip }, async () => {
  const first = await launchShell({ server: server.url, debug: false });
  try {
    await first.waitForLog('window created');
    const second = await launchShell({ server: server.url, dataDir: first.dataDir, debug: false });
    const [box] = await second.waitForWindow('Tavrin', 'the message box of the second start');
    const text = await readAndDismissMessageBox(box);
    assert.match(text, /Tavrin уже запущено\.\s+Закройте другое окно приложения и попробуйте снова\./);
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    assert.equal(first.exitStatus, null, 'the first instance keeps running');
    // The refused start wrote its first two lines into the shared log, and nothing more.
    const lines = first.logLines();
    assert.equal(lines.filter((line) => line === 'app: Tavrin').length, 2);
    assert.equal(lines.filter((line) => line === 'window created').length, 1);
    await second.stop();
  } finally {
    await first.stop();
  }
});

test('a data folder that cannot be created shows the error box and exits 0', { skip }, async () => {
  const base = makeTempDir();
  const blocker = path.join(base, 'a-file');
  writeFileSync(blocker, 'not a folder');
  const dataDir = path.join(blocker, 'data');
  const shell = await launchShell({ server: server.url, dataDir, debug: false });
  try {
    const [box] = await shell.waitForWindow('Tavrin', 'the error box');
    const text = await readAndDismissMessageBox(box);
    assert.match(text, new RegExp(`Не удалось создать папку данных ${dataDir}: Not a directory \\(os error 20\\)`));
    assert.deepEqual(await shell.exited, { code: 0, signal: null });
  } finally {
    await shell.stop();
  }
});

test('a message box shows its text as plain text, markup in a path included', { skip }, async () => {
  // The same failure twice, under paths of the same length: one holds markup, one does not. Shown
  // as plain text, both boxes have the same size; rendered as markup, the heading would grow one.
  const base = makeTempDir();
  const blocker = path.join(base, 'a-file');
  writeFileSync(blocker, 'not a folder');
  const sizes = [];
  for (const folder of ['<h1>big</h1>', '[h1]big[/h1]']) {
    const dataDir = path.join(blocker, folder, 'data');
    const shell = await launchShell({ server: server.url, dataDir, debug: false });
    try {
      const [box] = await shell.waitForWindow('Tavrin', 'the error box');
      const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', box]);
      const geometry = Object.fromEntries(stdout.trim().split('\n').map((line) => line.split('=')));
      sizes.push({ width: Number(geometry.WIDTH), height: Number(geometry.HEIGHT) });
      const text = await readAndDismissMessageBox(box);
      assert.ok(text.includes(`Не удалось создать папку данных ${dataDir}: `), text);
      assert.deepEqual(await shell.exited, { code: 0, signal: null });
    } finally {
      await shell.stop();
    }
  }
  assert.ok(Math.abs(sizes[0].height - sizes[1].height) <= 4, JSON.stringify(sizes));
  assert.ok(Math.abs(sizes[0].width - sizes[1].width) <= 24, JSON.stringify(sizes));
});

test('a normal start prints nothing; with logging rules set the engine speaks', { skip }, async () => {
  // A desktop session has a runtime folder; without one Qt rightly warns.
  const runtimeDir = makeTempDir('velmora-runtime-');
  chmodSync(runtimeDir, 0o700);
  const quiet = await launchShell({ server: server.url, debug: false, env: { XDG_RUNTIME_DIR: runtimeDir, QT_LOGGING_RULES: null } });
  try {
    await quiet.waitForLog(/^page load finished .*\/tavrin\/$/);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(quiet.output(), '');
  } finally {
    await quiet.stop();
  }
  const verbose = await launchShell({
    server: server.url,
    debug: false,
    env: { XDG_RUNTIME_DIR: runtimeDir, QT_LOGGING_RULES: 'qt.webenginecontext.debug=true' },
  });
  try {
    await verbose.waitForLog(/^page load finished .*\/tavrin\/$/);
    await waitFor(() => verbose.output().includes('qt.webenginecontext'), { what: 'the engine context dump' });
  } finally {
    await verbose.stop();
  }
});

// Every file and folder under `root`, relative to it.
function listTree(root) {
  const entries = [];
  const walk = (folder) => {
    for (const entry of readdirSync(path.join(root, folder), { withFileTypes: true })) {
      const relative = path.join(folder, entry.name);
      entries.push(relative);
      if (entry.isDirectory()) walk(relative);
    }
  };
  walk('');
  return entries;
}

// The data folders a start in a new user's home is tried with: the default one under HOME, and
// one given by APP_DESKTOP_DATA_DIR outside the home.
const freshHomeCases = [
  { name: 'default data folder under HOME', dataDir: (home) => path.join(home, '.local/share/Tavrin'), fromEnv: false },
  { name: 'data folder given', dataDir: () => makeTempDir(), fromEnv: true },
];

// Starts the shell in a new user's home (a runtime folder of its own, no other XDG folder set)
// with the case's data folder. `outside` tells whether an entry of the home, relative to it, is
// neither in the runtime or data folder nor one of the folders that hold them.
async function launchInFreshHome(c) {
  const { home, runtimeDir, env } = makeUserHome();
  const dataDir = c.dataDir(home);
  if (!c.fromEnv) env.APP_DESKTOP_DATA_DIR = null;
  const outside = (entry) => {
    const full = path.join(home, entry);
    const inside = (folder) => full === folder || full.startsWith(folder + path.sep) || folder.startsWith(full + path.sep);
    return !inside(runtimeDir) && !inside(dataDir);
  };
  const shell = await launchShell({ server: server.url, dataDir, env });
  return { home, shell, outside };
}

test('nothing is written outside the data folder', { skip }, async () => {
  for (const c of freshHomeCases) {
    const { home, shell, outside } = await launchInFreshHome(c);
    try {
      // A first start in an empty home may take a while on a busy machine.
      await shell.waitForLog(/^page load finished .*\/tavrin\/$/, 45000);
      // Storage, cookies and the cache in use.
      await shell.evaluate(`localStorage.setItem('k', 'v'); fetch('/tavrin/notes').then((r) => r.text())`);
    } finally {
      await shell.stop();
    }
    assert.deepEqual(listTree(home).filter(outside), [], c.name);
  }
});

test('quitting removes nothing another program wrote outside the data folder', { skip }, async () => {
  // Files of other programs, written while the shell runs in a new user's home: under the user's
  // cache and data folders, and beside the engine's own files at its default place.
  const othersFiles = [
    '.cache/thumbnails/normal/a.png',
    '.local/share/keyrings/login.keyring',
    '.local/share/Trash/files/report.txt',
    '.local/share/velmora-desktop/notes.txt',
    '.local/share/velmora-desktop/QtWebEngine/main-view/other.txt',
  ];
  for (const c of freshHomeCases) {
    const { home, shell, outside } = await launchInFreshHome(c);
    try {
      await shell.waitForLog(/^page load finished .*\/tavrin\/$/, 45000);
      for (const file of othersFiles) {
        mkdirSync(path.dirname(path.join(home, file)), { recursive: true });
        writeFileSync(path.join(home, file), `written by another program: ${file}`);
      }
      await shell.evaluate(`localStorage.setItem('k', 'v'); true`);
    } finally {
      await shell.stop();
    }
    for (const file of othersFiles) {
      assert.equal(readFileSync(path.join(home, file), 'utf8'), `written by another program: ${file}`, `${c.name}: ${file}`);
    }
    // Outside the data folder only the other programs' files and the folders holding them.
    const othersEntries = new Set(othersFiles.flatMap((file) => file.split('/').map((_, i, parts) => parts.slice(0, i + 1).join('/'))));
    assert.deepEqual(listTree(home).filter(outside).sort(), [...othersEntries].filter(outside).sort(), c.name);
  }
});

test('a profile folder that cannot be used shows the web view error box and exits 0', { skip }, async () => {
  const dataDir = makeTempDir();
  writeFileSync(path.join(dataDir, 'webview'), 'not a folder');
  const shell = await launchShell({ server: server.url, dataDir, debug: false });
  try {
    const [box] = await shell.waitForWindow('Tavrin', 'the error box');
    const text = await readAndDismissMessageBox(box);
    assert.match(text, new RegExp(`^Tavrin\\s+Не удалось создать WebView: .*${path.join(dataDir, 'webview')}.*Not a directory \\(os error 20\\)`));
    assert.deepEqual(await shell.exited, { code: 0, signal: null });
    // The window had been created; nothing of the view was.
    const lines = shell.logLines();
    assert.equal(lines[2], 'window created');
    assert.ok(!lines.some((line) => line.startsWith('page load')), lines.join('\n'));
  } finally {
    await shell.stop();
  }
});
