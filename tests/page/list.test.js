// The sidebar's note list, count line, filter line, tag cloud, tag icons and folder suggestions,
// drawn by the assembled page from the notes of the stand-in server.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSuite, openPage, probeGet, probeSet, probeCall, eventually, datedNotes } from './harness.js';

// What the sidebar shows, read from the document.
const sidebar = (page) => page.evaluate(() => {
  const filter = document.getElementById('folderFilter');
  return {
    count: document.getElementById('count').textContent,
    rows: [...document.querySelectorAll('#list .note-item')].map((row) => row.querySelector('.note-title').textContent),
    empty: document.querySelector('#list .empty')?.textContent ?? null,
    filter: filter.style.display === 'none' ? null : filter.textContent,
  };
});

const cloud = (page) => page.evaluate(() => ({
  shown: document.getElementById('tagsWrap').style.display !== 'none',
  buttons: [...document.querySelectorAll('#tags .tag-filter')].map((b) => ({
    text: [...b.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join(''),
    count: b.querySelector('.tag-count')?.textContent ?? null,
    active: b.classList.contains('active'),
  })),
}));

// The view switches that show the tag cloud, the excerpts and the row tags, which these tests
// look at and click; all of them are off by default.
const EVERYTHING_SHOWN = {
  notes_view_v1: JSON.stringify({ tagsCloud: true, quickActions: true, snippets: true, noteTags: true }),
};

async function setFilters(page, folder, tag) {
  await probeSet(page, 'selectedFolder', folder);
  await probeSet(page, 'selectedTag', tag);
  await probeCall(page, 'renderList');
}

describe('note list', () => {
  let browser;
  let server;
  const { openAccount } = usePageSuite({}, (b, s) => {
    browser = b;
    server = s;
  });
  let account; // the account pageWith opened last

  // A signed-in page whose account holds `list` (oldest first); waits for the first list.
  async function pageWith(list) {
    const opened = await openAccount(list, { storage: EVERYTHING_SHOWN });
    account = opened;
    await eventually(async () => (await probeGet(opened.page, 'notes')).length === list.length, { message: 'the list' });
    return opened.page;
  }

  it('filters by folder prefix and by tag regardless of case, and says so in the count and empty lines', async () => {
    const page = await pageWith(datedNotes(6, (i) => [
      { title: 'в a', folder: 'a', tags: ['Work'] },
      { title: 'в a/b', folder: 'a/b', tags: ['work'] },
      { title: 'в ab', folder: 'ab', tags: ['Work'] },
      { title: 'без папки', folder: '', tags: ['дом'] },
      { title: 'пустая папка', folder: '', tags: [] },
      { title: 'в c', folder: 'c', tags: ['дом'] },
    ][i]));
    const none = await probeGet(page, 'NO_FOLDER_KEY');
    const cases = [
      ['', '', ['в c', 'пустая папка', 'без папки', 'в ab', 'в a/b', 'в a'], '6 заметок', null],
      ['a', '', ['в a/b', 'в a'], '2 заметки · 📁 a', null],
      [none, '', ['пустая папка', 'без папки'], '2 заметки · 📁 без папки', null],
      ['', 'WORK', ['в ab', 'в a/b', 'в a'], '3 заметки · #WORK', null],
      ['a', 'work', ['в a/b', 'в a'], '2 заметки · 📁 a · #work', null],
      [none, 'дом', ['без папки'], '1 заметка · 📁 без папки · #дом', null],
      ['a', 'дом', [], '0 заметок · 📁 a · #дом', 'Нет заметок в папке «a»'],
      [none, 'нет', [], '0 заметок · 📁 без папки · #нет', 'Нет заметок без папки'],
      ['', 'нет', [], '0 заметок · #нет', 'Нет заметок с тегом #нет'],
      ['zz', '', [], '0 заметок · 📁 zz', 'Нет заметок в папке «zz»'],
    ];
    for (const [folder, tag, rows, count, empty] of cases) {
      await setFilters(page, folder, tag);
      const shown = await sidebar(page);
      const label = JSON.stringify([folder, tag]);
      assert.deepEqual(shown.rows, rows, label);
      assert.equal(shown.count, count, label);
      assert.equal(shown.empty, empty, label);
    }
  });

  it('counts notes with the Russian plural forms', async () => {
    const page = await pageWith([]);
    for (const [n, count] of [[0, '0 заметок'], [1, '1 заметка'], [3, '3 заметки'], [12, '12 заметок'], [21, '21 заметка'], [104, '104 заметки'], [111, '111 заметок']]) {
      await probeSet(page, 'notes', Array.from({ length: n }, (_, i) => ({ id: `x${i}`, title: `t${i}`, tags: [] })));
      await probeCall(page, 'renderList');
      assert.equal((await sidebar(page)).count, count);
    }
    assert.equal((await sidebar(page)).rows.length, 111);
    await probeSet(page, 'notes', []);
    await probeCall(page, 'renderList');
    assert.equal((await sidebar(page)).empty, 'Пока нет заметок. Создайте первую.');
  });

  it('draws a row per note: icon, title, date, five tags, folder, open tasks, snippet', async () => {
    const page = await pageWith([]);
    const long = 'слово '.repeat(40);
    await probeSet(page, 'notes', [
      { id: 'n1', title: 'Полная', updated_at: '2024-03-05T10:20:00Z', tags: ['a1', 'a2', 'a3', 'a4', 'a5', 'a6', 'a7'], folder: 'Дом/Кухня', todos_open: 2, snippet: 'кусок\n\nтекста', body: 'не это' },
      { id: 'n2', title: '', tags: [], folder: '   ', todos_open: 0, body: long },
      { id: 'n3', title: 'Одна задача', todos_open: 21, icon: '🔥', tags: ['идея'] },
      { id: 'n4', title: 'Пять <b>задач</b>', todos_open: 5, folder: '<i>f</i>', tags: ['<u>t</u>'] },
    ]);
    await probeSet(page, 'selectedId', 'n3');
    await probeCall(page, 'renderList');
    const rows = await page.$$eval('#list .note-item', (items) => items.map((row) => ({
      tag: row.tagName,
      type: row.type,
      id: row.dataset.noteId,
      active: row.classList.contains('active'),
      top: [...row.querySelector('.note-item-top').children].map((c) => [c.className, c.textContent]),
      tags: [...row.querySelectorAll('.note-tags .tag')].map((t) => t.textContent),
      folder: row.querySelector('.note-folder')?.textContent ?? null,
      todos: row.querySelector('.note-todos')?.textContent ?? null,
      snippet: row.querySelector('.note-snippet').textContent,
      order: [...row.children].map((c) => c.className),
    })));
    const date = await probeCall(page, 'fmtDate', '2024-03-05T10:20:00Z');
    assert.deepEqual(rows[0], {
      tag: 'BUTTON',
      type: 'button',
      id: 'n1',
      active: false,
      top: [['note-icon', '🏷'], ['note-title', 'Полная'], ['note-date', date.value], ['item-menu', '⋯']],
      tags: ['🏷a1', '🏷a2', '🏷a3', '🏷a4', '🏷a5'],
      folder: '📁 Дом/Кухня',
      todos: '☑ 2 задачи',
      snippet: 'кусок текста',
      order: ['note-item-top', 'note-tags', 'note-folder', 'note-todos', 'note-snippet'],
    });
    assert.equal(rows[1].top[1][1], 'Без названия');
    assert.equal(rows[1].top[0][1], '📝');
    assert.deepEqual([rows[1].folder, rows[1].todos], [null, null]);
    assert.equal(rows[1].snippet, `${long.trim().slice(0, 159)}…`);
    assert.deepEqual(rows[1].order, ['note-item-top', 'note-snippet']);
    assert.equal(rows[2].active, true);
    assert.equal(rows[2].top[0][1], '🔥');
    assert.equal(rows[2].todos, '☑ 21 задача');
    assert.equal(rows[3].todos, '☑ 5 задач');
    assert.equal(rows[3].snippet, '');
    // Note texts are never read as markup.
    assert.deepEqual([rows[3].top[1][1], rows[3].folder, rows[3].tags[0]], ['Пять <b>задач</b>', '📁 <i>f</i>', '🏷<u>t</u>']);
    assert.equal(await page.$('#list b, #list i, #list u'), null);
  });

  it('opens a note on a row click and filters on a chip click without opening', async () => {
    const page = await pageWith(datedNotes(3, (i) => ({ title: `Заметка ${i}`, body: `Текст ${i}`, tags: [`тег${i}`] })));
    const [oldest, middle] = server.notesOf(account.subject);
    await page.click(`#list .note-item[data-note-id="${middle.id}"] .note-title`);
    await eventually(async () => (await probeGet(page, 'selectedId')) === middle.id, { message: 'the selection' });
    assert.equal(await page.$eval('#list .note-item.active', (row) => row.dataset.noteId), middle.id);
    assert.equal(await page.$eval('#detail .detail-title-text', (t) => t.textContent), 'Заметка 1');

    const gets = server.notesRequests('get').length;
    await page.click(`#list .note-item[data-note-id="${oldest.id}"] .tag-clickable`);
    assert.equal(await probeGet(page, 'selectedTag'), 'тег0');
    assert.deepEqual((await sidebar(page)).rows, ['Заметка 0']);
    await page.waitForTimeout(100);
    assert.equal(server.notesRequests('get').length, gets);
    assert.equal(await probeGet(page, 'selectedId'), middle.id);
  });

  it('shows a filter line whose resets clear one filter each', async () => {
    const page = await pageWith(datedNotes(2, (i) => ({ title: `N${i}`, folder: i ? 'a/b' : '', tags: ['x'] })));
    assert.equal((await sidebar(page)).filter, null);

    await setFilters(page, await probeGet(page, 'NO_FOLDER_KEY'), '');
    assert.equal((await sidebar(page)).filter, 'Папка:Без папки×');
    await setFilters(page, 'a/b', 'X');
    assert.equal((await sidebar(page)).filter, 'Папка:a/b×·Тег:#X×');
    const resets = await page.$$eval('#folderFilter .link-btn', (b) => b.map((x) => [x.type, x.title]));
    assert.deepEqual(resets, [['button', 'Сбросить папку'], ['button', 'Сбросить тег']]);

    await page.click('#folderFilter .link-btn[title="Сбросить папку"]');
    assert.equal(await probeGet(page, 'selectedFolder'), '');
    assert.deepEqual(await sidebar(page), { count: '2 заметки · #X', rows: ['N1', 'N0'], empty: null, filter: 'Тег:#X×' });
    await page.click('#folderFilter .link-btn[title="Сбросить тег"]');
    assert.equal(await probeGet(page, 'selectedTag'), '');
    assert.deepEqual(await sidebar(page), { count: '2 заметки', rows: ['N1', 'N0'], empty: null, filter: null });
  });

  it('toggles the tag filter in any case, keeps the folder filter and scrolls the list to the top', async () => {
    const page = await pageWith(datedNotes(40, (i) => ({ title: `N${i}`, folder: 'f', tags: ['Work'] })));
    await probeSet(page, 'selectedFolder', 'f');
    await page.$eval('#list', (list) => { list.style.flex = 'none'; list.style.height = '200px'; });
    await probeCall(page, 'renderList');
    await page.$eval('#list', (list) => { list.scrollTop = 300; });
    assert.equal(await page.$eval('#list', (list) => list.scrollTop), 300);

    // A rebuild keeps the offset.
    await probeCall(page, 'renderList');
    assert.equal(await page.$eval('#list', (list) => list.scrollTop), 300);

    await probeCall(page, 'selectTag', 'work');
    assert.equal(await probeGet(page, 'selectedTag'), 'work');
    assert.equal(await page.$eval('#list', (list) => list.scrollTop), 0);
    assert.equal(await probeGet(page, 'selectedFolder'), 'f');
    await probeCall(page, 'selectTag', 'WORK');
    assert.equal(await probeGet(page, 'selectedTag'), '');
    await probeCall(page, 'selectTag', 'Work');
    await probeCall(page, 'selectTag', '');
    assert.equal(await probeGet(page, 'selectedTag'), '');
  });

  it('searching draws the matching notes only', async () => {
    const page = await pageWith(datedNotes(3, (i) => ({ title: ['Молоко', 'Хлеб', 'Молоко и хлеб'][i] })));
    await page.fill('#search', 'молоко');
    await eventually(async () => (await sidebar(page)).rows.length === 2, { message: 'the search results' });
    assert.deepEqual((await sidebar(page)).rows, ['Молоко и хлеб', 'Молоко']);
  });
});

describe('tag cloud', () => {
  let server;
  let page;

  // One page for the whole suite: the tests look at the same drawn note or cloud.
  usePageSuite({}, async (browser, started) => {
    server = started;
    ({ page } = await openPage(browser, server, { signedAs: 'cloud-user', storage: EVERYTHING_SHOWN }));
  });

  async function drawCloud(notesList, tag = '') {
    await probeSet(page, 'notes', notesList);
    await probeSet(page, 'selectedTag', tag);
    await probeCall(page, 'renderTags');
    return cloud(page);
  }

  it('counts exact trimmed texts, most used first, then in locale order', async () => {
    const shown = await drawCloud([
      { tags: ['work', ' Work ', 'дом'] },
      { tags: ['Work', 'work', '', '  ', 'ёж'] },
      { tags: ['яблоко', 'дом', 'Work'] },
      { tags: ['constructor', '__proto__', 'toString'] },
      {},
    ]);
    assert.equal(shown.shown, true);
    assert.deepEqual(shown.buttons.map((b) => [b.text, b.count, b.active]), [
      ['Все', null, true],
      ['Work', '3', false],
      ['work', '2', false],
      ['дом', '2', false],
      ['__proto__', '1', false],
      ['constructor', '1', false],
      ['toString', '1', false],
      ['ёж', '1', false],
      ['яблоко', '1', false],
    ]);
    // Both spellings list the notes of both.
    await page.click('#tags .tag-filter:nth-child(3)');
    assert.equal(await probeGet(page, 'selectedTag'), 'work');
    const marks = (await cloud(page)).buttons.map((b) => b.active);
    assert.deepEqual(marks.slice(0, 4), [false, true, true, false]);
    assert.equal(await page.$$eval('#list .note-item', (rows) => rows.length), 3);
  });

  it('keeps the active filter with count 0 when no note carries it', async () => {
    const shown = await drawCloud([{ tags: ['a'] }], 'Потерянный');
    assert.deepEqual(shown.buttons.map((b) => [b.text, b.count, b.active]), [
      ['Все', null, false],
      ['a', '1', false],
      ['Потерянный', '0', true],
    ]);
  });

  it('hides itself when there are no tags', async () => {
    await drawCloud([{ tags: ['a'] }]);
    const shown = await drawCloud([{ tags: [] }, { title: 'без тегов' }]);
    assert.deepEqual(shown, { shown: false, buttons: [] });
    assert.equal(await probeGet(page, 'tagsSignature'), 'empty');
  });

  it('leaves its elements and scroll offset alone while the tags do not change', async () => {
    const many = Array.from({ length: 60 }, (_, i) => ({ tags: [`тег-${String(i).padStart(2, '0')}`] }));
    await drawCloud(many);
    await page.$eval('#tags', (tags) => {
      tags.scrollTop = 40;
      tags.firstChild.dataset.marker = 'kept';
    });
    // A refresh that brings the same tags (in other notes) skips the rebuild.
    await drawCloud([...many].reverse());
    assert.equal(await page.$eval('#tags', (tags) => tags.firstChild.dataset.marker), 'kept');
    assert.equal(await page.$eval('#tags', (tags) => tags.scrollTop), 40);
    // A changed count rebuilds it, at the same offset.
    await drawCloud([...many, { tags: ['тег-00'] }]);
    assert.equal(await page.$eval('#tags', (tags) => tags.firstChild.dataset.marker), undefined);
    assert.equal(await page.$eval('#tags', (tags) => tags.scrollTop), 40);
  });

  it('gives tags and notes their icons', async () => {
    // Parsed in the page, so that "__proto__" is an own entry as in a server reply.
    await page.evaluate(() => window.__pageProbe.set('tagMetaCache',
      JSON.parse('{"Работа":{"icon":"🛠"},"пусто":{"icon":""},"__proto__":{"icon":"🧱"}}')));
    const cases = [
      ['Проекты', '📦'],
      ['  идея ', '💡'],
      ['работа/идеи', '💡'],
      ['идеи/работа', '💼'],
      ['нечто/ дом ', '🏠'],
      ['учеба', '🏷'],
      ['учёба', '📚'],
      ['семья', '👨‍👩‍👧'],
      ['Работа', '🛠'],
      ['работа', '💼'],
      ['пусто', '🏷'],
      ['__proto__', '🧱'],
      ['constructor', '🏷'],
      ['toString', '🏷'],
      ['hasOwnProperty', '🏷'],
      ['', '🏷'],
    ];
    for (const [tag, icon] of cases) assert.equal((await probeCall(page, 'tagIcon', tag)).value, icon, tag);
    const notesCases = [
      [{ icon: '🔥', tags: ['идея'] }, '🔥'],
      [{ icon: '', tags: ['отпуск', 'идея'] }, '🏖️'],
      [{ tags: [] }, '📝'],
      [{}, '📝'],
    ];
    for (const [note, icon] of notesCases) assert.equal((await probeCall(page, 'noteIcon', note)).value, icon, JSON.stringify(note));
  });

  it('offers the server folders for the editor, else the folders of the loaded notes', async () => {
    const options = () => page.$$eval('#folderOptions option', (list) => list.map((o) => o.value));
    await probeSet(page, 'folderCache', { folders: [{ name: 'Я' }, { name: 'А/Б' }], unfiled: 0 });
    await probeCall(page, 'renderFolderOptions');
    assert.deepEqual(await options(), ['Я', 'А/Б']);

    await probeSet(page, 'folderCache', null);
    await probeSet(page, 'notes', [{ folder: ' Работа ' }, { folder: 'дом' }, { folder: '' }, { folder: 'Работа' }, {}, { folder: 'Архив' }]);
    await probeCall(page, 'renderFolderOptions');
    assert.deepEqual(await options(), ['Архив', 'дом', 'Работа']);
  });
});
