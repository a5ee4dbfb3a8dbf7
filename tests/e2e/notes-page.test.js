// The notes page inside the real shell: served from the executable, it signs in with the token
// the shell seeds, talks to the server's notes API and draws the notes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { startNotesServer } from '../server/notes-server.js';
import { launchShell, shellUnavailable, waitFor, makeTempDir } from './shell-harness.js';

const skip = shellUnavailable() ?? false;
let server;

before(async () => {
  if (skip) return;
  server = await startNotesServer();
  server.seedNotes('reader', [
    { title: 'Первая', body: '# Первая\n\n- [ ] купить хлеб', tags: ['дом'] },
    { title: 'Вторая', body: 'Просто текст', tags: ['работа'] },
  ]);
});
after(async () => {
  await server?.close();
});

test('with the seeded token the page loads and draws the server notes', { skip }, async () => {
  const dataDir = makeTempDir();
  writeFileSync(path.join(dataDir, 'token.txt'), server.issueToken('reader'));
  const shell = await launchShell({ server: server.url, dataDir });
  try {
    await shell.waitForLog(`embedded ui served for ${server.url}/tavrin/`);
    const titles = await waitFor(
      () =>
        shell
          .evaluate(`[...document.querySelectorAll('[data-note-id]')].map((row) => row.textContent)`)
          .then((rows) => rows.length === 2 && rows),
      { what: 'the drawn note list' },
    );
    assert.ok(titles.some((text) => text.includes('Первая')));
    assert.equal(await shell.evaluate(`document.getElementById('loginGate').classList.contains('hidden')`), true);
    const apiCalls = server.requests.filter((r) => r.path === '/ext/secretary/api');
    assert.ok(apiCalls.length > 0);
    assert.ok(apiCalls.every((r) => typeof r.headers['x-user-token'] === 'string'));

    // Opening a note draws its Markdown in the detail pane.
    await shell.evaluate(`[...document.querySelectorAll('[data-note-id]')]
      .find((row) => row.textContent.includes('Первая')).click()`);
    const detail = await waitFor(
      () => shell.evaluate(`document.querySelector('#detail .markdown')?.innerHTML ?? ''`).then((h) => h.includes('<h1') && h),
      { what: 'the rendered note' },
    );
    assert.match(detail, /data-task-index="0"/);
  } finally {
    await shell.stop();
  }
});

test('without a token the page shows the sign-in gate', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  try {
    await waitFor(
      () => shell.evaluate(`!document.getElementById('loginGate').classList.contains('hidden')`).catch(() => false),
      { what: 'the sign-in gate' },
    );
  } finally {
    await shell.stop();
  }
});
