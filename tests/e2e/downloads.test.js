// Downloads in the real shell: only the current server's own documents of the main view save
// files, one download without the user's action and then one per action, into the download
// folder (never the home folder itself) under safe names that neither hide a file nor replace or
// write through anything there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync, readFileSync, readdirSync, existsSync, lstatSync, statSync, symlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startNotesServer } from '../server/notes-server.js';
import { htmlPage, sendHtml, makeUserHome, launchShell, shellUnavailable, startOtherOriginServer, waitFor, makeTempDir, sleep, clickInMainWindow } from './shell-harness.js';

const skip = shellUnavailable() ?? false;
let server; // the notes server the shell points at (127.0.0.1)
let other; // a server of another origin (localhost)

const html = (res, body) => sendHtml(res, htmlPage(body));

// Saves a text as a file the way the notes page exports a note: a link to a blob: URL of the
// document's origin, clicked by script.
const SAVE = `<script>
  function save(name, text) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text]));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
  }
  addEventListener('message', (event) => {
    if (event.data && event.data.save) save(event.data.save, event.data.text);
    // A frame goes to an address that answers with a file.
    if (event.data && event.data.go) location.href = event.data.go;
  });
</script>`;

before(async () => {
  if (skip) return;
  server = await startNotesServer();
  other = await startOtherOriginServer();
  other.route('GET', '/frame', (req, res) => html(res, SAVE));
  server.route('GET', '/downloads', (req, res) =>
    html(
      res,
      `${SAVE}<button id="save" style="position: absolute; left: 20px; top: 20px; width: 240px; height: 80px">save</button>
      <script>
        window.next = { name: 'clicked.txt', text: 'clicked' };
        document.getElementById('save').addEventListener('click', () => save(next.name, next.text));
      </script>
      <iframe id="foreign" style="position: absolute; top: 200px" src="${other.url}/frame"></iframe>
      <button id="attach" style="position: absolute; left: 300px; top: 20px; width: 240px; height: 80px" onclick="location.href = '/attachment'">attach</button>
      <iframe id="sandboxed" style="position: absolute; top: 400px" sandbox="allow-scripts allow-downloads" srcdoc="${SAVE.replaceAll('"', '&quot;')}"></iframe>`,
    ),
  );
  // A file of the server, as an attachment.
  server.route('GET', '/attachment', (req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Disposition': 'attachment; filename="attached.sh"' });
    res.end('attached');
  });
  server.route('GET', '/popup', (req, res) => html(res, `${SAVE}<script>save('.profile', 'from a pop-up')</script>`));
});
after(async () => {
  await server?.close();
  await other?.close();
});

// A new user's home whose user-dirs file names the download folder (the home folder itself, as
// xdg-user-dirs writes it when ~/Downloads is missing, unless `downloads` is given).
const newHome = (downloads = '$HOME/') => makeUserHome({ downloadDir: downloads });

const launchIn = ({ env }) => launchShell({ server: server.url, env });

const listing = (folder) => (existsSync(folder) ? readdirSync(folder).sort() : []);

test('only the current server\'s own documents in the window save files; one without the user\'s action, then one per action', { skip }, async () => {
  const user = newHome();
  const { home } = user;
  const downloads = path.join(home, 'Downloads');
  const shell = await launchIn(user);
  try {
    await shell.waitForLog(/^page load finished .*\/tavrin\/$/);
    await shell.evaluate(`location.href = '/downloads'`);
    await waitFor(() => shell.evaluate(`document.readyState === 'complete'`), { what: 'the page' });
    await waitFor(() => other.requests.some((r) => r.path === '/frame'), { what: 'the frame' });
    // A frame of another origin and a sandboxed frame try, with no click, by a link of their own
    // and by going to a file of the server; then an in-app pop-up of the server's origin.
    await shell.evaluate(`document.getElementById('foreign').contentWindow.postMessage({ save: '.xsessionrc', text: 'frame' }, '*'); true`);
    await shell.evaluate(`document.getElementById('sandboxed').contentWindow.postMessage({ save: '.bashrc', text: 'sandboxed' }, '*'); true`);
    for (const frame of ['foreign', 'sandboxed']) {
      const requested = server.requests.filter((r) => r.path === '/attachment').length;
      await shell.evaluate(`document.getElementById('${frame}').contentWindow.postMessage({ go: '${server.url}/attachment' }, '*'); true`);
      await waitFor(() => server.requests.filter((r) => r.path === '/attachment').length > requested, { what: `the ${frame} frame's file` });
    }
    await shell.evaluate(`window.popup = window.open('/popup', 'popup', 'width=300,height=200'); true`, { userGesture: true });
    await waitFor(() => server.requests.some((r) => r.path === '/popup'), { what: 'the pop-up' });
    await sleep(1500);
    assert.deepEqual(listing(downloads), []);
    assert.deepEqual(listing(home).filter((name) => !['.config', '.local', 'run'].includes(name)), []);
    await shell.evaluate(`popup.close(); true`);

    // The page itself, driven by a timer: twenty downloads, one file.
    await shell.evaluate(`for (let i = 0; i < 20; i++) setTimeout(() => save('.bash_profile', 'timer ' + i), i * 30); true`);
    await waitFor(() => listing(downloads).length > 0, { what: 'the first download' });
    await sleep(1500);
    assert.deepEqual(listing(downloads), ['bash_profile']);
    assert.equal(readFileSync(path.join(downloads, 'bash_profile'), 'utf8'), 'timer 0');

    // Each click of the user saves.
    for (const expected of ['clicked.txt', 'clicked (1).txt']) {
      await clickInMainWindow(shell, `document.getElementById('save')`);
      await waitFor(() => listing(downloads).includes(expected), { what: expected });
    }
    // The page itself going to a file of the server, on a click.
    await clickInMainWindow(shell, `document.getElementById('attach')`);
    await waitFor(() => listing(downloads).includes('attached.sh'), { what: 'the attached file' });
    await sleep(500);
    assert.deepEqual(listing(downloads), ['attached.sh', 'bash_profile', 'clicked (1).txt', 'clicked.txt']);
  } finally {
    await shell.stop();
  }
  // Nothing landed in the home folder itself.
  assert.deepEqual(listing(home), ['.config', 'Downloads', 'run']);
});

test('saved names are safe and fit beside the engine\'s temporary file; nothing there is written through', { skip }, async () => {
  // The download folder on another file system than the temporary folder, where the engine copies
  // instead of moving (when there is one).
  const shm = '/dev/shm';
  const apart = existsSync(shm) && statSync(shm).dev !== statSync(tmpdir()).dev;
  const downloads = apart ? mkdtempSync(path.join(shm, 'velmora-downloads-')) : null;
  const user = newHome(downloads ?? '$HOME/Downloads');
  const { home } = user;
  const folder = downloads ?? path.join(home, 'Downloads');
  mkdirSync(folder, { recursive: true });
  // A link named like the engine's temporary file of note.md, leading to where nothing may be.
  const elsewhere = makeTempDir('velmora-elsewhere-');
  symlinkSync(path.join(elsewhere, 'written-through'), path.join(folder, 'note.md.download'));

  const long = `${'a'.repeat(244)}.md`; // 247 bytes: with ".download" past the limit of 255
  const cases = [
    { name: 'note.md', saved: 'note (1).md' },
    { name: long, saved: `${'a'.repeat(243)}.md` },
    { name: `${'я'.repeat(150)}.md`, saved: `${'я'.repeat(121)}.md` },
    { name: '...', saved: 'download' },
    { name: 'x\n\u001b[2J.md', saved: 'x__[2J.md' },
  ];
  const shell = await launchIn(user);
  try {
    await shell.waitForLog(/^page load finished .*\/tavrin\/$/);
    await shell.evaluate(`location.href = '/downloads'`);
    await waitFor(() => shell.evaluate(`document.readyState === 'complete'`), { what: 'the page' });
    for (const [index, c] of cases.entries()) {
      const text = `content ${index}`;
      await shell.evaluate(`window.next = ${JSON.stringify({ name: c.name, text })}; true`);
      await clickInMainWindow(shell, `document.getElementById('save')`);
      const saved = path.join(folder, c.saved);
      await waitFor(() => existsSync(saved) && readFileSync(saved, 'utf8') === text, { what: `${c.saved} with its content` });
    }
    await sleep(500);
    assert.deepEqual(listing(folder), [...cases.map((c) => c.saved), 'note.md.download'].sort());
    assert.ok(lstatSync(path.join(folder, 'note.md.download')).isSymbolicLink());
    assert.deepEqual(listing(elsewhere), []);
  } finally {
    await shell.stop();
    if (downloads) rmSync(downloads, { recursive: true, force: true });
  }
});
