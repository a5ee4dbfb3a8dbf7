// The notes page's sidebar inside the real shell, whose browser engine is older than the chromium
// of the page tests: the trees, a context menu and the keys work there without a script error, a
// menu action asks through the engine's own dialog, and ordinary use prints nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { startNotesServer } from '../server/notes-server.js';
import { launchShell, shellUnavailable, waitFor, makeTempDir, sleep, answerPageDialog } from './shell-harness.js';

const skip = shellUnavailable() ?? false;
let server;

// Thirty notes in nested folders, with tags and open tasks.
const sidebarNotes = () => Array.from({ length: 30 }, (_, i) => ({
  title: `N${i}`, body: i % 2 ? '- [ ] дело' : 'текст', folder: ['', 'a', 'a/b'][i % 3], tags: i % 2 ? ['x', 'y'] : ['x'],
}));

before(async () => {
  if (skip) return;
  server = await startNotesServer({ accounts: [{ username: 'quiet', password: 'тихо' }] });
  server.seedNotes('sidebar', sidebarNotes());
  server.seedNotes('quiet', sidebarNotes());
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

test('a start, a sign-in, the sidebar modes and an opened note print nothing and raise no page error', { skip }, async () => {
  const shell = await launchShell({ server: server.url });
  const reports = [];
  try {
    const page = await shell.mainPage();
    page.Runtime.exceptionThrown(({ exceptionDetails }) => reports.push(`exception: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`));
    page.Runtime.consoleAPICalled(({ type, args }) => reports.push(`console.${type}: ${args.map((a) => a.value ?? a.description).join(' ')}`));
    // The stand-in server has no icon: the engine's request for it fails, which is no page error.
    page.Log.entryAdded(({ entry }) => entry.source !== 'network' && reports.push(`log ${entry.level}: ${entry.text}`));
    await page.Log.enable();
    await page.Page.enable();
    // An error listener of the page, as the page's own error handling would add it, after the
    // page's script: in the document that the sign-in loads.
    await page.Page.addScriptToEvaluateOnNewDocument({ source: `
      window.pageErrors = [];
      document.addEventListener('DOMContentLoaded', () => {
        window.addEventListener('error', (event) => window.pageErrors.push(event.message));
      });
    ` });
    const count = (selector) => shell.evaluate(`document.querySelectorAll(${JSON.stringify(selector)}).length`);
    await waitFor(() => shell.evaluate(`!document.getElementById('loginGate').classList.contains('hidden')`), { what: 'the sign-in gate' });

    await shell.click('#loginGate summary');
    await shell.click('#loginUser');
    await shell.type('quiet');
    await shell.click('#loginPass');
    await shell.type('тихо');
    await shell.press('Enter');
    await waitFor(() => count('#list .note-item').then((n) => n === 30), { what: 'the notes after the sign-in' });
    for (const [mode, rows] of [['#modeFolders', '#folderList .tree-note'], ['#modeTags', '#tagList .folder-main'],
      ['#modeNotes', '#list .note-item'], ['#modeFolders', '#folderList .tree-note'], ['#modeNotes', '#list .note-item']]) {
      await shell.click(mode);
      await waitFor(() => count(rows).then((n) => n > 0), { what: `the rows of ${mode}` });
      await sleep(300);
    }
    await shell.click('#list .note-item:nth-child(3)');
    await waitFor(() => count('#detail .note-body'), { what: 'the opened note' });
    await sleep(500);

    assert.deepEqual(await shell.evaluate('window.pageErrors'), []);
    assert.deepEqual(reports, []);
    assert.deepEqual(shell.output().split('\n').filter((line) => line.startsWith('js:')), []);
  } finally {
    await shell.stop();
  }
});

test('a row menu opened with the keys moves a note through the engine\'s prompt; "+ Папка" and a folder\'s deletion ask too', { skip }, async () => {
  const [moved] = server.seedNotes('mover', [{ title: 'Переезд', body: 'текст остаётся', folder: 'a' }, { title: 'Другая', body: 'x' }]);
  const dataDir = makeTempDir();
  writeFileSync(path.join(dataDir, 'token.txt'), server.issueToken('mover'));
  const shell = await launchShell({ server: server.url, dataDir });
  const focused = () => shell.evaluate('document.activeElement.textContent');
  const toast = (text) => waitFor(() => shell.evaluate(`document.getElementById('toast').textContent`).then((t) => t === text), { what: text });
  try {
    await waitFor(() => shell.evaluate(`document.querySelectorAll('#list .note-item').length === 2`), { what: 'the note list' });
    await shell.evaluate(`document.querySelector('#list .note-item[data-note-id="${moved.id}"] .item-menu').focus()`);
    await shell.press('Enter');
    assert.equal(await focused(), 'Открыть');
    for (let i = 0; i < 6; i++) await shell.press('ArrowDown');
    assert.equal(await focused(), 'Переместить в папку…');
    // The key's events end only when the dialog it opens has been answered.
    const moving = shell.press('Enter');
    assert.match(await answerPageDialog('архив/2024'), /^Javascript Prompt - /);
    await moving;
    await toast('Заметка перемещена');
    const stored = server.notesOf('mover').find((note) => note.id === moved.id);
    assert.deepEqual([stored.folder, stored.body], ['архив/2024', 'текст остаётся']);

    await shell.click('#modeFolders');
    await waitFor(() => shell.evaluate(`Boolean(document.querySelector('#folderList [data-folder="архив"]'))`), { what: 'the moved folder' });
    const creating = shell.click('#newFolder');
    await answerPageDialog('проекты');
    await creating;
    await toast('Папка создана');
    await waitFor(() => shell.evaluate(`Boolean(document.querySelector('#folderList [data-folder="проекты"]'))`), { what: 'the new folder' });

    await shell.evaluate(`document.querySelector('#folderList [data-folder="проекты"]').parentElement.querySelector('.item-menu').focus()`);
    await shell.press(' ');
    await shell.press('End');
    assert.equal(await focused(), 'Удалить папку');
    const deleting = shell.press('Enter');
    assert.match(await answerPageDialog(), /^Javascript Confirm - /);
    await deleting;
    await toast('Папка удалена');
    assert.deepEqual(server.notesRequests('folder_delete').map((r) => r.body.folder), ['проекты']);
  } finally {
    await shell.stop();
  }
});
