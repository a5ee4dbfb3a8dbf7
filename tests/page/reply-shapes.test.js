// Server replies of the wrong shape: a note read with `get` that is not a whole note, and a list
// reply without its notes. Nothing is saved, copied or exported from them, and the user is told.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { usePageSuite, probeGet, probeCall, readStorage, eventually, nextFrames, openEditorWith } from './harness.js';

const UNREAD = 'Не удалось прочитать заметку: Заметка не найдена';
const UNREAD_BANNER = 'Не удалось прочитать заметки: Заметка не найдена';

// How a `get` reply's note is spoilt; `undefined` leaves the note out of the reply.
const MALFORMED = [
  ['no note', () => undefined],
  ['a text for the note', () => 'x'],
  ['an array for the note', (note) => [note]],
  ['no body', ({ body, ...rest }) => rest],
  ['a null body', (note) => ({ ...note, body: null })],
  ['a number for the body', (note) => ({ ...note, body: 42 })],
  ['a text for the tags', (note) => ({ ...note, tags: 'общий' })],
  ['no tags', ({ tags, ...rest }) => rest],
  ['a number among the tags', (note) => ({ ...note, tags: [...note.tags, 7] })],
  ['a number for the title', (note) => ({ ...note, title: 5 })],
  ['a null folder', (note) => ({ ...note, folder: null })],
  ['a text for the revision', (note) => ({ ...note, revision: String(note.revision) })],
  ['no id', ({ id, ...rest }) => rest],
  ['the id of another note', (note) => ({ ...note, id: `${note.id}x` })],
];

// What a whole note may lack: its title and its folder (none). (A missing revision is the store
// test's.)
const withoutOptional = ({ title, folder, ...rest }) => rest;

// How a save reply is spoilt, for the editor of a new note, of an existing one or both, and which
// member the page misses in it.
const SPOILT_SAVES = [
  ['no id', ['new', 'existing'], 'id', ({ id, ...rest }) => rest],
  ['a null id', ['new', 'existing'], 'id', (reply) => ({ ...reply, id: null })],
  ['a number for the id', ['new', 'existing'], 'id', (reply) => ({ ...reply, id: 7 })],
  ['an empty id', ['new', 'existing'], 'id', (reply) => ({ ...reply, id: '' })],
  ['the id of another note', ['existing'], 'id', (reply) => ({ ...reply, id: `${reply.id}x` })],
  ['a text for the answer', ['new'], 'id', () => 'x'],
  ['a text for the revision', ['new', 'existing'], 'revision', (reply) => ({ ...reply, revision: String(reply.revision) })],
  ['a null revision', ['new', 'existing'], 'revision', (reply) => ({ ...reply, revision: null })],
];
const SAVE_FAILED = {
  id: 'Не удалось сохранить: Некорректный ответ notes: нет id сохранённой заметки',
  revision: 'Не удалось сохранить: Некорректный ответ notes: версия заметки не число',
};

const toastText = (page) => page.$eval('#toast', (t) => t.textContent);
const banner = (page) => page.$eval('#error', (e) => (e.classList.contains('show') ? e.textContent : ''));
const editorOpen = (page) => page.$eval('#modal', (m) => !m.classList.contains('hidden'));
const row = (note) => `#list .note-item[data-note-id="${note.id}"]`;

// Every `get` of a note in `spoilt` (id to the change of its note) is answered with its note so
// changed; other reads are answered as usual.
function spoilReads(server, spoilt, extra = {}) {
  return server.fail({
    action: 'get',
    ...extra,
    where: (body) => spoilt.has(body.id),
    rewrite: (reply, body) => {
      const { note, ...rest } = reply;
      const changed = spoilt.get(body.id)(note);
      return changed === undefined ? rest : { ...rest, note: changed };
    },
  });
}

describe('replies of the wrong shape', () => {
  let server;
  const { open, openAccount } = usePageSuite({ accounts: [{ username: 'alice', password: 'secret' }] }, (b, s) => {
    server = s;
  });

  // An account holding one note per malformed reply and one whose reply lacks only what a note
  // may lack, all tagged "общий", and a whole note, the newest, which the page opens.
  async function pageWithSpoiltNotes() {
    const list = MALFORMED.map(([name], i) => ({ title: name, body: `текст ${i}`, tags: ['общий'], folder: 'папка' }));
    list.push({ title: 'без необязательного', body: 'текст без заголовка', tags: ['общий'], folder: 'папка' });
    list.push({ title: 'целая', body: 'целый текст', tags: ['другой'] });
    const opened = await openAccount(list);
    const { page, seeded } = opened;
    await page.setViewportSize({ width: 1280, height: 900 });
    await nextFrames(page, 2);
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded.at(-1).id, { message: 'the selection' });
    const spoilt = new Map(MALFORMED.map(([, change], i) => [seeded[i].id, change]));
    spoilt.set(seeded[MALFORMED.length].id, withoutOptional);
    spoilReads(server, spoilt);
    // Every prompt gets a folder and every question a yes, so that only the reply stops a save.
    page.on('dialog', (dialog) => dialog.accept(dialog.type() === 'prompt' ? 'куда-то' : undefined));
    const downloads = [];
    page.on('download', (file) => downloads.push(file));
    return { ...opened, malformed: seeded.slice(0, MALFORMED.length), partial: seeded[MALFORMED.length], downloads };
  }

  async function fromMenu(page, note, item) {
    await page.$eval('#toast', (t) => { t.textContent = ''; });
    // Scrolled first: a scroll closes the menu, also the one the click itself would make.
    await page.$eval(row(note), (r) => r.scrollIntoView({ block: 'center' }));
    await nextFrames(page, 2);
    await page.click(row(note), { button: 'right' });
    await page.click(`#ctxMenu .ctx-item:text-is("${item}")`);
  }

  it('saves, opens, exports and selects nothing from a note that is not whole, and says so', async () => {
    const { page, subject, malformed, downloads } = await pageWithSpoiltNotes();
    const stored = JSON.stringify(server.notesOf(subject));
    const shown = await probeGet(page, 'selectedId');
    for (const item of ['Изменить', 'Изменить теги', 'Дублировать', 'Переместить в папку…', 'Скачать .md']) {
      for (const [i, [name]] of MALFORMED.entries()) {
        await fromMenu(page, malformed[i], item);
        await eventually(async () => (await toastText(page)) === UNREAD, { message: `${item}: ${name}` });
        assert.equal(await editorOpen(page), false, `${item}: ${name}`);
      }
    }
    for (const [i, [name]] of MALFORMED.entries()) {
      await page.$eval('#error', (e) => e.classList.remove('show'));
      await page.click(row(malformed[i]));
      await eventually(async () => (await banner(page)) === UNREAD_BANNER, { message: `selection: ${name}` });
      assert.equal(await probeGet(page, 'selectedId'), shown, name);
    }
    await page.click('#modeTags');
    await page.$eval('#toast', (t) => { t.textContent = ''; });
    await page.click('#tagList .folder-main[data-tag="общий"]', { button: 'right' });
    await page.click('#ctxMenu .ctx-item:text-is("Убрать тег из заметок")');
    // The one note whose reply is whole enough is the only one changed.
    await eventually(async () => (await toastText(page)) === 'Тег убран из 1 заметок', { message: 'the tag removal' });

    const saves = server.notesRequests('save');
    assert.deepEqual(saves.map((save) => [save.body.title, save.body.body, save.body.tags]), [['', 'текст без заголовка', []]]);
    assert.equal(downloads.length, 0);
    const now = server.notesOf(subject);
    const before = JSON.parse(stored);
    for (const [i, [name]] of MALFORMED.entries()) assert.deepEqual(now[i], before[i], name);
  });

  it('takes a note without title or folder, which a note may lack', async () => {
    const { page, subject, partial, downloads } = await pageWithSpoiltNotes();
    await page.click(row(partial));
    await eventually(async () => (await probeGet(page, 'selectedId')) === partial.id, { message: 'the selection' });
    assert.equal(await page.$eval('#detail .note-body', (b) => b.textContent), 'текст без заголовка');

    await fromMenu(page, partial, 'Изменить');
    await eventually(() => editorOpen(page), { message: 'the editor' });
    assert.deepEqual(await page.evaluate(() => [editTitle.value, editFolder.value, editTags.value, editBody.value]),
      ['', '', 'общий', 'текст без заголовка']);
    await page.keyboard.press('Escape');

    await fromMenu(page, partial, 'Дублировать');
    await eventually(async () => (await toastText(page)) === 'Заметка продублирована', { message: 'the copy' });
    const copy = server.notesOf(subject).at(-1);
    assert.deepEqual([copy.title, copy.body, copy.tags, copy.folder], ['Без названия (копия)', 'текст без заголовка', ['общий'], '']);

    await fromMenu(page, partial, 'Скачать .md');
    await eventually(() => downloads.length === 1, { message: 'the download' });
    const text = await readFile(await downloads[0].path(), 'utf8');
    assert.match(text, /^title: ""$/m);
    assert.match(text, /^created_at: "\d{4}-/m);
    assert.match(text, /\n\nтекст без заголовка$/);
  });

  it('exports from the note menu only the whole note, and says so when it cannot be read', async () => {
    const { page, seeded } = await openAccount([{ title: 'Отчёт', body: 'полный текст', tags: ['t'] }]);
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[0].id, { message: 'the selection' });
    const downloads = [];
    page.on('download', (file) => downloads.push(file));
    for (const failure of [{ status: 500, error: 'сервер недоступен' }, { body: { ok: true } }]) {
      server.fail({ action: 'get', times: 1, ...failure });
      await fromMenu(page, seeded[0], 'Скачать .md');
      const expected = failure.error ?? UNREAD;
      await eventually(async () => (await toastText(page)) === expected, { message: expected });
    }
    await fromMenu(page, seeded[0], 'Скачать .md');
    await eventually(() => downloads.length === 1, { message: 'the download' });
    const text = await readFile(await downloads[0].path(), 'utf8');
    assert.match(text, /^created_at: "\d{4}-/m);
    assert.match(text, /\n\nполный текст$/);
  });

  it('copies into the account at sign-in only the anonymous notes whose reply is whole', async () => {
    const subject = `anon:${Math.random()}`;
    const list = MALFORMED.map(([name], i) => ({ title: name, body: `тело ${i}`, tags: ['a'] }));
    list.push({ title: 'без необязательного', body: 'тело без заголовка', tags: ['a'], folder: 'Дом' });
    const seeded = server.seedNotes(subject, list);
    const spoilt = new Map(MALFORMED.map(([, change], i) => [seeded[i].id, change]));
    spoilt.set(seeded.at(-1).id, withoutOptional);
    // Only the claim's reads, made with the anonymous identity.
    spoilReads(server, spoilt, { subject });
    const { page } = await open({ storage: { velmora_user_token: server.issueToken(subject) } });
    page.on('dialog', (dialog) => dialog.accept());
    const before = server.notesOf('alice').length;

    await page.click('#loginGate summary');
    await page.fill('#loginUser', 'alice');
    await page.fill('#loginPass', 'secret');
    await page.click('#loginPasswordForm button[type="submit"]');
    await eventually(() => server.notesRequests('list').some(
      (r) => r.body.limit === 500 && server.verifyToken(r.headers['x-user-token']) === 'alice'), { message: 'the reload' });

    const reads = server.notesRequests('get').filter((r) => server.verifyToken(r.headers['x-user-token']) === subject);
    assert.equal(reads.length, list.length);
    // The copy of the note without title takes the list's title.
    const copies = server.notesOf('alice').slice(before);
    assert.deepEqual(copies.map((n) => [n.title, n.body, n.tags, n.folder]), [['без необязательного', 'тело без заголовка', ['a'], '']]);
  });

  it('takes a save answer without the saved note\'s id, or with a revision that is no number, for a failed save', async () => {
    const fields = (page) => page.evaluate(() =>
      ['modalTitle', 'editTitle', 'editFolder', 'editTags', 'editBody'].map((id) => {
        const node = document.getElementById(id);
        return 'value' in node ? node.value : node.textContent;
      }));
    for (const kind of ['new', 'existing']) {
      const { page, seeded } = await openAccount([{ title: 'Заметка', body: 'текст' }]);
      await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[0].id, { message: 'the selection' });
      for (const [name, kinds, member, change] of SPOILT_SAVES) {
        if (!kinds.includes(kind)) continue;
        const label = `${kind}: ${name}`;
        const base = kind === 'new' ? null : await probeGet(page, 'selectedNote');
        await openEditorWith(page, () => page.click(kind === 'new' ? '#newNote' : '#detail .actions .btn.primary'));
        await page.focus('#editBody');
        await page.keyboard.press('Control+End');
        await page.keyboard.type(` ${name}`);
        const typed = await fields(page);
        const rule = server.fail({ action: 'save', times: 1, rewrite: (reply) => change(reply) });
        await page.$eval('#toast', (t) => { t.textContent = ''; });
        await page.keyboard.press('Control+Enter');
        await eventually(async () => (await toastText(page)) === SAVE_FAILED[member], { message: label });
        assert.equal(rule.hits, 1, label);
        // The editor stays what it was, with the text: a new note's is no editor of some note, so
        // the failure is all that follows; a changed note's keeps the revision it started from.
        assert.equal(await editorOpen(page), true, label);
        assert.deepEqual(await fields(page), typed, label);
        const editing = await probeGet(page, 'editingNote');
        assert.deepEqual(editing && [editing.id, editing.revision], base && [base.id, base.revision], label);
        await page.keyboard.press('Escape');
        // The server took the save: the next case edits the note as it is now.
        if (kind === 'existing') await probeCall(page, 'selectNote', seeded[0].id);
      }
    }
  });

  it('takes a list reply without its notes for a failed refresh: banner, list, selection and cache kept', async () => {
    const { page, subject, seeded } = await openAccount([
      { title: 'первая', body: 'один' },
      { title: 'вторая', body: 'два' },
    ]);
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[1].id, { message: 'the selection' });
    const cacheKey = `tavrin.notes.cache.v1:${server.url}:${subject}`;
    await eventually(async () => (await readStorage(page))[cacheKey], { message: 'the cache' });
    const state = async () => ({
      notes: (await probeGet(page, 'notes')).map((n) => n.id),
      selected: await probeGet(page, 'selectedId'),
      rows: await page.$$eval('#list .note-item', (rows) => rows.map((r) => r.dataset.noteId)),
      count: await page.$eval('#count', (c) => c.textContent),
      detail: await page.$eval('#detail .detail-title-text', (t) => t.textContent),
      cache: JSON.parse((await readStorage(page))[cacheKey]).notes.map((n) => n.id),
      version: await probeGet(page, 'lastVersion'),
    });
    const before = await state();
    assert.equal(before.count, '2 заметки');

    const replies = [
      { action: 'list', body: { ok: true, version: 99, folders: [] } },
      { action: 'list', body: { ok: true, notes: { length: 0 }, version: 99 } },
      { action: 'list', malformed: true, body: 'null' },
      { action: 'search', body: { ok: true, version: 99 } },
    ];
    for (const reply of replies) {
      const label = JSON.stringify(reply);
      if (reply.action === 'search') {
        // Both notes hold an "о": the search finds them both, as the list did.
        await page.fill('#search', 'о');
        await eventually(() => server.notesRequests('search').length, { message: 'the search' });
        await eventually(async () => !(await probeGet(page, 'refreshInFlight')), { message: 'the search\'s end' });
      }
      server.fail({ times: 1, ...reply });
      await page.$eval('#error', (e) => e.classList.remove('show'));
      await page.click('#refresh');
      await eventually(async () => (await banner(page)).startsWith('Не удалось прочитать заметки: '), { message: label });
      await eventually(async () => !(await probeGet(page, 'refreshInFlight')), { message: 'the end of the refresh' });
      assert.deepEqual(await state(), before, label);
    }
  });
});
