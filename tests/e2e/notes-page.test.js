// The notes page inside the real shell: served from the executable, it signs in with the token
// the shell seeds, talks to the server's notes API and draws the notes; its view dialog switches
// the server through the shell's bridge, and it never asks for a service worker.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync, existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { startNotesServer } from '../server/notes-server.js';
import { launchShell, shellUnavailable, waitFor, makeTempDir, makeUserHome, sleep, clickInMainWindow } from './shell-harness.js';

const skip = shellUnavailable() ?? false;
let server;
let other; // the server the view dialog switches to

before(async () => {
  if (skip) return;
  server = await startNotesServer();
  server.seedNotes('reader', [
    { title: 'Первая', body: '# Первая\n\n- [ ] купить хлеб', tags: ['дом'] },
    { title: 'Вторая', body: 'Просто текст', tags: ['работа'] },
  ]);
  other = await startNotesServer();
  const runs = [(i) => `## Раздел ${i}`, (i) => `Абзац ${i} с *выделением*.\nВторая строка.`, () => '---',
    (i) => `- [ ] дело ${i} @due(2030-01-02)`, (i) => `> цитата ${i}`, () => '```\nкод\n```', (i) => `- пункт ${i}`];
  server.seedNotes('writer', [{
    title: 'Длинная',
    body: Array.from({ length: 400 }, (_, i) => runs[(i * 5 + (i >> 2)) % runs.length](i)).join('\n\n'),
  }]);
});
after(async () => {
  await server?.close();
  await other?.close();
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

// The raw bytes of the profile's local storage files as Latin-1 text, where the keys stand as
// written.
function localStorageOnDisk(dataDir) {
  const folder = path.join(dataDir, 'webview', 'Local Storage', 'leveldb');
  if (!existsSync(folder)) return '';
  return readdirSync(folder).filter((name) => name.endsWith('.log') || name.endsWith('.ldb'))
    .map((name) => readFileSync(path.join(folder, name)).toString('latin1')).join('');
}

test('a start from the cached notes draws every cached row in order, and a row clicked at once opens', { skip }, async () => {
  const subject = 'long-reader';
  server.seedNotes(subject, Array.from({ length: 200 }, (_, i) => ({
    title: `Заметка ${i}`,
    body: `Текст ${i}`,
    updated_at: new Date(Date.parse('2024-01-01T00:00:00Z') + i * 60000).toISOString(),
  })));
  const dataDir = makeTempDir();
  writeFileSync(path.join(dataDir, 'token.txt'), server.issueToken(subject));
  const rowIds = `[...document.querySelectorAll('#list .note-item')].map((row) => row.dataset.noteId)`;
  const cachedIds = `(() => {
    const key = Object.keys(localStorage).find((k) => k.startsWith('tavrin.notes.cache.v1:'));
    return key ? JSON.parse(localStorage.getItem(key)).notes.map((note) => String(note.id)) : [];
  })()`;
  let cached;
  const first = await launchShell({ server: server.url, dataDir });
  try {
    cached = await waitFor(() => first.evaluate(cachedIds).then((ids) => ids.length === 200 && ids), { what: 'the cached list' });
    // The engine writes local storage to disk some seconds after the page, or as the program
    // quits; the second start is to find the cache whichever comes first, so the first waits for
    // the write to be on disk.
    await waitFor(() => Promise.resolve(localStorageOnDisk(dataDir).includes('tavrin.notes.cache.v1:')),
      { what: 'the cache on disk', timeout: 60000 });
  } finally {
    await first.stop();
  }

  // The refresh's list request is held: the rows come from the cache alone.
  const held = server.fail({ action: 'list', hang: true });
  const second = await launchShell({ server: server.url, dataDir });
  try {
    await waitFor(() => second.evaluate(`document.querySelectorAll('#list .note-item').length > 0`), { what: 'the first rows' });
    await second.evaluate(`document.querySelector('#list .note-item:nth-child(3)').click()`);
    await waitFor(() => second.evaluate(rowIds).then((ids) => ids.length === 200), { what: 'every cached row' });
    assert.deepEqual(await second.evaluate(rowIds), cached);
    await waitFor(
      () => second.evaluate(`document.querySelector('#list .note-item.active')?.dataset.noteId ?? null`).then((id) => id === cached[2]),
      { what: 'the clicked note opened' },
    );
    assert.deepEqual(await second.evaluate(rowIds), cached);
  } finally {
    held.release();
    await second.stop();
  }
});

test('the editor draws a long note\'s preview in chunks that place every part as one drawing does', { skip }, async () => {
  const dataDir = makeTempDir();
  writeFileSync(path.join(dataDir, 'token.txt'), server.issueToken('writer'));
  const shell = await launchShell({ server: server.url, dataDir });
  try {
    await waitFor(() => shell.evaluate(`document.querySelectorAll('#list .note-item').length === 1`), { what: 'the note list' });
    await shell.evaluate(`document.querySelector('#list .note-item').click()`);
    await waitFor(() => shell.evaluate(`Boolean(document.querySelector('#detail .note-body'))`), { what: 'the opened note' });
    await shell.evaluate(`[...document.querySelectorAll('#detail .actions button')].find((b) => b.textContent.includes('Редактировать')).click()`);
    // The detail pane draws the whole body at once; its boxes are live, the preview's are not.
    // Once every chunk has been laid out, the blocks lie where they lie in that drawing, also the
    // ones in chunks out of view, and the scrolled height is the same.
    const compare = `(() => {
      const preview = document.getElementById('preview');
      const chunks = [...preview.children];
      const reference = document.createElement('div');
      reference.className = preview.className;
      reference.style.cssText = 'position: absolute; left: 0; top: 0; visibility: hidden; box-sizing: border-box; width: ' + preview.offsetWidth + 'px; height: ' + preview.offsetHeight + 'px';
      reference.innerHTML = document.querySelector('#detail .note-body').innerHTML;
      const drawnHtml = document.createElement('div');
      drawnHtml.innerHTML = chunks.map((chunk) => chunk.innerHTML).join('');
      for (const box of [...reference.querySelectorAll('input'), ...drawnHtml.querySelectorAll('input')]) {
        box.disabled = false;
        box.disabled = true;
      }
      preview.parentNode.append(reference);
      const tops = (scroller, blocks) => blocks.map((block) => Math.round(block.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop));
      const result = {
        chunks: chunks.length,
        laidOut: chunks.every((chunk) => chunk.classList.contains('preview-chunk') && chunk.classList.contains('laid-out')),
        sameHtml: drawnHtml.innerHTML === reference.innerHTML,
        drawn: [preview.scrollHeight, ...tops(preview, chunks.flatMap((chunk) => [...chunk.children]))],
        whole: [reference.scrollHeight, ...tops(reference, [...reference.children])],
      };
      reference.remove();
      return result;
    })()`;
    const result = await waitFor(() => shell.evaluate(compare).then((r) => r.laidOut && r), { what: 'the laid-out chunks' });
    assert.ok(result.chunks > 3, `${result.chunks} chunks`);
    assert.ok(result.sameHtml);
    assert.deepEqual(result.drawn, result.whole);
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

test('a save refused for the expired session keeps the editor\'s text through the password sign-in and its reload', { skip }, async () => {
  const account = { username: 'returning', password: 'снова здесь', userId: 'returning' };
  server.addAccount(account);
  const [note] = server.seedNotes(account.userId, [{ title: 'Отчёт', body: 'Черновик отчёта' }]);
  const dataDir = makeTempDir();
  writeFileSync(path.join(dataDir, 'token.txt'), server.issueToken(account.userId));
  const shell = await launchShell({ server: server.url, dataDir });
  const editorBody = `(document.getElementById('modal').classList.contains('hidden') ? null : document.getElementById('editBody').value)`;
  try {
    await waitFor(() => shell.evaluate(`document.querySelectorAll('#list .note-item').length === 1`), { what: 'the note list' });
    const click = (selector) => clickInMainWindow(shell, `document.querySelector(${JSON.stringify(selector)})`);
    await click('#list .note-item');
    await waitFor(() => shell.evaluate(`Boolean(document.querySelector('#detail .actions .btn.primary'))`), { what: 'the opened note' });
    await click('#detail .actions .btn.primary');
    await waitFor(() => shell.evaluate(`document.activeElement?.id === 'editTitle'`), { what: 'the editor' });
    await click('#editBody');
    await shell.press('End');
    await shell.type(' и выводы');
    await waitFor(() => shell.evaluate(editorBody).then((text) => text === 'Черновик отчёта и выводы'), { what: 'the typed text' });

    server.fail({ action: 'save', times: 1, status: 401 });
    await click('#modalSave');
    await waitFor(() => shell.evaluate(`!document.getElementById('loginGate').classList.contains('hidden')`), { what: 'the sign-in gate' });
    // The gate lies above the editor, so the sign-in is in reach.
    assert.equal(await shell.evaluate(`(() => {
      const box = document.querySelector('#modal .modal-card').getBoundingClientRect();
      return Boolean(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.closest('#loginGate'));
    })()`), true);
    await click('#loginGate summary');
    await click('#loginUser');
    await shell.type(account.username);
    await click('#loginPass');
    await shell.type(account.password);
    await shell.press('Enter');

    // The sign-in reloads the page, which opens the editor again with the text.
    await waitFor(() => shell.evaluate(`document.getElementById('toast').textContent === 'Восстановлены несохранённые правки заметки'`),
      { what: 'the editor brought back' });
    assert.equal(await shell.evaluate(editorBody), 'Черновик отчёта и выводы');
    await waitFor(() => shell.evaluate(`document.activeElement?.id === 'editTitle'`), { what: 'the editor\'s focus' });
    await click('#modalSave');
    await waitFor(() => server.notesOf(account.userId)[0].body === 'Черновик отчёта и выводы', { what: 'the saved text' });
    const saves = server.notesRequests('save').filter((r) => r.body.id === note.id);
    assert.deepEqual(saves.map((r) => r.body.expected_revision), [1, 1]);
    await waitFor(() => shell.evaluate(`document.getElementById('modal').classList.contains('hidden')`), { what: 'the editor to close' });
  } finally {
    await shell.stop();
  }
});

test('"Скачать .md" saves the note in the download folder under a free name, byte for byte', { skip }, async () => {
  const cases = [
    { name: 'no XDG folders configured', downloadDir: undefined, folder: 'Downloads' },
    { name: 'the XDG download folder', downloadDir: '$HOME/Загрузки', folder: 'Загрузки' },
  ];
  for (const c of cases) {
    const { home, env } = makeUserHome({ downloadDir: c.downloadDir });
    const dataDir = makeTempDir();
    writeFileSync(path.join(dataDir, 'token.txt'), server.issueToken('reader'));
    const shell = await launchShell({ server: server.url, dataDir, env });
    try {
      await waitFor(() => shell.evaluate(`document.querySelectorAll('[data-note-id]').length === 2`), { what: 'the notes' });
      const id = await shell.evaluate(`(() => {
        const row = [...document.querySelectorAll('[data-note-id]')].find((r) => r.textContent.includes('Первая'));
        row.click();
        return row.dataset.noteId;
      })()`);
      await waitFor(() => shell.evaluate(`document.getElementById('detail').textContent.includes(${JSON.stringify(id)})`), {
        what: 'the note in the detail pane',
      });
      // What the page hands the engine, to compare with what lands on the disk.
      await shell.evaluate(`(() => {
        window.exported = [];
        const create = URL.createObjectURL;
        URL.createObjectURL = (blob) => { blob.text().then((t) => exported.push(t)); return create(blob); };
      })()`);
      // The user's clicks: each one saves, where a page's own repeated downloads would not.
      const download = () => clickInMainWindow(shell, `[...document.querySelectorAll('#detail button')].find((b) => b.textContent === 'Скачать .md')`);
      const folder = path.join(home, c.folder);
      const saved = (name) => path.join(folder, name);
      await download();
      await waitFor(() => existsSync(saved(`${id}.md`)), { what: `${id}.md in ${folder}` });
      await download();
      await waitFor(() => existsSync(saved(`${id} (1).md`)), { what: `${id} (1).md` });
      const exported = await shell.evaluate('exported');
      assert.equal(exported.length, 2);
      await waitFor(() => readFileSync(saved(`${id} (1).md`), 'utf8') === exported[1], { what: 'the whole second file' });
      assert.ok(readFileSync(saved(`${id}.md`)).equals(Buffer.from(exported[0], 'utf8')), c.name);
      assert.ok(readFileSync(saved(`${id} (1).md`)).equals(Buffer.from(exported[1], 'utf8')), c.name);
      assert.match(exported[0], /^---\nid: /);
      assert.deepEqual(readdirSync(folder).sort(), [`${id} (1).md`, `${id}.md`], c.name);
    } finally {
      await shell.stop();
    }
  }
});

test('the page\'s icons (emoji) draw in colour', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  try {
    await shell.waitForLog(`embedded ui served for ${server.url}/tavrin/`);
    await waitFor(() => shell.evaluate('document.readyState === "complete"'), { what: 'the page' });
    // The folder, tag and note icons are emoji; without a colour emoji font they are empty boxes.
    const coloured = await shell.evaluate(`(() => {
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 64;
      const context = canvas.getContext('2d');
      context.font = '48px sans-serif';
      context.fillStyle = '#000';
      context.fillText('\u{1F4C1}', 4, 52);
      const pixels = context.getImageData(0, 0, 64, 64).data;
      let count = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        const [r, g, b, a] = pixels.slice(i, i + 4);
        if (a > 0 && Math.max(r, g, b) - Math.min(r, g, b) > 60) count += 1;
      }
      return count;
    })()`);
    assert.ok(coloured > 100, `${coloured} coloured pixels`);
  } finally {
    await shell.stop();
  }
});

test('the view dialog switches the server through the bridge; no service worker is asked for', { skip }, async () => {
  const dataDir = makeTempDir();
  writeFileSync(path.join(dataDir, 'token.txt'), server.issueToken('reader'));
  const shell = await launchShell({ server: server.url, dataDir });
  const address = `${other.url}/tavrin/`;
  try {
    await shell.waitForLog(`embedded ui served for ${server.url}/tavrin/`);
    await waitFor(() => shell.evaluate(`document.querySelectorAll('[data-note-id]').length === 2`), { what: 'the notes' });
    // The engine refuses a registration in the shell's served page anyway, so the next page's
    // calls are counted, not only the requests.
    const devtools = await shell.mainPage();
    await devtools.Page.enable();
    await devtools.Page.addScriptToEvaluateOnNewDocument({
      source: `window.registerCalls = 0;
        if (navigator.serviceWorker) {
          const register = navigator.serviceWorker.register.bind(navigator.serviceWorker);
          navigator.serviceWorker.register = (...args) => { window.registerCalls += 1; return register(...args); };
        }`,
    });
    await shell.evaluate(`(() => {
      document.getElementById('viewSettings').click();
      document.getElementById('serverUrl').value = ${JSON.stringify(other.url.replace('http://', 'HTTP://'))};
      document.getElementById('serverApply').click();
    })()`);

    await shell.waitForLog(`navigate ${address}`);
    const lines = shell.logLines();
    assert.equal(lines[lines.indexOf(`server changed: ${address}`) + 1], `navigate ${address}`,
      'the shell takes the page address unchanged');
    assert.equal(readFileSync(path.join(dataDir, 'server.url'), 'utf8'), address);
    await shell.waitForLog(`embedded ui served for ${address}`);
    await shell.waitForUrl((href) => href === address);
    assert.equal(await shell.evaluate('location.origin'), other.url);
    // The executable's page, not the server's own page at that address.
    await waitFor(() => shell.evaluate(`document.getElementById('viewModal') !== null`), { what: 'the notes page' });
    assert.equal(await shell.evaluate(`document.body.dataset.standIn === undefined`), true);
    assert.equal(other.requests.some((r) => r.path === '/tavrin/'), false);

    // The new origin has no stored address of its own: the dialog shows the default one.
    await waitFor(() => shell.evaluate(`!document.getElementById('bootSplash')`), { what: 'the end of the boot' });
    await shell.evaluate(`document.getElementById('loginServerLink').click()`);
    assert.match(await shell.evaluate(`document.getElementById('serverUrl').value`), /^https:\/\/[^/]+\/tavrin\/$/);

    await sleep(1000);
    assert.equal(await shell.evaluate('window.registerCalls'), 0);
    assert.deepEqual([...server.serviceWorkerRequests(), ...other.serviceWorkerRequests()], []);
  } finally {
    await shell.stop();
  }
});
