// The notes page's sidebar inside the real shell, whose browser engine is older than the chromium
// of the page tests: the trees, a context menu and the keys work there without a script error.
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
  server.seedNotes('sidebar', Array.from({ length: 30 }, (_, i) => ({
    title: `N${i}`, body: i % 2 ? '- [ ] дело' : 'текст', folder: ['', 'a', 'a/b'][i % 3], tags: i % 2 ? ['x', 'y'] : ['x'],
  })));
});
after(async () => {
  await server?.close();
});

test('the folder tree, the tag tree, a row menu and the sidebar keys work in the shell', { skip }, async () => {
  const dataDir = makeTempDir();
  writeFileSync(path.join(dataDir, 'token.txt'), server.issueToken('sidebar'));
  const shell = await launchShell({ server: server.url, dataDir });
  const errors = [];
  try {
    const page = await shell.mainPage();
    page.Runtime.exceptionThrown(({ exceptionDetails }) => errors.push(exceptionDetails.exception?.description ?? exceptionDetails.text));
    await page.Runtime.enable();
    const count = (selector) => shell.evaluate(`document.querySelectorAll(${JSON.stringify(selector)}).length`);
    await waitFor(() => count('#list .note-item').then((n) => n === 30), { what: 'the note list' });

    await shell.evaluate(`document.getElementById('modeFolders').click()`);
    await waitFor(() => count('#folderList .tree-note').then((n) => n === 20), { what: 'the folder tree' });
    await shell.evaluate(`document.querySelector('#folderList .tree-note').click()`);
    // The selection marks its rebuilt row a moment later; the keys below start after that.
    await waitFor(() => count('#folderList .tree-note.active.kb-focus').then((n) => n === 1), { what: 'the opened note' });

    const menu = await shell.evaluate(`(() => {
      const main = document.querySelector('#folderList .folder-main[data-folder="a"]');
      const box = main.getBoundingClientRect();
      main.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left, clientY: box.top }));
      return [...document.querySelectorAll('#ctxMenu .ctx-item')].map((item) => item.textContent);
    })()`);
    assert.deepEqual(menu, ['Открыть заметки', 'Новая заметка', 'Новая подпапка', 'Свернуть', 'Удалить папку']);

    await shell.evaluate(`document.getElementById('leftPanel').dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))`);
    for (const key of ['Escape', 'Home', 'ArrowDown']) {
      await shell.evaluate(`document.body.dispatchEvent(new KeyboardEvent('keydown', { key: '${key}', bubbles: true, cancelable: true }))`);
    }
    assert.equal(await shell.evaluate(`document.querySelector('.kb-focus .folder-label').textContent`), 'Без папки');

    await shell.evaluate(`document.getElementById('modeTags').click()`);
    await waitFor(() => count('#tagList .folder-main').then((n) => n === 3), { what: 'the tag tree' });
    await shell.evaluate(`document.querySelector('#tagList .folder-main[data-tag="y"]').closest('.folder-node').querySelector('.folder-chev').click()`);
    assert.equal(await count('#tagList .tree-note'), 15);
    assert.deepEqual(errors, []);
  } finally {
    await shell.stop();
  }
});
