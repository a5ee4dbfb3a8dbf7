// The sidebar's keyboard navigation: the mark it moves over the rows of the current mode, when it
// takes a key and when it leaves the key alone, and the trees' Right and Left.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSuite, probeGet, probeCall, eventually, nextFrames, focusAt } from './harness.js';

// The marked elements: a note row's title, or a tree row's label.
const marked = (page) => page.$$eval('.kb-focus', (items) => items.map((item) => {
  const title = item.querySelector('.note-title, .tree-note-title, .folder-label');
  return title ? title.textContent : item.className;
}));
// Presses a key and tells whether the page prevented its default.
const press = (page, key) => page.evaluate((k) => new Promise((resolve) => {
  document.addEventListener('keydown', (event) => resolve(event.defaultPrevented), { once: true });
  const target = document.activeElement || document.body;
  const [mod, name] = k.includes('+') ? k.split('+') : [null, k];
  target.dispatchEvent(new KeyboardEvent('keydown', {
    key: name, bubbles: true, cancelable: true, ctrlKey: mod === 'Control', altKey: mod === 'Alt', metaKey: mod === 'Meta',
  }));
}), key);

describe('sidebar keys', () => {
  const { openAccount } = usePageSuite();

  // A signed-in page whose account holds `list` (oldest first), the newest note selected when
  // there is one, and the sidebar pressed.
  async function pageWith(list, storage = {}) {
    const { page, seeded } = await openAccount(list, { storage });
    await page.setViewportSize({ width: 1280, height: 700 });
    await eventually(async () => (await probeGet(page, 'notes')).length === list.length &&
      !(await probeGet(page, 'refreshInFlight')) && (!list.length || (await probeGet(page, 'selectedId'))),
    { message: 'the list' });
    await page.dispatchEvent('#leftPanel .brand', 'pointerdown');
    return { page, seeded };
  }

  // Switches to a tree and waits for the reload it starts: a later redraw of the tree would drop the
  // mark.
  async function openTree(page, mode) {
    await page.click(mode);
    await eventually(async () => !(await probeGet(page, 'refreshInFlight')), { message: 'the reload' });
  }

  const titled = (count) => Array.from({ length: count }, (_, i) => ({ title: `N${i}`, body: `текст ${i}` }));

  it('does nothing without rows, and Enter without a mark only marks the first row', async () => {
    const { page } = await pageWith([]);
    for (const key of ['ArrowDown', 'ArrowUp', 'Home', 'End', 'Enter']) {
      await press(page, key);
      assert.deepEqual(await marked(page), [], key);
    }
    const { page: full } = await pageWith(titled(3));
    await full.evaluate(() => window.__pageProbe.call('forgetSelection', []));
    await full.evaluate(() => window.__pageProbe.call('renderList', []));
    assert.equal(await press(full, 'Enter'), true);
    assert.deepEqual(await marked(full), ['N2']);
    assert.equal(await probeGet(full, 'selectedId'), null);
  });

  it('walks the rows with Up, Down, Home and End, holding at the ends and scrolling the mark into view', async () => {
    const { page } = await pageWith(titled(40));
    await probeCall(page, 'forgetSelection');
    await probeCall(page, 'renderList');
    await press(page, 'ArrowUp');
    assert.deepEqual(await marked(page), ['N0']);
    await press(page, 'ArrowDown');
    assert.deepEqual(await marked(page), ['N0']);
    await press(page, 'Home');
    assert.deepEqual(await marked(page), ['N39']);
    await press(page, 'ArrowDown');
    await press(page, 'ArrowDown');
    assert.deepEqual(await marked(page), ['N37']);
    await press(page, 'End');
    const shown = await page.$eval('#list', (list) => {
      const row = list.querySelector('.kb-focus').getBoundingClientRect();
      const box = list.getBoundingClientRect();
      return row.top >= box.top && row.bottom <= box.bottom && list.scrollTop > 0;
    });
    assert.equal(shown, true);
    await press(page, 'Home');
    const first = await page.$eval('#list', (list) => {
      const row = list.querySelector('.kb-focus').getBoundingClientRect();
      return row.top >= list.getBoundingClientRect().top && list.scrollTop < row.height;
    });
    assert.equal(first, true);

    // Without a mark, the keys start from the selected note's row.
    await probeCall(page, 'selectNote', (await probeGet(page, 'notes'))[5].id);
    await press(page, 'ArrowDown');
    assert.deepEqual(await marked(page), ['N33']);
  });

  it('leaves keys alone in text fields, with modifiers, under a dialog, with the sidebar hidden or not active', async () => {
    const { page } = await pageWith(titled(3));
    const unmarked = async (label) => assert.deepEqual(await marked(page), [], label);
    await page.focus('#search');
    assert.equal(await press(page, 'ArrowDown'), false);
    await unmarked('search');
    await page.evaluate(() => document.activeElement.blur());
    for (const key of ['Control+ArrowDown', 'Alt+ArrowDown', 'Meta+ArrowDown']) {
      assert.equal(await press(page, key), false, key);
    }
    await unmarked('modifiers');
    for (const dialog of ['modal', 'viewModal']) {
      await page.$eval(`#${dialog}`, (d) => d.classList.remove('hidden'));
      assert.equal(await press(page, 'ArrowDown'), false, dialog);
      await page.$eval(`#${dialog}`, (d) => d.classList.add('hidden'));
    }
    await page.$eval('#app', (a) => a.classList.add('left-hidden'));
    assert.equal(await press(page, 'ArrowDown'), false);
    await page.$eval('#app', (a) => a.classList.remove('left-hidden'));
    await unmarked('dialogs and hidden sidebar');

    // Right and Left in the note list keep their default.
    assert.equal(await press(page, 'ArrowRight'), false);
    assert.equal(await press(page, 'ArrowLeft'), false);

    // A press in the detail panel ends the sidebar's turn; a focus inside the sidebar starts it.
    await page.dispatchEvent('#centerPanel', 'pointerdown');
    assert.equal(await press(page, 'ArrowDown'), false);
    await page.focus('#modeNotes');
    assert.equal(await press(page, 'ArrowDown'), true);
    assert.deepEqual(await marked(page), ['N1']);
  });

  it('lets Enter work a focused button of its own, and does nothing on a focused tag chip', async () => {
    // The list's tag chips shown, as the view settings allow.
    const { page } = await pageWith([{ title: 'с тегом', tags: ['t'] }], { notes_view_v1: '{"noteTags":true}' });
    const chip = '#list .tag-clickable';
    await page.focus(chip);
    assert.equal(await press(page, 'Enter'), false);
    assert.deepEqual(await marked(page), []);
    await page.focus('#newNote');
    await page.keyboard.press('Enter');
    await eventually(() => page.$eval('#modal', (m) => !m.classList.contains('hidden')), { message: 'the editor' });
  });

  it('opens the marked note with Enter and marks its row again after the list is rebuilt', async () => {
    const { page, seeded } = await pageWith(titled(3));
    await press(page, 'ArrowDown');
    assert.deepEqual(await marked(page), ['N1']);
    await press(page, 'Enter');
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[1].id, { message: 'the selection' });
    await eventually(async () => (await marked(page)).join() === 'N1', { message: 'the mark again' });
  });

  it('opens and closes the folder tree with Right and Left, and Enter filters by the marked folder', async () => {
    const { page, seeded } = await pageWith([
      { title: 'глубоко', folder: 'a/b' },
      { title: 'в a', folder: 'a' },
      { title: 'снаружи', folder: '' },
    ]);
    await openTree(page, '#modeFolders');
    await page.dispatchEvent('#leftPanel .brand', 'pointerdown');
    await probeCall(page, 'toggleFolder', 'a');
    // No mark: the keys start from the row of the current filter, "Все заметки".
    await press(page, 'ArrowDown');
    assert.deepEqual(await marked(page), ['Без папки']);
    for (const key of ['ArrowRight', 'ArrowLeft']) {
      assert.equal(await press(page, key), true, key);
      assert.deepEqual(await marked(page), ['Без папки'], key);
    }
    await press(page, 'ArrowDown');
    assert.deepEqual(await marked(page), ['a']);
    assert.equal(await press(page, 'ArrowLeft'), true);
    assert.equal(await page.$eval('#folderList .folder-node:has([data-folder="a"]) .folder-chev', (c) => c.textContent), '+');

    await press(page, 'ArrowRight');
    assert.equal(await page.$eval('#folderList .folder-node:has([data-folder="a"]) .folder-chev', (c) => c.textContent), '−');
    await eventually(async () => (await marked(page)).join() === 'a', { message: 'the mark on the opened folder' });
    await press(page, 'ArrowRight');
    assert.deepEqual(await marked(page), ['b']);
    await press(page, 'ArrowLeft');
    await eventually(async () => (await marked(page)).join() === 'b', { message: 'the mark on the closed folder' });
    assert.equal(await page.$eval('#folderList .folder-node:has([data-folder="a/b"]) .folder-chev', (c) => c.textContent), '+');
    await press(page, 'ArrowLeft');
    assert.equal(await page.$eval('#folderList .folder-node:has([data-folder="a/b"]) .folder-chev', (c) => c.textContent), '+');
    await press(page, 'ArrowDown');
    assert.deepEqual(await marked(page), ['в a']);
    assert.equal(await press(page, 'ArrowLeft'), true);
    assert.deepEqual(await marked(page), ['в a']);

    // Enter on a folder shows its notes and, a moment later, marks the selected note's row there.
    await press(page, 'Home');
    await press(page, 'ArrowDown');
    await press(page, 'ArrowDown');
    await probeCall(page, 'selectNote', seeded[0].id, false);
    await press(page, 'Enter');
    assert.deepEqual([await probeGet(page, 'leftMode'), await probeGet(page, 'selectedFolder')], ['notes', 'a']);
    await eventually(async () => (await marked(page)).join() === 'глубоко', { message: 'the selected note marked' });
    await probeCall(page, 'selectNote', seeded[2].id, false);
    await openTree(page, '#modeFolders');
    await page.dispatchEvent('#leftPanel .brand', 'pointerdown');
    await press(page, 'End');
    await press(page, 'ArrowUp');
    await press(page, 'ArrowUp');
    assert.deepEqual(await marked(page), ['a']);
    await press(page, 'Enter');
    await eventually(async () => (await marked(page)).join() === 'в a', { message: 'the first row marked' });
  });

  it('opens with Enter the row that Tab brought the focus to, in a tree and in the list', async () => {
    const { page, seeded } = await pageWith([
      { title: 'снаружи', folder: '' },
      { title: 'первая в a', folder: 'a' },
      { title: 'вторая в a', folder: 'a' },
    ]);
    const focusedNote = () => page.evaluate(() => document.activeElement.dataset.noteId);
    // In the tree, "Все заметки" (the filter's row) would be the anchor: the focused row is.
    await openTree(page, '#modeFolders');
    await page.focus('#folderList .folder-node:has([data-folder="a"]) .folder-delete');
    await page.keyboard.press('Tab');
    assert.equal(await focusedNote(), seeded[2].id);
    assert.deepEqual(await marked(page), ['вторая в a']);
    await page.keyboard.press('Enter');
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[2].id, { message: 'the tree note opened' });
    assert.equal(await probeGet(page, 'leftMode'), 'folders');
    await eventually(async () => (await marked(page)).join() === 'вторая в a', { message: 'its mark' });
    // The tree is drawn anew when the note opens; the keys go on once it is on screen, as a
    // person's would (a Tab within the same frame can find the new row's "⋯" not yet laid out).
    await nextFrames(page, 2);

    // Space, the button's own key, opens the next one the same way.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await focusedNote(), seeded[1].id);
    await page.keyboard.press(' ');
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[1].id, { message: 'the Space' });

    // In the list, a row reached with Tab takes the mark from the row clicked before it; the arrows
    // move the mark on from there, and Enter opens the marked row.
    await page.click('#modeNotes');
    await page.click(`#list .note-item[data-note-id="${seeded[2].id}"]`);
    await eventually(async () => (await marked(page)).join() === 'вторая в a', { message: 'the clicked row marked' });
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await focusedNote(), seeded[1].id);
    assert.deepEqual(await marked(page), ['первая в a']);
    await page.keyboard.press('Enter');
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[1].id, { message: 'the list row opened' });
    // The focus goes with Enter to the marked row it opened.
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await marked(page), ['снаружи']);
    await page.keyboard.press('Enter');
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[0].id, { message: 'the marked row opened' });
    assert.equal(await focusedNote(), seeded[0].id);
  });

  it('keeps the mark where the arrows moved it while an opened row waits to be marked again', async () => {
    const { page, seeded } = await pageWith([
      { title: 'снаружи', folder: '' },
      { title: 'первая в a', folder: 'a' },
      { title: 'вторая в a', folder: 'a' },
    ]);
    await page.click(`#list .note-item[data-note-id="${seeded[1].id}"]`);
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[1].id, { message: 'the clicked note opened' });
    // At once, before the opened row's own mark comes back.
    await page.keyboard.press('ArrowDown');
    await page.waitForTimeout(400);
    assert.deepEqual(await marked(page), ['снаружи']);
    await page.keyboard.press('Enter');
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[0].id, { message: 'the marked row opened' });
  });

  it('gives the focus, after Enter on a tree row, to the row where the work goes on', async () => {
    const { page, seeded } = await pageWith([
      { title: 'снаружи', folder: '', tags: ['t'] },
      { title: 'первая в a', folder: 'a' },
      { title: 'вторая в a', folder: 'a', tags: ['t'] },
    ]);
    await probeCall(page, 'selectNote', seeded[1].id);

    // A folder or tag row shows its notes: the focus is on the selected note's row there, else on
    // the first row, and the keys go on from it.
    await openTree(page, '#modeFolders');
    await page.focus('#folderList .folder-main[data-folder="a"]');
    await page.keyboard.press('Enter');
    await eventually(async () => (await focusAt(page)) === 'note первая в a', { message: 'the focus on the selected row' });
    assert.deepEqual(await marked(page), ['первая в a']);
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(await marked(page), ['вторая в a']);
    await page.keyboard.press('Tab');
    assert.equal(await focusAt(page), '⋯ первая в a');

    await openTree(page, '#modeTags');
    await page.focus('#tagList .folder-main[data-tag="t"]');
    await page.keyboard.press('Enter');
    await eventually(async () => (await focusAt(page)) === 'note вторая в a', { message: 'the focus on the first row' });
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await marked(page), ['снаружи']);

    // A note row marked while the focus is on another row: the focus goes to the opened row.
    await openTree(page, '#modeFolders');
    await page.focus('#folderList .folder-main[data-folder="a"]');
    await page.keyboard.press('End');
    const [last] = await marked(page);
    await page.keyboard.press('Enter');
    await eventually(async () => (await focusAt(page)) === `note ${last}`, { message: 'the focus on the opened row' });
    assert.equal(await probeGet(page, 'leftMode'), 'folders');
  });

  it('keeps the input focus on a clicked row when the list is rebuilt', async () => {
    const { page, seeded } = await pageWith(titled(4));
    const row = `#list .note-item[data-note-id="${seeded[1].id}"]`;
    await page.click(row);
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[1].id, { message: 'the selection' });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.noteId), seeded[1].id);
    assert.equal(await page.evaluate((r) => document.activeElement === document.querySelector(r), row), true);
    // The next Tab goes on from the row, to its "⋯" button.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.closest('.note-item')?.dataset.noteId), seeded[1].id);
  });
});
