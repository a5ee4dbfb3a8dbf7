// The default-browser launcher in the real shell: what a launched program inherits, and that a
// browser still running keeps nothing of the program alive after it quits.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync, readdirSync, readlinkSync, existsSync, chmodSync, rmSync } from 'node:fs';
import path from 'node:path';
import { startNotesServer } from '../server/notes-server.js';
import { launchShell, shellUnavailable, waitFor, makeTempDir, processStat, descendants, sendHtml } from './shell-harness.js';

const skip = shellUnavailable() ?? false;
let server;

before(async () => {
  if (skip) return;
  server = await startNotesServer();
  server.route('GET', '/away', (req, res) => sendHtml(res, '<a id="away" href="http://foreign.invalid/page">away</a>'));
});
after(async () => {
  await server?.close();
});

// An `xdg-open` that writes its pid and then stays running as a browser does (as `sleep`), with
// whatever descriptors it was given still open.
function makeLingeringBrowser() {
  const folder = makeTempDir('velmora-xdg-');
  writeFileSync(path.join(folder, 'xdg-open'), `#!/bin/sh\necho $$ > "${folder}/pid"\nexec sleep 120\n`);
  chmodSync(path.join(folder, 'xdg-open'), 0o755);
  return folder;
}

// The open descriptors of a process and what each refers to (one closed while they are read is
// left out).
function descriptors(pid) {
  const folder = `/proc/${pid}/fd`;
  return readdirSync(folder)
    .map(Number)
    .sort((a, b) => a - b)
    .flatMap((fd) => {
      try {
        return [[fd, readlinkSync(path.join(folder, String(fd)))]];
      } catch {
        return [];
      }
    });
}

test('a launched browser gets only standard input, output and error, in a session of its own, and keeps no engine process alive', { skip }, async () => {
  const browser = makeLingeringBrowser();
  const shell = await launchShell({ server: server.url, env: { PATH: `${browser}:${process.env.PATH}` } });
  let browserPid = null;
  try {
    await shell.waitForLog(`page load finished ${server.url}/tavrin/`);
    await shell.evaluate(`location.href = '/away'`);
    await shell.waitForUrl((href) => href === `${server.url}/away`);
    await shell.evaluate(`document.getElementById('away').click()`);
    const pidFile = path.join(browser, 'pid');
    await waitFor(() => existsSync(pidFile) && readFileSync(pidFile, 'utf8').trim(), { what: 'the browser launch' });
    browserPid = Number(readFileSync(pidFile, 'utf8'));
    await waitFor(() => readFileSync(`/proc/${browserPid}/comm`, 'utf8') === 'sleep\n', { what: 'the browser to run' });
    // What it inherited stays open; files of its own (its locale, read while it starts) come and
    // go. So one look with only the standard streams open shows that it inherited nothing else.
    const standardStreams = [[0, '/dev/null'], [1, '/dev/null'], [2, '/dev/null']];
    let open = [];
    await waitFor(() => {
      open = descriptors(browserPid);
      return JSON.stringify(open) === JSON.stringify(standardStreams);
    }, { timeout: 5000 }).catch(() => {});
    assert.deepEqual(open, standardStreams);

    const shellPid = shell.process.pid;
    const launched = processStat(browserPid);
    assert.notEqual(launched.session, processStat(shellPid).session, 'a session of its own');
    assert.notEqual(launched.ppid, shellPid, 'not a child of the shell');
    // Nothing the launch made is left for the shell to wait for.
    await waitFor(() => !descendants(shellPid).some((pid) => processStat(pid)?.state === 'Z'), {
      timeout: 5000,
      what: 'no child of the shell left unreaped',
    });

    const engine = descendants(shellPid);
    assert.ok(engine.length > 0, 'the engine has helper processes');
    await shell.stop();
    await waitFor(() => engine.every((pid) => processStat(pid) === null), {
      timeout: 10000,
      what: `the engine's processes to end (left: ${engine.filter((pid) => processStat(pid) !== null)})`,
    });
    assert.notEqual(processStat(browserPid), null, 'the browser runs on');
  } finally {
    await shell.stop();
    if (browserPid && processStat(browserPid)) process.kill(browserPid, 'SIGKILL');
    rmSync(browser, { recursive: true, force: true });
  }
});
