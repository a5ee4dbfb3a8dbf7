// The sidebar's context menus: their placement, their items for notes, folders and tags, how they
// open and close, and the actions built on the notes API.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { usePageSuite, probeGet, probeCall, readStorage, eventually, answerDialog, nextFrames, focusAt } from './harness.js';

const toastText = (page) => page.$eval('#toast', (t) => t.textContent);
const menuOpen = (page) => page.$eval('#ctxMenu', (m) => !m.classList.contains('hidden'));
// The open menu's entries: the header's text, "---" for a separator, an item's label ("!" before a
// destructive one).
const menuEntries = (page) => page.$$eval('#ctxMenu > *', (entries) => entries.map((entry) => {
  if (entry.classList.contains('ctx-sep')) return '---';
  if (entry.classList.contains('ctx-head')) return `# ${entry.textContent}`;
  return `${entry.classList.contains('danger') ? '!' : ''}${entry.textContent}`;
}));
const chooseItem = (page, label) => page.click(`#ctxMenu .ctx-item:text-is("${label}")`);
// The rows that carry the sidebar's keyboard mark, by their titles or labels.
const marked = (page) => page.$$eval('.kb-focus', (rows) => rows.map((row) =>
  row.querySelector('.note-title, .tree-note-title, .folder-label').textContent));

// A right click dispatched on the element at a point of the window; true when the browser's own
// menu was prevented. Found and clicked in one step: a tree redrawn by a reload in between would
// leave a found element outside the page.
const rightClick = (page, selector, point) => page.evaluate(([found, at]) => {
  const target = document.querySelector(found);
  const box = target.getBoundingClientRect();
  const x = at ? at[0] : box.left + box.width / 2;
  const y = at ? at[1] : box.top + box.height / 2;
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 2 });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}, [selector, point]);

const NOTE_MENU = (title) => [
  `# ${title}`, 'Открыть', 'История версий', 'Изменить', 'Обсудить с секретарём', 'Скачать .md', '---',
  'Дублировать', 'Переместить в папку…', 'Изменить теги', 'Копировать ID', '---', '!Удалить',
];

describe('context menus', () => {
  let server;
  const { openAccount } = usePageSuite({}, (b, s) => {
    server = s;
  });

  // A signed-in page whose account holds `list` (oldest first); waits for the first list and the
  // selection of the newest note.
  async function pageWith(list) {
    const { page, subject, seeded } = await openAccount(list);
    await page.setViewportSize({ width: 1280, height: 800 });
    // The resize event comes with the next frames; it would close a menu opened before it.
    await nextFrames(page, 2);
    await eventually(async () => (await probeGet(page, 'notes')).length === list.length &&
      !(await probeGet(page, 'refreshInFlight')) && (!list.length || (await probeGet(page, 'selectedId'))),
    { message: 'the list' });
    return { page, subject, seeded };
  }

  const notesFixture = [
    { title: '', body: 'без заголовка', folder: 'a/b', tags: ['Work'] },
    { title: 'Вторая', body: '# Вторая\n\nтекст', folder: 'a', tags: ['work', 'дом'] },
    { title: 'Третья', body: 'три', folder: '', tags: ['WORK'] },
  ];

  it('opens at the pointer, kept 8 px inside the window, and below a "⋯" button', async () => {
    const { page, seeded } = await pageWith(notesFixture);
    const row = `#list .note-item[data-note-id="${seeded[1].id}"]`;
    const [width, height] = await page.evaluate(() => [innerWidth, innerHeight]);
    assert.equal(await rightClick(page, row, [width - 3, height - 3]), true);
    const corner = await page.$eval('#ctxMenu', (m) => {
      const box = m.getBoundingClientRect();
      return [box.right, box.bottom, box.left > 0, box.top > 0];
    });
    assert.deepEqual(corner, [width - 8, height - 8, true, true]);
    assert.deepEqual(await menuEntries(page), NOTE_MENU('Вторая'));

    await rightClick(page, row, [20, 30]);
    assert.deepEqual(await page.$eval('#ctxMenu', (m) => [m.style.left, m.style.top]), ['20px', '30px']);

    const gets = server.notesRequests('get').length;
    const selected = await probeGet(page, 'selectedId');
    const button = `${row} .item-menu`;
    assert.deepEqual(await page.$eval(button, (b) => [b.tagName, b.getAttribute('role'), b.tabIndex, b.title, b.textContent]),
      ['SPAN', 'button', 0, 'Действия', '⋯']);
    await page.click(button);
    const [spanBox, menuBox] = await page.evaluate((b) => [
      document.querySelector(b).getBoundingClientRect().toJSON(),
      document.getElementById('ctxMenu').getBoundingClientRect().toJSON(),
    ], button);
    assert.equal(menuBox.left, spanBox.left);
    assert.equal(menuBox.top, spanBox.bottom + 4);
    assert.equal(await menuOpen(page), true);
    assert.equal(await probeGet(page, 'selectedId'), selected);
    assert.equal(server.notesRequests('get').length, gets);

    // Enter and Space on a focused "⋯" open the menu and select nothing.
    for (const key of ['Enter', ' ']) {
      await page.keyboard.press('Escape');
      assert.equal(await menuOpen(page), false);
      await page.focus(button);
      await page.keyboard.press(key);
      assert.equal(await menuOpen(page), true, key);
      assert.equal(await probeGet(page, 'selectedId'), selected);
    }
    assert.equal(server.notesRequests('get').length, gets);
  });

  it('takes the focus and is worked with the keys when a "⋯" opened it by keyboard', async () => {
    const { page, seeded } = await pageWith(notesFixture);
    const button = `#list .note-item[data-note-id="${seeded[1].id}"] .item-menu`;
    // The focused element: a menu item's label, "⋯" for the button above, else its tag and note id.
    const focused = () => page.evaluate((b) => {
      const active = document.activeElement;
      if (active === document.querySelector(b)) return '⋯';
      if (active.closest('#ctxMenu')) return active.textContent;
      return `${active.tagName} ${active.dataset.noteId ?? ''}`;
    }, button);
    const press = async (key, expected) => {
      await page.keyboard.press(key);
      assert.equal(await focused(), expected, key);
    };

    await page.focus(button);
    await press('Enter', 'Открыть');
    assert.equal(await menuOpen(page), true);
    const roles = await page.$eval('#ctxMenu', (menu) => [
      menu.getAttribute('role'),
      document.getElementById(menu.getAttribute('aria-labelledby')).textContent,
      [...menu.children].map((entry) => entry.getAttribute('role')),
    ]);
    assert.deepEqual(roles, ['menu', 'Вторая', [null, ...Array(5).fill('menuitem'), 'separator',
      ...Array(4).fill('menuitem'), 'separator', 'menuitem']]);
    await press('ArrowUp', 'Удалить');
    await press('ArrowDown', 'Открыть');
    await press('ArrowDown', 'История версий');
    await press('End', 'Удалить');
    await press('Home', 'Открыть');
    await press('Escape', '⋯');
    assert.equal(await menuOpen(page), false);

    // The Space that opens the menu does not run its first item when the key comes up.
    const gets = server.notesRequests('get').length;
    await press(' ', 'Открыть');
    await page.waitForTimeout(200);
    assert.equal(await menuOpen(page), true);
    assert.equal(server.notesRequests('get').length, gets);
    // Tab closes the menu and goes on from the "⋯", to the next row.
    await press('Tab', `BUTTON ${seeded[0].id}`);
    assert.equal(await menuOpen(page), false);

    // Enter and Space run the focused item; the focus goes to the item's row once it has run.
    await page.evaluate(() => {
      window.copied = [];
      navigator.clipboard.writeText = async (text) => { window.copied.push(text); };
    });
    await page.focus(button);
    await press(' ', 'Открыть');
    for (let i = 0; i < 8; i++) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await eventually(async () => (await toastText(page)) === 'ID скопирован', { message: 'the copy' });
    assert.deepEqual(await page.evaluate(() => window.copied), [seeded[1].id]);
    await eventually(async () => (await focused()) === `BUTTON ${seeded[1].id}`, { message: 'the focus on the row' });
    await page.focus(button);
    await press('Enter', 'Открыть');
    await page.keyboard.press('End');
    const asked = answerDialog(page, false);
    await page.keyboard.press(' ');
    assert.equal((await asked).split('\n')[0], 'Удалить заметку «Вторая»?');
    assert.equal(await menuOpen(page), false);

    // A tree row's "⋯" as well.
    await page.click('#modeFolders');
    await page.focus('#folderList .folder-node:has([data-folder="a"]) .item-menu');
    await page.keyboard.press(' ');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Открыть заметки');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Удалить папку');
  });

  // Opens the menu of `opener` (a "⋯" button) with Enter, walks to the item with Down and runs it
  // with Enter; `answer` answers the prompt or confirm it asks.
  async function runFromKeys(page, opener, label, answer) {
    await page.focus(opener);
    await page.keyboard.press('Enter');
    const labels = await page.$$eval('#ctxMenu .ctx-item', (items) => items.map((item) => item.textContent));
    for (let i = 0; i < labels.indexOf(label); i++) await page.keyboard.press('ArrowDown');
    assert.equal(await focusAt(page), `item ${label}`);
    const asked = answer === undefined ? null : answerDialog(page, answer);
    await page.keyboard.press('Enter');
    return asked;
  }

  // Switches the sidebar's mode and waits for the reload it starts, which draws the rows anew.
  async function showMode(page, mode) {
    await page.click(mode);
    await eventually(async () => !(await probeGet(page, 'refreshInFlight')), { message: 'the reload' });
  }

  it('leaves the focus, after a note item run from the keys, on the row acted on or on the opened note\'s pane', async () => {
    // "Третья" has a long history, which its pane scrolls.
    const { page, subject, seeded } = await pageWith(notesFixture);
    for (let revision = 1; revision <= 30; revision++) {
      server.store.handle(subject, { action: 'save', id: seeded[2].id, body: `три ${revision}`, source: 'page', expected_revision: revision });
    }
    await probeCall(page, 'refreshNotes', false);
    const menuOf = (container, note) => `${container} [data-note-id="${note.id}"] .item-menu`;

    // "Открыть" draws the list anew: the focus is on the opened note's new row, which has the mark,
    // and the keys go on from there.
    await runFromKeys(page, menuOf('#list', seeded[1]), 'Открыть');
    await eventually(async () => (await focusAt(page)) === 'note Вторая', { message: 'the focus on the row' });
    assert.equal(await probeGet(page, 'selectedId'), seeded[1].id);
    assert.deepEqual(await marked(page), ['Вторая']);
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await marked(page), ['Без названия']);
    await page.keyboard.press('Tab');
    assert.equal(await focusAt(page), '⋯ Вторая');

    // "История версий": the focus is on the note's pane, whose history the arrow keys scroll and
    // whose restore buttons Tab reaches.
    await runFromKeys(page, menuOf('#list', seeded[2]), 'История версий');
    await eventually(async () => (await focusAt(page)) === 'detail', { message: 'the focus on the pane' });
    await eventually(() => page.$('#detail .history-item .btn'), { message: 'the history' });
    const scrolled = () => page.$eval('#detail .detail-scroll', (pane) => pane.scrollTop);
    const mark = await marked(page);
    // The arrow key scrolls smoothly, over the frames that follow; any scroll closes a menu, so the
    // test goes on once this one has ended, as a person's next keys would.
    const scrolling = await page.evaluateHandle(() => {
      const state = { ended: false };
      const pane = document.querySelector('#detail .detail-scroll');
      pane.addEventListener('scrollend', () => { state.ended = true; }, { once: true });
      return state;
    });
    await page.keyboard.press('ArrowDown');
    await eventually(() => scrolling.evaluate((state) => state.ended), { message: 'the pane\'s scroll ended' });
    assert.ok((await scrolled()) > 0, 'the pane scrolled');
    assert.deepEqual(await marked(page), mark);
    await page.keyboard.press('Tab');
    assert.equal(await focusAt(page), 'BUTTON Восстановить');

    // In a tree, the tree's row.
    await showMode(page, '#modeFolders');
    await runFromKeys(page, menuOf('#folderList', seeded[0]), 'Открыть');
    await eventually(async () => (await focusAt(page)) === 'note Без названия', { message: 'the focus on the tree row' });
    assert.deepEqual(await marked(page), ['Без названия']);

    // A note has a row under each of its tags: the focus is on the one the menu was opened from.
    await showMode(page, '#modeTags');
    for (const tag of ['work', 'дом']) await page.click(`#tagList .folder-node:has(> [data-tag="${tag}"]) .folder-chev`);
    const rowsOf = `#tagList .tree-note[data-note-id="${seeded[1].id}"]`;
    await runFromKeys(page, `:nth-match(${rowsOf} .item-menu, 2)`, 'Открыть');
    const focusedOf = () => page.evaluate((rows) => [...document.querySelectorAll(rows)].indexOf(document.activeElement), rowsOf);
    await eventually(async () => (await focusedOf()) === 1, { message: 'the focus on the second row' });

    // A deleted note's row is gone: the focus is on the first row.
    await showMode(page, '#modeNotes');
    assert.match(await runFromKeys(page, menuOf('#list', seeded[2]), 'Удалить', true), /^Удалить заметку «Третья»\?/);
    await eventually(async () => (await focusAt(page)) === 'note Вторая', { message: 'the focus after the deletion' });
    assert.deepEqual(await marked(page), ['Вторая']);
  });

  it('leaves the focus, after a folder or tag item run from the keys, on its row or on the notes it shows', async () => {
    const { page } = await pageWith(notesFixture);
    const folderMenu = (path) => `#folderList .folder-node:has(> [data-folder="${path}"]) .item-menu`;
    await showMode(page, '#modeFolders');
    await runFromKeys(page, folderMenu('a'), 'Свернуть');
    await eventually(async () => (await focusAt(page)) === 'folder a', { message: 'the focus on the folder' });
    assert.deepEqual(await marked(page), ['a']);
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(await marked(page), ['Без папки']);
    await page.keyboard.press('Tab');
    assert.equal(await focusAt(page), '⋯ a');

    // "Открыть заметки" shows the folder's notes: the focus is on the first of them, the selected
    // note being elsewhere.
    await runFromKeys(page, folderMenu('a'), 'Открыть заметки');
    assert.equal(await probeGet(page, 'leftMode'), 'notes');
    await eventually(async () => (await focusAt(page)) === 'note Вторая', { message: 'the focus on the list' });
    assert.deepEqual(await marked(page), ['Вторая']);

    await showMode(page, '#modeTags');
    await runFromKeys(page, '#tagList .folder-node:has(> [data-tag="дом"]) .item-menu', 'Задать иконку', '🏡');
    await eventually(async () => (await toastText(page)) === 'Иконка тега обновлена', { message: 'the icon' });
    await eventually(async () => (await focusAt(page)) === 'tag дом', { message: 'the focus on the tag' });
    assert.deepEqual(await marked(page), ['дом']);
  });

  // Waits for the editor's delayed focus on its title field.
  const editorFocused = (page) => eventually(() => page.evaluate(() => document.activeElement?.id === 'editTitle'),
    { message: 'the editor' });
  const focusOn = (page, place) => eventually(async () => (await focusAt(page)) === place, { message: `the focus on ${place}` });

  it('leaves the focus, when an editor opened from the keys closes, on the saved note\'s row, else back where it was', async () => {
    const { page, subject, seeded } = await pageWith(notesFixture);
    const menuOf = (container, note) => `${container} [data-note-id="${note.id}"] .item-menu`;

    // Escape: back on the "⋯" that opened the menu.
    await runFromKeys(page, menuOf('#list', seeded[1]), 'Изменить');
    await editorFocused(page);
    await page.keyboard.press('Escape');
    await focusOn(page, '⋯ Вторая');

    // A save: on the saved note's row, which has the mark; the keys go on from there.
    await runFromKeys(page, menuOf('#list', seeded[1]), 'Изменить теги');
    await editorFocused(page);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('End');
    await page.keyboard.type(', новый');
    await page.keyboard.press('Control+Enter');
    await focusOn(page, 'note Вторая');
    assert.deepEqual(server.notesOf(subject).find((n) => n.id === seeded[1].id).tags, ['work', 'дом', 'новый']);
    assert.deepEqual(await marked(page), ['Вторая']);
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await marked(page), ['Третья']);

    // Escape after the list was drawn anew under the editor: on the note's row, the "⋯" being gone.
    await runFromKeys(page, menuOf('#list', seeded[0]), 'Изменить');
    await editorFocused(page);
    await page.evaluate((id) => { window.openedFrom = document.querySelector(`#list [data-note-id="${id}"] .item-menu`); }, seeded[0].id);
    server.store.handle(subject, { action: 'save', id: seeded[2].id, body: 'три, изменено', source: 'page', expected_revision: 1 });
    await probeCall(page, 'refreshNotes', false);
    assert.equal(await page.evaluate(() => window.openedFrom.isConnected), false);
    await page.keyboard.press('Escape');
    await focusOn(page, 'note Без названия');

    // "+ Новая заметка": Escape gives it the focus back; a save gives the focus to the new note's row.
    await page.focus('#newNote');
    await page.keyboard.press('Enter');
    await editorFocused(page);
    await page.keyboard.press('Escape');
    await focusOn(page, 'BUTTON + Новая заметка');
    await page.keyboard.press('Enter');
    await editorFocused(page);
    await page.keyboard.type('Четвёртая');
    await page.keyboard.press('Control+Enter');
    await focusOn(page, 'note Четвёртая');

    // The folder menu's "Новая заметка": the new note's row in the tree.
    const folderMenu = '#folderList .folder-node:has(> [data-folder="a"]) .item-menu';
    await showMode(page, '#modeFolders');
    await runFromKeys(page, folderMenu, 'Новая заметка');
    await editorFocused(page);
    await page.keyboard.press('Escape');
    await focusOn(page, '⋯ a');
    await runFromKeys(page, folderMenu, 'Новая заметка');
    await editorFocused(page);
    await page.keyboard.type('В папке a');
    await page.keyboard.press('Control+Enter');
    await focusOn(page, 'note В папке a');
    assert.equal(server.notesOf(subject).at(-1).folder, 'a');
  });

  it('leaves the focus where the user put it while a save ran, and on the note\'s pane when the list is hidden', async () => {
    const { page, seeded } = await pageWith(notesFixture);
    // No poll may load the list in the save's place.
    await probeCall(page, 'stopPolling');
    const menu = `#list [data-note-id="${seeded[1].id}"] .item-menu`;
    const cases = [
      ['the search field', () => page.click('#search'), 'INPUT'],
      ['the view dialog', () => page.click('#viewSettings'), 'BUTTON ⚙'],
    ];
    for (const [name, elsewhere, place] of cases) {
      await runFromKeys(page, menu, 'Изменить');
      await editorFocused(page);
      await page.keyboard.type(' ещё');
      const held = server.fail({ action: 'list', times: 1, hang: true });
      await page.keyboard.press('Control+Enter');
      await eventually(() => held.hits === 1, { message: `the reload after the save (${name})` });
      await elsewhere();
      held.release();
      await eventually(async () => (await toastText(page)) === 'Заметка обновлена', { message: `the save (${name})` });
      assert.equal(await focusAt(page), place, name);
      await page.keyboard.press('Escape');
      await page.$eval('#toast', (t) => { t.textContent = ''; });
    }

    // The list hidden: the note's pane after a save; Escape goes back to "Редактировать".
    await page.click('#hideLeft');
    const edit = '#detail .actions .btn.primary';
    await page.focus(edit);
    await page.keyboard.press('Enter');
    await editorFocused(page);
    await page.keyboard.press('Escape');
    await focusOn(page, 'BUTTON Редактировать');
    await page.keyboard.press('Enter');
    await editorFocused(page);
    await page.keyboard.type(' и ещё');
    await page.keyboard.press('Control+Enter');
    await focusOn(page, 'detail');
  });

  it('opens a focused row\'s menu with the context-menu key or Shift+F10, its first item focused', async () => {
    const { page, seeded } = await pageWith(notesFixture);
    const selected = await probeGet(page, 'selectedId');
    const gets = server.notesRequests('get').length;
    const cases = [
      ['#modeNotes', `#list .note-item[data-note-id="${seeded[1].id}"]`, 'ContextMenu', 'note Вторая', ['Открыть', 'История версий']],
      ['#modeNotes', `#list .note-item[data-note-id="${seeded[1].id}"]`, 'Shift+F10', 'note Вторая', ['Открыть', 'История версий']],
      ['#modeFolders', '#folderList .folder-main[data-folder="a"]', 'ContextMenu', 'folder a', ['Открыть заметки', 'Новая заметка']],
      ['#modeFolders', `#folderList .tree-note[data-note-id="${seeded[1].id}"]`, 'Shift+F10', 'note Вторая', ['Открыть', 'История версий']],
      ['#modeTags', '#tagList .folder-main[data-tag="дом"]', 'ContextMenu', 'tag дом', ['Показать заметки', 'Задать иконку']],
    ];
    for (const [mode, row, key, place, [first, second]] of cases) {
      const name = `${key} on ${place}`;
      await showMode(page, mode);
      await page.focus(row);
      await page.keyboard.press(key);
      assert.equal(await focusAt(page), `item ${first}`, name);
      // Placed as the row's "⋯" places it: below the button, at its left edge.
      const [button, menu] = await page.evaluate((r) => {
        const rowElement = document.querySelector(r);
        const menuButton = (rowElement.closest('.folder-node') || rowElement).querySelector('.item-menu');
        return [menuButton.getBoundingClientRect().toJSON(), document.getElementById('ctxMenu').getBoundingClientRect().toJSON()];
      }, row);
      assert.deepEqual([menu.left, menu.top], [button.left, button.bottom + 4], name);
      await page.keyboard.press('ArrowDown');
      assert.equal(await focusAt(page), `item ${second}`, name);
      await page.keyboard.press('Escape');
      assert.equal(await menuOpen(page), false, name);
      assert.equal(await focusAt(page), place, name);
    }
    assert.equal(await probeGet(page, 'selectedId'), selected);
    assert.equal(server.notesRequests('get').length, gets);

    // The item focused first runs with Enter, as from the "⋯".
    await showMode(page, '#modeNotes');
    await page.focus(`#list .note-item[data-note-id="${seeded[0].id}"]`);
    await page.keyboard.press('ContextMenu');
    await page.keyboard.press('Enter');
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[0].id, { message: 'the opened note' });
    await eventually(async () => (await focusAt(page)) === 'note Без названия', { message: 'the focus on its row' });
  });

  it('stays open, with the focus on its item, when a reload draws the note being read again at its place', async () => {
    const long = Array.from({ length: 120 }, (_, i) => `строка ${i}`).join('\n\n');
    const { page, subject, seeded } = await pageWith([{ title: 'Первая', body: 'раз' }, { title: 'Длинная', body: long }]);
    assert.equal(await probeGet(page, 'selectedId'), seeded[1].id);
    const pane = '#detail .detail-scroll';
    await page.$eval(pane, (area) => { area.scrollTop = 600; });
    await nextFrames(page, 2);
    await page.focus(`#list [data-note-id="${seeded[0].id}"] .item-menu`);
    await page.keyboard.press('Enter');
    assert.equal(await focusAt(page), 'item Открыть');

    // The note changed elsewhere; the reload draws its pane anew at the same reading position, and
    // the scroll event of that placing comes with the next frame.
    const placed = await page.evaluateHandle((found) => {
      const state = { old: document.querySelector(found), scrolled: false };
      document.addEventListener('scroll', (event) => {
        if (event.target !== state.old && event.target.matches(found)) state.scrolled = true;
      }, true);
      return state;
    }, pane);
    server.store.handle(subject, { action: 'save', id: seeded[1].id, body: `${long}\n\nещё`, source: 'page', expected_revision: 1 });
    await probeCall(page, 'refreshNotes', false);
    await eventually(() => placed.evaluate((state) => state.scrolled), { message: 'the new pane placed' });
    await nextFrames(page, 1);
    assert.equal(await page.$eval(pane, (area) => area.scrollTop), 600);
    assert.equal(await menuOpen(page), true);
    assert.equal(await focusAt(page), 'item Открыть');

    // The user's own scroll of the pane still closes it.
    const box = await page.$eval(pane, (area) => { const r = area.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; });
    await page.mouse.move(box[0], box[1]);
    await page.mouse.wheel(0, 200);
    await eventually(async () => !(await menuOpen(page)), { message: 'the menu closed by the scroll' });
  });

  it('gives the focus back on Escape to the opener drawn anew when a reload redrew the rows meanwhile', async () => {
    const { page, subject, seeded } = await pageWith(notesFixture);
    const row = `#list .note-item[data-note-id="${seeded[0].id}"]`;
    const openers = [
      ['the "⋯" by Enter', `${row} .item-menu`, 'Enter', '⋯ Без названия'],
      ['the row by the context-menu key', row, 'ContextMenu', 'note Без названия'],
    ];
    for (const [name, opener, key, back] of openers) {
      await page.focus(opener);
      await page.keyboard.press(key);
      assert.equal(await focusAt(page), 'item Открыть', name);
      const old = await page.$(row);
      server.store.handle(subject, { action: 'save', title: `Новая ${name}`, body: 'новая', source: 'page' });
      await probeCall(page, 'refreshNotes', false);
      assert.equal(await old.evaluate((element) => element.isConnected), false, `${name}: the rows drawn anew`);
      await page.keyboard.press('Escape');
      assert.equal(await menuOpen(page), false, name);
      assert.equal(await focusAt(page), back, name);
    }
  });

  it('leaves the focus where it is when the pointer opened it', async () => {
    const { page, seeded } = await pageWith(notesFixture);
    const row = `#list .note-item[data-note-id="${seeded[1].id}"]`;
    const inMenu = () => page.evaluate(() => document.activeElement.closest('#ctxMenu') !== null);
    await page.click(`${row} .item-menu`);
    assert.equal(await menuOpen(page), true);
    assert.equal(await page.evaluate((b) => document.activeElement === document.querySelector(b), `${row} .item-menu`), true);
    await page.keyboard.press('ArrowDown');
    assert.equal(await inMenu(), false);
    await page.keyboard.press('Escape');
    await rightClick(page, row);
    assert.equal(await menuOpen(page), true);
    assert.equal(await inMenu(), false);
  });

  it('offers the note, folder and tag menus with their items, and none on the other places', async () => {
    const { page, seeded } = await pageWith(notesFixture);
    await rightClick(page, `#list .note-item[data-note-id="${seeded[0].id}"] .note-snippet`);
    assert.deepEqual(await menuEntries(page), NOTE_MENU('Без названия'));

    await page.keyboard.press('Escape');
    await page.click('#modeFolders');
    await rightClick(page, '#folderList .folder-main[data-folder=""]');
    assert.deepEqual(await menuEntries(page), ['# Все заметки', 'Открыть заметки', 'Новая заметка', 'Новая подпапка']);
    await rightClick(page, `#folderList .folder-main[data-folder="${await probeGet(page, 'NO_FOLDER_KEY')}"] .folder-count`);
    assert.deepEqual((await menuEntries(page))[0], '# Без папки');
    await page.keyboard.press('Escape');
    await page.click('#folderList .folder-node:has([data-folder="a/b"]) .item-menu');
    const real = ['# b', 'Открыть заметки', 'Новая заметка', 'Новая подпапка', '---', 'Свернуть', '---', '!Удалить папку'];
    assert.deepEqual(await menuEntries(page), real);
    await page.keyboard.press('Escape');
    await page.click('#folderList .folder-node:has([data-folder="a/b"]) .folder-chev');
    await rightClick(page, '#folderList .folder-main[data-folder="a/b"]');
    assert.deepEqual(await menuEntries(page), real.map((entry) => (entry === 'Свернуть' ? 'Развернуть' : entry)));
    await rightClick(page, `#folderList .tree-note`);
    assert.equal((await menuEntries(page)).length, 13);

    // The chevron, the delete button and the row beside the main button keep the browser's menu.
    await page.keyboard.press('Escape');
    for (const part of ['.folder-chev', '.folder-delete']) {
      assert.equal(await rightClick(page, `#folderList .folder-node:has([data-folder="a"]) ${part}`), false, part);
    }
    const beside = await page.$eval('#folderList .folder-node:has([data-folder="a"])', (row) => {
      const box = row.getBoundingClientRect();
      return [box.right - 1, box.top + box.height / 2];
    });
    assert.equal(await rightClick(page, '#folderList .folder-node:has([data-folder="a"])', beside), false);
    assert.equal(await menuOpen(page), false);

    await page.keyboard.press('Escape');
    await page.click('#modeTags');
    await rightClick(page, '#tagList .folder-main[data-tag="Work"]');
    assert.deepEqual(await menuEntries(page), [
      '# #Work', 'Показать заметки', 'Задать иконку', 'Обновить иконки всех тегов', 'Копировать тег', '---',
      '!Убрать тег из заметок',
    ]);
    await page.keyboard.press('Escape');
    // The tag tree's first row opens nothing and shows no browser menu either.
    assert.equal(await rightClick(page, '#tagList .folder-main[data-tag=""]'), true);
    assert.equal(await menuOpen(page), false);
    assert.equal(await page.$('#tagList .folder-node:first-child .item-menu'), null);
  });

  it('closes on a click outside, Escape, a scroll in a list and a window resize', async () => {
    const { page, seeded } = await pageWith(notesFixture);
    const row = `#list .note-item[data-note-id="${seeded[2].id}"]`;
    const closers = [
      ['click', () => page.mouse.click(700, 400)],
      ['Escape', () => page.keyboard.press('Escape')],
      ['scroll', () => page.$eval('#list', (list) => list.dispatchEvent(new Event('scroll')))],
      ['resize', () => page.setViewportSize({ width: 1200, height: 780 })],
    ];
    for (const [name, close] of closers) {
      await rightClick(page, row);
      assert.equal(await menuOpen(page), true, name);
      await page.click('#ctxMenu .ctx-head');
      assert.equal(await menuOpen(page), true, `a click inside keeps it (${name})`);
      await close();
      await eventually(async () => !(await menuOpen(page)), { message: name });
    }
  });

  it('duplicates a note as "<title> (копия)" and opens the copy', async () => {
    const { page, subject, seeded } = await pageWith(notesFixture);
    await rightClick(page, `#list .note-item[data-note-id="${seeded[0].id}"]`);
    await chooseItem(page, 'Дублировать');
    await eventually(async () => (await toastText(page)) === 'Заметка продублирована', { message: 'the toast' });
    const copy = server.notesOf(subject).at(-1);
    assert.deepEqual([copy.title, copy.body, copy.tags, copy.folder], ['Без названия (копия)', 'без заголовка', ['Work'], 'a/b']);
    assert.equal('id' in server.notesRequests('save')[0].body, false);
    assert.equal(await probeGet(page, 'selectedId'), copy.id);
    assert.ok((await probeGet(page, 'notes')).some((n) => n.id === copy.id));
  });

  it('moves a note: an empty answer takes it out of its folder, a cancel sends nothing', async () => {
    const { page, subject, seeded } = await pageWith(notesFixture);
    const move = async (note, answer) => {
      await rightClick(page, `#list .note-item[data-note-id="${note.id}"]`);
      const asked = answerDialog(page, answer);
      await chooseItem(page, 'Переместить в папку…');
      return asked;
    };
    assert.equal(await move(seeded[1], false), 'Папка для заметки (пусто — без папки)');
    await page.waitForTimeout(100);
    assert.deepEqual(server.notesRequests('save'), []);

    await move(seeded[1], '   ');
    await eventually(async () => (await toastText(page)) === 'Заметка перемещена', { message: 'the toast' });
    const [save] = server.notesRequests('save');
    assert.deepEqual(save.body, {
      action: 'save', id: seeded[1].id, title: 'Вторая', body: '# Вторая\n\nтекст', tags: ['work', 'дом'], folder: '',
      expected_revision: seeded[1].revision, source: 'page',
    });
    await move(seeded[0], ' x/y ');
    await eventually(() => server.notesRequests('save').length === 2, { message: 'the second move' });
    await eventually(async () => (await page.$$eval('#folderOptions option', (o) => o.map((x) => x.value))).includes('x/y'),
      { message: 'the folder suggestions' });
    assert.equal(server.notesOf(subject).find((n) => n.id === seeded[0].id).folder, 'x/y');
  });

  it('removes a tag from its notes one after the other, skipping and not counting a failed save', async () => {
    const { page, subject } = await pageWith(notesFixture);
    await page.click('#modeTags');
    server.requests.length = 0;
    server.fail({ action: 'save', times: 1, status: 409, error: 'revision conflict' });
    await rightClick(page, '#tagList .folder-main[data-tag="work"]');
    const asked = answerDialog(page, true);
    await chooseItem(page, 'Убрать тег из заметок');
    assert.equal(await asked, 'Убрать тег #work из 3 заметок?');
    await eventually(async () => (await toastText(page)) === 'Тег убран из 2 заметок', { message: 'the toast' });
    const calls = server.notesRequests().map((r) => r.body.action).filter((a) => a === 'get' || a === 'save');
    assert.deepEqual(calls, ['get', 'save', 'get', 'save', 'get', 'save']);
    const tagsLeft = server.notesOf(subject).map((n) => n.tags);
    assert.deepEqual(tagsLeft.filter((t) => t.some((x) => x.toLowerCase() === 'work')).length, 1);
    assert.ok(tagsLeft.some((t) => t.length === 1 && t[0] === 'дом'));

    // A tag no loaded note carries.
    await probeCall(page, 'removeTag', 'нет');
    assert.equal(await toastText(page), 'У этого тега нет заметок');
  });

  it('shows one toast with the message when an edit, duplicate or move fails', async () => {
    const { page, seeded } = await pageWith(notesFixture);
    for (const item of ['Изменить', 'Изменить теги', 'Дублировать', 'Переместить в папку…']) {
      server.fail({ action: 'get', times: 1, status: 500, error: `сломано: ${item}` });
      await rightClick(page, `#list .note-item[data-note-id="${seeded[1].id}"]`);
      await chooseItem(page, item);
      await eventually(async () => (await toastText(page)) === `сломано: ${item}`, { message: item });
    }
    assert.deepEqual(server.notesRequests('save'), []);
    assert.equal(await page.$eval('#modal', (m) => m.classList.contains('hidden')), true);
  });

  it('saves nothing, and says so, when the server answers a read without the note', async () => {
    const { page, subject, seeded } = await pageWith(notesFixture);
    const stored = JSON.stringify(server.notesOf(subject));
    // Every prompt gets a folder and every question a yes, so that only the missing note stops a save.
    page.on('dialog', (dialog) => dialog.accept(dialog.type() === 'prompt' ? 'куда-то' : undefined));
    server.fail({ action: 'get', body: { ok: true } });
    const unread = 'Не удалось прочитать заметку: Заметка не найдена';
    const cases = [
      ['#list', `.note-item[data-note-id="${seeded[1].id}"]`, 'Изменить', unread],
      ['#list', `.note-item[data-note-id="${seeded[1].id}"]`, 'Изменить теги', unread],
      ['#list', `.note-item[data-note-id="${seeded[1].id}"]`, 'Дублировать', unread],
      ['#list', `.note-item[data-note-id="${seeded[1].id}"]`, 'Переместить в папку…', unread],
      ['#tagList', '.folder-main[data-tag="дом"]', 'Убрать тег из заметок', 'Не удалось изменить заметки'],
    ];
    for (const [container, row, item, message] of cases) {
      if (container === '#tagList') await page.click('#modeTags');
      await page.$eval('#toast', (t) => { t.textContent = ''; });
      await rightClick(page, `${container} ${row}`);
      await chooseItem(page, item);
      await eventually(async () => (await toastText(page)) === message, { message: item });
      assert.equal(await page.$eval('#modal', (m) => m.classList.contains('hidden')), true, item);
    }
    assert.deepEqual(server.notesRequests('save'), []);
    assert.equal(JSON.stringify(server.notesOf(subject)), stored);
  });

  it('opens, edits, shows the history of, copies, downloads and discusses a note', async () => {
    const { page, seeded } = await pageWith(notesFixture);
    const row = `#list .note-item[data-note-id="${seeded[0].id}"]`;
    const fromMenu = async (label) => {
      await rightClick(page, row);
      await chooseItem(page, label);
    };
    await fromMenu('Открыть');
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[0].id, { message: 'the selection' });

    await fromMenu('Изменить');
    await eventually(() => page.$eval('#modal', (m) => !m.classList.contains('hidden')), { message: 'the editor' });
    assert.deepEqual(await page.evaluate(() => [editTitle.value, editFolder.value, editTags.value, editBody.value]),
      ['', 'a/b', 'Work', 'без заголовка']);
    await page.click('#modalCancel');

    await probeCall(page, 'selectNote', seeded[1].id);
    await fromMenu('История версий');
    await eventually(async () => (await probeGet(page, 'currentTab')) === 'history' &&
      (await probeGet(page, 'selectedId')) === seeded[0].id, { message: 'the history tab' });
    assert.equal(await page.$eval('#detail .tab.active', (t) => t.textContent), 'История');

    await page.evaluate(() => {
      window.copied = [];
      navigator.clipboard.writeText = async (text) => { window.copied.push(text); };
    });
    await fromMenu('Копировать ID');
    await eventually(async () => (await toastText(page)) === 'ID скопирован', { message: 'the copy' });
    assert.deepEqual(await page.evaluate(() => window.copied), [seeded[0].id]);

    // The download carries the whole note, fetched first.
    const [file] = await Promise.all([page.waitForEvent('download'), fromMenu('Скачать .md')]);
    assert.equal(file.suggestedFilename(), `${seeded[0].id}.md`);
    const text = await readFile(await file.path(), 'utf8');
    assert.match(text, /\nбез заголовка$/);
    assert.match(text, /^created_at: "\d{4}-/m);

    // The chat gets the note's title and id once its widget has loaded.
    await eventually(() => probeGet(page, 'chatReady'), { message: 'the chat frame' });
    await fromMenu('Обсудить с секретарём');
    const received = await eventually(async () => {
      const frame = page.frame({ url: /\/widget\?/ });
      const messages = frame ? await frame.evaluate(() => window.received) : [];
      return messages.length ? messages : null;
    }, { message: 'the message in the chat' });
    assert.deepEqual(received.map((m) => m.data), [{ type: 'velmora:send', text: `Обсуди заметку <Без названия> (id ${seeded[0].id}).` }]);
    assert.equal(await toastText(page), 'Отправлено в чат');
  });

  it('copies with the text area when the clipboard refuses, and says so when that fails too', async () => {
    const { page } = await pageWith(notesFixture);
    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new Error('denied'));
    });
    await probeCall(page, 'copyText', 'Work', 'Тег скопирован');
    assert.equal(await toastText(page), 'Тег скопирован');
    assert.equal(await page.$('body > textarea'), null);
    await page.evaluate(() => { document.execCommand = () => false; });
    await probeCall(page, 'copyText', 'Work');
    assert.equal(await toastText(page), 'Не удалось скопировать');
    await page.evaluate(() => { document.execCommand = () => { throw new Error('no'); }; });
    await probeCall(page, 'copyText', 'x');
    assert.equal(await toastText(page), 'Не удалось скопировать');
    assert.equal(await page.$('body > textarea'), null);
  });

  it('runs the folder menu: open, new note in the folder, new subfolder, collapse and delete', async () => {
    const { page } = await pageWith(notesFixture);
    await page.click('#modeFolders');
    const fromMenu = async (folder, label, answer) => {
      await rightClick(page, `#folderList .folder-main[data-folder="${folder}"]`);
      const asked = answer === undefined ? null : answerDialog(page, answer);
      await chooseItem(page, label);
      return asked;
    };
    await fromMenu('a/b', 'Свернуть');
    assert.equal((await readStorage(page)).notes_folder_collapsed, '["a/b"]');

    await fromMenu('a/b', 'Новая заметка');
    await eventually(() => page.$eval('#modal', (m) => !m.classList.contains('hidden')), { message: 'the editor' });
    assert.equal(await page.$eval('#editFolder', (f) => f.value), 'a/b');
    assert.equal(await probeGet(page, 'selectedFolder'), 'a/b');
    await page.click('#modalCancel');
    const none = await probeGet(page, 'NO_FOLDER_KEY');
    await fromMenu(none, 'Новая заметка');
    assert.equal(await page.$eval('#editFolder', (f) => f.value), '');
    await page.click('#modalCancel');

    const created = () => server.notesRequests('folder_create').map((r) => r.body.folder);
    assert.equal(await fromMenu('', 'Новая подпапка', ' верх '), 'Имя подпапки');
    await eventually(async () => (await toastText(page)) === 'Подпапка создана', { message: 'the toast' });
    await fromMenu(none, 'Новая подпапка', 'тоже');
    await fromMenu('a', 'Новая подпапка', 'c');
    await fromMenu('a', 'Новая подпапка', false);
    await eventually(() => created().length === 3, { message: 'the folders' });
    assert.deepEqual(created(), ['верх', 'тоже', 'a/c']);
    server.fail({ action: 'folder_create', times: 1, status: 400, error: 'есть' });
    await fromMenu('a', 'Новая подпапка', 'c');
    await eventually(async () => (await toastText(page)) === 'Не удалось создать подпапку: есть', { message: 'the failure' });

    await page.click('#modeFolders');
    await fromMenu('a/b', 'Открыть заметки');
    assert.deepEqual([await probeGet(page, 'leftMode'), await probeGet(page, 'selectedFolder')], ['notes', 'a/b']);
    await page.click('#modeFolders');
    assert.equal(await fromMenu('a/b', 'Удалить папку', true), 'Удалить папку «a/b» и вложенные?\nЗаметки останутся и станут «Без папки».');
    await eventually(async () => (await toastText(page)) === 'Папка удалена', { message: 'the deletion' });
    assert.equal(await probeGet(page, 'selectedFolder'), '');
  });

  it('runs the tag menu: show notes, set an icon, refresh every icon, copy', async () => {
    const { page } = await pageWith(notesFixture);
    await page.click('#modeTags');
    const fromMenu = async (label, answer) => {
      await rightClick(page, '#tagList .folder-main[data-tag="дом"]');
      const asked = answer === undefined ? null : answerDialog(page, answer);
      await chooseItem(page, label);
      return asked;
    };
    await fromMenu('Показать заметки');
    assert.deepEqual([await probeGet(page, 'selectedTag'), await probeGet(page, 'leftMode')], ['дом', 'tags']);

    let prompted = null;
    page.once('dialog', async (dialog) => {
      prompted = [dialog.message(), dialog.defaultValue()];
      await dialog.accept(' 🏡 ');
    });
    await fromMenu('Задать иконку');
    await eventually(async () => (await toastText(page)) === 'Иконка тега обновлена', { message: 'the icon' });
    assert.deepEqual(prompted, ['Emoji для тега #дом', '🏠']);
    assert.deepEqual(server.notesRequests('tag_set_icon').map((r) => r.body), [{ action: 'tag_set_icon', tag: 'дом', icon: '🏡' }]);
    assert.equal(await page.$eval('#tagList .folder-main[data-tag="дом"] .folder-icon', (i) => i.textContent), '🏡');

    assert.equal(await fromMenu('Обновить иконки всех тегов', false), 'Обновить иконки всех тегов через LLM?');
    assert.deepEqual(server.notesRequests('tag_icons_backfill'), []);
    await fromMenu('Обновить иконки всех тегов', true);
    await eventually(async () => (await toastText(page)) === 'Иконки тегов обновлены', { message: 'the backfill' });
    assert.deepEqual(server.notesRequests('tag_icons_backfill').map((r) => r.body), [{ action: 'tag_icons_backfill' }]);

    await page.evaluate(() => {
      window.copied = [];
      navigator.clipboard.writeText = async (text) => { window.copied.push(text); };
    });
    await fromMenu('Копировать тег');
    await eventually(async () => (await toastText(page)) === 'Тег скопирован', { message: 'the copy' });
    assert.deepEqual(await page.evaluate(() => window.copied), ['дом']);
  });
});
