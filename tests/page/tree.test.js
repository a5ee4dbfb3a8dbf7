// The sidebar's modes, the folder tree and the tag tree, drawn by the assembled page from the
// notes of the stand-in server.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  usePageSuite, probeGet, probeSet, probeCall, readStorage, eventually, answerDialog,
} from './harness.js';

// The rows of a tree, one text each: the left inner space, the chevron's mark, icon, label, count
// and open tasks of a folder or tag row; icon, title and open tasks of a note row; "*" marks the
// active row.
const treeRows = (page, id) => page.$$eval(`#${id} > *`, (rows) => rows.map((row) => {
  const indent = row.style.paddingLeft || '0';
  const active = row.classList.contains('active') ? ' *' : '';
  const todos = row.querySelector('.folder-todos');
  const badge = todos ? ` ${todos.textContent}` : '';
  if (row.classList.contains('folder-node')) {
    const chevron = row.querySelector('.folder-chev');
    const mark = chevron.classList.contains('empty') ? '' : chevron.textContent;
    const part = (cls) => row.querySelector(`.folder-main .${cls}`).textContent;
    return `${indent}|${mark} ${part('folder-icon')} ${part('folder-label')} ${part('folder-count')}${badge}${active}`;
  }
  if (row.classList.contains('tree-note')) {
    const part = (cls) => row.querySelector(`.${cls}`).textContent;
    return `${indent}| ${part('tree-note-icon')} ${part('tree-note-title')}${badge}${active}`;
  }
  return row.classList.contains('folder-sep') ? '---' : row.textContent;
}));

const stored = async (page, key) => (await readStorage(page))[key];
const toastText = (page) => page.$eval('#toast', (t) => t.textContent);
const displayOf = (page, selector) => page.$eval(selector, (e) => getComputedStyle(e).display);
const mainOf = (id, key) => `.folder-main[data-${id === 'tagList' ? 'tag' : 'folder'}="${key}"]`;
const rowMain = (id, key) => `#${id} ${mainOf(id, key)}`;
const rowPart = (id, key, part) => `#${id} .folder-node:has(${mainOf(id, key)}) .${part}`;
const chevronOf = (id, key) => rowPart(id, key, 'folder-chev');

describe('sidebar trees', () => {
  let server;
  let accounts = 0;
  const { open } = usePageSuite({}, (b, s) => {
    server = s;
  });

  // A signed-in page whose account holds `list` (oldest first) and the explicit `folders`; waits
  // for the first list.
  async function pageWith(list, { folders = [], storage = {} } = {}) {
    accounts += 1;
    const subject = `tree-${accounts}`;
    const seeded = server.seedNotes(subject, list);
    for (const folder of folders) server.store.accountOf(subject).folders.add(folder);
    const { page } = await open({ signedAs: subject, storage });
    await eventually(async () => (await probeGet(page, 'notes')).length === list.length &&
      !(await probeGet(page, 'refreshInFlight')), { message: 'the list' });
    return { page, subject, seeded };
  }

  // Notes filed at every depth, one without a folder, and segments named like built-in properties.
  const filed = [
    { title: 'глубокая', folder: 'a/b/c', body: '- [ ] x\n- [ ] y', tags: ['Work'] },
    { title: 'в a', folder: 'a', body: '- [ ] z' },
    { title: 'без папки', folder: '', body: '- [ ] q' },
    { title: 'прото', folder: '__proto__/constructor', tags: ['toString'] },
    { title: '', folder: 'я' },
  ];

  it('counts a note in every folder above it, lists it only in its own, and shows empty server folders', async () => {
    const { page } = await pageWith(filed, { folders: ['пустая'] });
    await page.click('#modeFolders');
    assert.deepEqual(await treeRows(page, 'folderList'), [
      '0| 🗂 Все заметки 5 ☑ 4 *',
      '0| 📄 Без папки 1 ☑ 1',
      '---',
      '0|− 📁 __proto__ 1',
      '14px|− 📁 constructor 1',
      '34px| 🏷 прото',
      '0|− 📁 a 2 ☑ 3',
      '14px|− 📁 b 1 ☑ 2',
      '28px|− 📁 c 1 ☑ 2',
      '48px| 🏷 глубокая ☑ 2',
      '20px| 📝 в a ☑ 1',
      '0| 📁 пустая 0',
      '0|− 📁 я 1',
      '20px| 📝 Без названия *',
    ]);
    const realRow = await page.$eval('#folderList .folder-node:has([data-folder="a/b"])', (row) => ({
      parts: [...row.children].map((c) => `${c.tagName}.${c.className}`),
      title: row.querySelector('.folder-main').title,
      chevron: [row.querySelector('.folder-chev').type, row.querySelector('.folder-chev').title],
      remove: [row.querySelector('.folder-delete').textContent, row.querySelector('.folder-delete').title],
    }));
    assert.deepEqual(realRow, {
      parts: ['BUTTON.folder-chev', 'BUTTON.folder-main', 'SPAN.item-menu', 'BUTTON.folder-delete'],
      title: 'a/b',
      chevron: ['button', 'Свернуть'],
      remove: ['×', 'Удалить папку'],
    });
    const fixedRow = await page.$eval('#folderList .folder-node', (row) => [...row.children].map((c) => `${c.tagName}.${c.className}`));
    assert.deepEqual(fixedRow, ['SPAN.folder-chev empty', 'BUTTON.folder-main', 'SPAN.item-menu']);
    const noteRow = await page.$eval('#folderList .tree-note', (row) => [row.tagName, row.type, row.title, row.dataset.noteId.length > 0]);
    assert.deepEqual(noteRow, ['BUTTON', 'button', 'прото', true]);
  });

  it('stores collapsed folders, and choosing a folder opens its ancestors and saves', async () => {
    const { page } = await pageWith(filed);
    await page.click('#modeFolders');
    await page.click(chevronOf('folderList', 'a'));
    assert.equal(await stored(page, 'notes_folder_collapsed'), '["a"]');
    const collapsed = await treeRows(page, 'folderList');
    assert.ok(collapsed.includes('0|+ 📁 a 2 ☑ 3'));
    assert.ok(!collapsed.some((row) => row.includes('📁 b')));
    assert.equal(await page.$eval(chevronOf('folderList', 'a'), (c) => c.title), 'Развернуть');

    await page.click(chevronOf('folderList', 'a'));
    await page.click(chevronOf('folderList', 'a/b'));
    await page.click(chevronOf('folderList', 'a'));
    assert.equal(await stored(page, 'notes_folder_collapsed'), '["a/b","a"]');

    await probeCall(page, 'selectFolderPath', 'a/b/c');
    assert.equal(await stored(page, 'notes_folder_collapsed'), '[]');
    assert.equal(await probeGet(page, 'leftMode'), 'notes');
    assert.equal(await page.$eval('#count', (c) => c.textContent), '1 заметка · 📁 a/b/c');

    // Entering the folders mode opens the filter's ancestors in memory only.
    await page.click('#modeFolders');
    await page.click(chevronOf('folderList', 'a'));
    await page.click('#modeNotes');
    await page.click('#modeFolders');
    assert.ok((await treeRows(page, 'folderList')).includes('28px|− 📁 c 1 ☑ 2 *'));
    assert.equal(await stored(page, 'notes_folder_collapsed'), '["a"]');
  });

  it('filters by a chosen folder or tag row, clearing the other filter, and the tag cloud follows', async () => {
    const { page } = await pageWith(filed);
    const cloudActive = () => page.$$eval('#tags .tag-filter.active', (b) => b.map((x) => x.dataset.tag));
    await probeCall(page, 'selectTag', 'Work');
    assert.deepEqual(await cloudActive(), ['Work']);

    await page.click('#modeFolders');
    await page.click(rowMain('folderList', 'a'));
    assert.deepEqual([await probeGet(page, 'leftMode'), await probeGet(page, 'selectedFolder'), await probeGet(page, 'selectedTag')],
      ['notes', 'a', '']);
    assert.deepEqual(await cloudActive(), ['']);
    assert.equal(await page.$eval('#count', (c) => c.textContent), '2 заметки · 📁 a');

    await probeCall(page, 'selectTag', 'Work');
    await page.click('#modeFolders');
    await page.evaluate(() => localStorage.removeItem('notes_folder_collapsed'));
    const none = await probeGet(page, 'NO_FOLDER_KEY');
    await page.click(rowMain('folderList', none));
    assert.deepEqual([await probeGet(page, 'selectedFolder'), await probeGet(page, 'selectedTag')], [none, '']);
    assert.deepEqual(await cloudActive(), ['']);
    assert.equal(await stored(page, 'notes_folder_collapsed'), undefined);

    await page.click('#modeTags');
    await page.click(rowMain('tagList', 'toString'));
    assert.deepEqual([await probeGet(page, 'leftMode'), await probeGet(page, 'selectedFolder'), await probeGet(page, 'selectedTag')],
      ['notes', '', 'toString']);
    assert.deepEqual(await cloudActive(), ['toString']);

    await probeCall(page, 'selectFolder', 'a');
    await page.click('#modeTags');
    await page.click(rowMain('tagList', ''));
    assert.deepEqual([await probeGet(page, 'selectedFolder'), await probeGet(page, 'selectedTag')], ['', '']);
    assert.deepEqual(await cloudActive(), ['']);
  });

  it('treats a folder named like the no-folder key, "__none__", as an ordinary folder', async () => {
    // Stored before this change: the collapsed folders of an earlier start keep their keys.
    const { page } = await pageWith([
      { title: 'в __none__', folder: '__none__' },
      { title: 'без папки', folder: '' },
      { title: 'в a', folder: 'a' },
    ], { storage: { notes_folder_collapsed: '["a"]' } });
    await page.click('#modeFolders');
    assert.deepEqual(await treeRows(page, 'folderList'), [
      '0| 🗂 Все заметки 3 *', '0| 📄 Без папки 1', '---', '0|− 📁 __none__ 1', '20px| 📝 в __none__', '0|+ 📁 a 1',
    ]);
    const menu = () => page.$$eval('#ctxMenu .ctx-item', (items) => items.map((item) => item.textContent));
    await page.click('#folderList .folder-node:has([data-folder="__none__"]) .item-menu');
    assert.deepEqual(await menu(), ['Открыть заметки', 'Новая заметка', 'Новая подпапка', 'Свернуть', 'Удалить папку']);
    await page.keyboard.press('Escape');

    const shown = async () => [
      await probeGet(page, 'leftMode'),
      await page.$$eval('#list .note-item .note-title', (titles) => titles.map((t) => t.textContent)),
      await page.$eval('#count', (c) => c.textContent),
      await page.$eval('#folderFilter', (f) => f.textContent),
    ];
    await page.click(rowMain('folderList', '__none__'));
    assert.deepEqual(await shown(), ['notes', ['в __none__'], '1 заметка · 📁 __none__', 'Папка:__none__×']);
    await page.click('#newNote');
    assert.equal(await page.$eval('#editFolder', (f) => f.value), '__none__');
    await page.click('#modalCancel');

    await page.click('#modeFolders');
    await page.click('#folderList .folder-node:nth-child(2) .folder-main');
    assert.deepEqual(await shown(), ['notes', ['без папки'], '1 заметка · 📁 без папки', 'Папка:Без папки×']);
    await page.click('#modeFolders');
    await page.click(chevronOf('folderList', '__none__'));
    assert.equal(await stored(page, 'notes_folder_collapsed'), '["a","__none__"]');
  });

  it('groups tags by their exact text, counts a note once, and stores expanded tags', async () => {
    const { page } = await pageWith([
      { title: 'A', tags: ['Work', 'x'], body: '- [ ] 1' },
      { title: 'B', tags: ['work'] },
      { title: 'C', tags: [' Work ', 'work'], body: '- [ ] 1\n- [ ] 2' },
      { title: 'D', tags: ['constructor', '__proto__', 'hasOwnProperty'] },
      { title: 'E' },
    ]);
    await page.click('#modeTags');
    assert.deepEqual(await treeRows(page, 'tagList'), [
      '0| 🗂 Все заметки 5 ☑ 3 *',
      '---',
      '0|+ 🏷 __proto__ 1',
      '0|+ 🏷 constructor 1',
      '0|+ 🏷 hasOwnProperty 1',
      '0|+ 🏷 work 1',
      '0|+ 🏷 Work 2 ☑ 3',
      '0|+ 🏷 x 1 ☑ 1',
    ]);
    await page.click(chevronOf('tagList', 'Work'));
    assert.equal(await stored(page, 'notes_tag_expanded'), '["Work"]');
    const rows = await treeRows(page, 'tagList');
    assert.deepEqual(rows.slice(6, 9), ['0|− 🏷 Work 2 ☑ 3', '20px| 📄 C ☑ 2', '20px| 📄 A ☑ 1']);
    assert.equal(await page.$eval(chevronOf('tagList', 'Work'), (c) => c.title), 'Свернуть');

    await probeCall(page, 'selectTag', 'WORK');
    await page.click('#modeTags');
    const marked = await treeRows(page, 'tagList');
    assert.ok(marked.includes('0|+ 🏷 work 1 *') && marked.includes('0|− 🏷 Work 2 ☑ 3 *'));
    assert.ok(marked[0].endsWith('☑ 3'));

    await page.click(chevronOf('tagList', 'Work'));
    assert.equal(await stored(page, 'notes_tag_expanded'), '[]');
  });

  it('says so when there are no folders or no tags', async () => {
    const { page } = await pageWith([]);
    await page.click('#modeFolders');
    assert.deepEqual(await treeRows(page, 'folderList'), [
      '0| 🗂 Все заметки 0 *',
      '0| 📄 Без папки 0',
      'Папок пока нет. Нажмите «+ Папка», чтобы создать.',
    ]);
    await page.click('#modeTags');
    assert.deepEqual(await treeRows(page, 'tagList'), [
      '0| 🗂 Все заметки 0 *',
      'Тегов пока нет. Добавьте теги в редакторе заметки.',
    ]);
  });

  it('switches modes with their buttons, shows each mode its own regions and stores the choice', async () => {
    // The tag cloud shown, as the view settings allow.
    const { page } = await pageWith(filed, { storage: { notes_view_v1: '{"tagsCloud":true}' } });
    const regions = async () => {
      const shown = {};
      for (const selector of ['.search-row', '#tagsWrap', '#folderFilter', '#list', '#count', '#folderList', '#tagList', '#newFolder']) {
        shown[selector] = (await displayOf(page, selector)) !== 'none';
      }
      shown.active = await page.$$eval('.panel-modes .mode.active', (b) => b.map((x) => x.id));
      return shown;
    };
    await probeCall(page, 'selectFolder', 'a');
    await probeCall(page, 'selectTag', 'Work');
    assert.deepEqual(await regions(), {
      '.search-row': true, '#tagsWrap': true, '#folderFilter': true, '#list': true, '#count': true,
      '#folderList': false, '#tagList': false, '#newFolder': false, active: ['modeNotes'],
    });

    await page.fill('#search', 'глуб');
    await eventually(async () => (await probeGet(page, 'notes')).length === 1, { message: 'the search' });
    const lists = server.notesRequests('list').length;
    await page.click('#modeFolders');
    assert.equal(await page.$eval('#search', (s) => s.value), '');
    await eventually(async () => (await probeGet(page, 'notes')).length === filed.length, { message: 'the whole list' });
    assert.equal(server.notesRequests('list').length, lists + 1);
    assert.equal(await page.evaluate(() => document.activeElement.id), '');
    assert.equal(await stored(page, 'notes_left_mode'), 'folders');
    assert.deepEqual(await regions(), {
      '.search-row': false, '#tagsWrap': false, '#folderFilter': false, '#list': false, '#count': false,
      '#folderList': true, '#tagList': false, '#newFolder': true, active: ['modeFolders'],
    });

    await page.click('#modeTags');
    assert.equal(await stored(page, 'notes_left_mode'), 'tags');
    assert.deepEqual(await regions(), {
      '.search-row': false, '#tagsWrap': false, '#folderFilter': false, '#list': false, '#count': false,
      '#folderList': false, '#tagList': true, '#newFolder': false, active: ['modeTags'],
    });

    await page.click('#modeNotes');
    assert.equal(await stored(page, 'notes_left_mode'), 'notes');
    assert.equal((await regions())['#list'], true);
  });

  it('starts in the stored mode and fills the tree when the notes arrive', async () => {
    const { page } = await pageWith(filed, { storage: { notes_left_mode: 'tags', notes_tag_expanded: '["toString"]' } });
    assert.equal(await page.$eval('#leftPanel', (p) => p.className), 'panel sidebar tags-mode');
    assert.deepEqual(await page.$$eval('.panel-modes .mode.active', (b) => b.map((x) => x.id)), ['modeTags']);
    const rows = await treeRows(page, 'tagList');
    const expanded = rows.indexOf('0|− 🏷 toString 1');
    assert.deepEqual(rows.slice(expanded, expanded + 3), ['0|− 🏷 toString 1', '20px| 📄 прото', '0|+ 🏷 Work 1 ☑ 2']);
  });

  it('opens a note chosen in a tree and marks its row, staying in the tree', async () => {
    const { page, seeded } = await pageWith(filed);
    await page.click('#modeFolders');
    const deep = seeded[0];
    await page.click(`#folderList .tree-note[data-note-id="${deep.id}"]`);
    await eventually(async () => (await probeGet(page, 'selectedId')) === deep.id, { message: 'the selection' });
    await eventually(async () => (await treeRows(page, 'folderList')).includes('48px| 🏷 глубокая ☑ 2 *'), { message: 'the marked row' });
    assert.equal(await probeGet(page, 'leftMode'), 'folders');
    assert.equal(await page.$eval('#detail .detail-title-text', (t) => t.textContent), 'глубокая');
  });

  it('creates a folder from "+ Папка", and reports a cancelled or failed creation', async () => {
    const { page } = await pageWith(filed);
    await page.click('#modeFolders');
    const creates = () => server.notesRequests('folder_create').map((r) => r.body.folder);

    let asked = answerDialog(page, false);
    await page.click('#newFolder');
    assert.equal(await asked, 'Название папки');
    asked = answerDialog(page, '   ');
    await page.click('#newFolder');
    await asked;
    assert.deepEqual(creates(), []);

    asked = answerDialog(page, '  Новая/Под  ');
    await page.click('#newFolder');
    await asked;
    await eventually(async () => (await toastText(page)) === 'Папка создана', { message: 'the toast' });
    assert.deepEqual(creates(), ['Новая/Под']);
    const rows = await treeRows(page, 'folderList');
    assert.ok(rows.includes('0|− 📁 Новая 0') && rows.includes('14px| 📁 Под 0'), rows.join('\n'));

    server.fail({ action: 'folder_create', times: 1, status: 400, error: 'нельзя' });
    asked = answerDialog(page, 'x');
    await page.click('#newFolder');
    await asked;
    await eventually(async () => (await toastText(page)) === 'Не удалось создать папку: нельзя', { message: 'the failure' });
  });

  it('deletes a folder after asking, and clears a folder filter on it or inside it', async () => {
    const { page, subject } = await pageWith(filed);
    const deletes = () => server.notesRequests('folder_delete').map((r) => r.body.folder);
    await probeCall(page, 'selectFolderPath', 'a/b');
    await page.click('#modeFolders');

    let asked = answerDialog(page, false);
    await page.click(rowPart('folderList', 'a', 'folder-delete'));
    assert.equal(await asked, 'Удалить папку «a» и вложенные?\nЗаметки останутся и станут «Без папки».');
    assert.deepEqual(deletes(), []);

    asked = answerDialog(page, true);
    await page.click(rowPart('folderList', 'a', 'folder-delete'));
    await asked;
    await eventually(async () => (await toastText(page)) === 'Папка удалена', { message: 'the toast' });
    assert.deepEqual(deletes(), ['a']);
    assert.equal(await probeGet(page, 'selectedFolder'), '');
    assert.equal(await displayOf(page, '#folderFilter'), 'none');
    assert.deepEqual(server.notesOf(subject).filter((n) => n.folder === '').map((n) => n.title).sort(), ['без папки', 'в a', 'глубокая']);
    assert.ok(!(await treeRows(page, 'folderList')).some((row) => row.includes('📁 a ')));

    // Another folder's filter stays.
    await probeCall(page, 'selectFolder', 'я');
    server.fail({ action: 'folder_delete', times: 1, status: 500, error: 'занято' });
    asked = answerDialog(page, true);
    await page.click(rowPart('folderList', '__proto__', 'folder-delete'));
    await asked;
    await eventually(async () => (await toastText(page)) === 'Не удалось удалить папку: занято', { message: 'the failure' });
    assert.equal(await probeGet(page, 'selectedFolder'), 'я');
  });
});
