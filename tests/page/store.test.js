// The notes store: refresh, selection upkeep, the cache, polling and the search field.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  usePageSuite, probeGet, probeSet, probeCall, probeDraws, readStorage, eventually, datedNotes, openEditorWith,
} from './harness.js';

const DAY = 24 * 60 * 60 * 1000;
const CLOCK_TIME = Date.parse('2025-06-02T09:00:00Z');
let subjectCounter = 0;
const newSubject = () => `user${(subjectCounter += 1)}`;

const summary = (id, updatedAt, extra = {}) => ({ id, title: id, updated_at: updatedAt, revision: 1, tags: [], ...extra });
const ids = (list) => list.map((n) => n.id);

describe('notes store', () => {
  let browser;
  let server;
  const { open } = usePageSuite({}, (b, s) => {
    browser = b;
    server = s;
  });
  // A signed page whose first refresh has finished.
  const openSigned = async (subject, options = {}) => {
    const opened = await open({ signedAs: subject, ...options });
    await eventually(async () => !(await probeGet(opened.page, 'refreshInFlight')) &&
      server.notesRequests().length > 0, { message: 'the first refresh' });
    return opened;
  };
  const cacheKeyOf = (subject, origin = server.url) => `tavrin.notes.cache.v1:${origin}:${subject}`;
  const readCache = async (page, subject, origin) => {
    const text = (await readStorage(page))[cacheKeyOf(subject, origin)];
    return text === undefined ? undefined : JSON.parse(text);
  };
  const banner = (page) => page.$eval('#error', (e) => (e.classList.contains('show') ? e.textContent : ''));

  describe('refresh', () => {
    it('keeps the reply newest first, stable for equal times, and adopts its extras', async () => {
      const subject = newSubject();
      const { page } = await openSigned(subject);
      const reply = {
        ok: true,
        notes: [
          summary('old', '2024-01-01T00:00:00Z'),
          summary('none', undefined),
          summary('tieA', '2024-03-01T00:00:00Z'),
          summary('new', '2024-05-01T00:00:00Z'),
          summary('tieB', '2024-03-01T00:00:00Z'),
        ],
        version: 0,
        folders: [{ name: 'a' }],
        tag_meta: { x: { icon: '⭐' } },
      };
      server.fail({ action: 'list', times: 1, body: reply });
      await probeCall(page, 'refreshNotes', false);
      assert.deepEqual(ids(await probeGet(page, 'notes')), ['new', 'tieA', 'tieB', 'old', 'none']);
      assert.equal(await probeGet(page, 'lastVersion'), 0);
      assert.deepEqual(await probeGet(page, 'folderCache'), { folders: [{ name: 'a' }], unfiled: 0 });
      assert.deepEqual(await probeGet(page, 'tagMetaCache'), { x: { icon: '⭐' } });
      assert.equal(server.notesRequests('list').at(-1).body.limit, 500);

      // Extras of the wrong shape, or absent, leave the previous values.
      server.fail({ action: 'list', times: 1, body: { ok: true, notes: [], version: null, folders: {}, tag_meta: [] } });
      await probeCall(page, 'refreshNotes', false);
      assert.equal(await probeGet(page, 'lastVersion'), 0);
      assert.deepEqual(await probeGet(page, 'folderCache'), { folders: [{ name: 'a' }], unfiled: 0 });
      assert.deepEqual(await probeGet(page, 'tagMetaCache'), { x: { icon: '⭐' } });
      assert.deepEqual(await probeGet(page, 'notes'), []);
    });

    it('drops a refresh asked for while one runs', async () => {
      const subject = newSubject();
      server.seedNotes(subject, datedNotes(2));
      const { page } = await openSigned(subject);
      const held = server.fail({ action: 'list', hang: true });
      const before = server.notesRequests('list').length;
      const results = page.evaluate(() => {
        const probe = window.__pageProbe;
        const first = probe.call('refreshNotes', [false]);
        let secondDone = false;
        const second = probe.call('refreshNotes', [true]).then(() => { secondDone = true; });
        return Promise.race([second, new Promise((r) => setTimeout(r, 50))]).then(() => [secondDone, first]);
      });
      assert.equal((await results)[0], true);
      held.release();
      await eventually(async () => !(await probeGet(page, 'refreshInFlight')), { message: 'the refresh' });
      assert.equal(server.notesRequests('list').length, before + 1);
    });

    it('shows a failed load in the banner, keeps what it had, and clears the banner on success', async () => {
      const subject = newSubject();
      server.seedNotes(subject, datedNotes(2));
      const { page } = await openSigned(subject);
      const before = await probeGet(page, 'notes');
      server.fail({ action: 'list', times: 1, status: 500, body: { ok: false, error: 'база недоступна' } });
      await probeCall(page, 'refreshNotes', true);
      assert.equal(await banner(page), 'Не удалось прочитать заметки: база недоступна');
      assert.deepEqual(await probeGet(page, 'notes'), before);
      await probeCall(page, 'refreshNotes', true);
      assert.equal(await banner(page), '');
    });

    it('selects the newest note when asked to and nothing is selected', async () => {
      const subject = newSubject();
      const seeded = server.seedNotes(subject, datedNotes(3));
      const { page } = await open({ signedAs: subject, storage: {} });
      await eventually(async () => (await probeGet(page, 'selectedId')) === seeded[2].id, { message: 'auto-selection' });
      assert.equal((await probeGet(page, 'selectedNote')).body, seeded[2].body);
      assert.equal(await probeGet(page, 'currentTab'), 'note');
      // The selection drew the list and the detail; the refresh drew neither again.
      assert.deepEqual(await probeDraws(page), ['sidebar', 'list', 'detail']);

      await probeSet(page, 'selectedId', null);
      await probeSet(page, 'selectedNote', null);
      await probeCall(page, 'refreshNotes', false);
      assert.equal(await probeGet(page, 'selectedId'), null);
    });

    it('keeps the selection up to date with the list', async () => {
      const subject = newSubject();
      const [a, b] = server.seedNotes(subject, datedNotes(2));
      const { page } = await openSigned(subject);
      assert.equal(await probeGet(page, 'selectedId'), b.id);
      const draws = async (action) => {
        await page.evaluate(() => { window.__pageProbe.draws.length = 0; });
        server.requests.length = 0;
        await action();
        return { draws: await probeDraws(page), gets: server.notesRequests('get').length };
      };

      // Unchanged: nothing is loaded again and nothing is drawn but the sidebar views.
      assert.deepEqual(await draws(() => probeCall(page, 'refreshNotes', false)), { draws: ['sidebar'], gets: 0 });

      // Changed on the server: the full note is loaded again and the detail drawn.
      const token = server.issueToken(subject);
      await fetch(`${server.url}/ext/secretary/api`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-User-Id': 'me', 'X-User-Token': token },
        body: JSON.stringify({ action: 'save', id: b.id, body: 'новый текст', expected_revision: 1, source: 'page' }),
      });
      assert.deepEqual(await draws(() => probeCall(page, 'refreshNotes', false)),
        { draws: ['sidebar', 'list', 'detail'], gets: 1 });
      assert.equal((await probeGet(page, 'selectedNote')).body, 'новый текст');

      // Its reload fails: the selection goes without a banner.
      server.fail({ action: 'list', times: 1, body: { ok: true, notes: [summary(b.id, 'later'), summary(a.id, 'a')] } });
      server.fail({ action: 'get', times: 1, status: 500 });
      assert.deepEqual(await draws(() => probeCall(page, 'refreshNotes', false)), { draws: ['sidebar', 'empty', 'list'], gets: 1 });
      assert.equal(await probeGet(page, 'selectedId'), null);
      assert.equal(await banner(page), '');

      // Gone from the list: the selection goes and the empty detail is drawn.
      await probeCall(page, 'selectNote', a.id);
      server.fail({ action: 'list', times: 1, body: { ok: true, notes: [summary(b.id, 'x')] } });
      assert.deepEqual(await draws(() => probeCall(page, 'refreshNotes', false)), { draws: ['sidebar', 'empty', 'list'], gets: 0 });
      assert.equal(await probeGet(page, 'selectedNote'), null);
    });

    it('loads a note without revision again on every refresh', async () => {
      const subject = newSubject();
      const { page } = await openSigned(subject);
      const bare = { id: 'bare', title: 't', updated_at: 'u' };
      server.fail({ action: 'list', body: { ok: true, notes: [bare] } });
      server.fail({ action: 'get', body: { ok: true, note: { ...bare, body: '', tags: [] } } });
      await probeCall(page, 'selectNote', 'bare');
      server.requests.length = 0;
      await probeCall(page, 'refreshNotes', false);
      await probeCall(page, 'refreshNotes', false);
      assert.equal(server.notesRequests('get').length, 2);
    });

    it('keeps a selection made while a changed note was being reloaded', async () => {
      const subject = newSubject();
      const [a, b] = server.seedNotes(subject, datedNotes(2));
      const { page } = await openSigned(subject);
      server.fail({ action: 'list', times: 1, body: { ok: true, notes: [summary(b.id, 'changed', { revision: 9 }), summary(a.id, 'a')] } });
      const held = server.fail({ action: 'get', times: 1, hang: true });
      const refreshing = probeCall(page, 'refreshNotes', false);
      await eventually(() => held.hits === 1, { message: 'the reload of the selected note' });
      await probeSet(page, 'selectedId', a.id);
      await probeSet(page, 'selectedNote', { id: a.id, title: 'chosen' });
      held.release();
      await refreshing;
      assert.equal(await probeGet(page, 'selectedId'), a.id);
      assert.equal((await probeGet(page, 'selectedNote')).title, 'chosen');
    });
  });

  describe('own writes during a refresh', () => {
    it('keeps a note saved while an older list reply was on its way, and selected', async () => {
      const subject = newSubject();
      server.seedNotes(subject, datedNotes(2));
      const { page } = await openSigned(subject);
      const before = await probeGet(page, 'notes');
      // The server's list as it was before the save, answered only after the save.
      const held = server.fail({ action: 'list', hang: true, times: 1, body: { ok: true, notes: before, version: 1 } });
      await page.click('#refresh');
      await eventually(() => held.hits === 1, { message: 'the held refresh' });
      await openEditorWith(page, () => page.click('#newNote'));
      await page.fill('#editTitle', 'Свежая');
      await page.fill('#editBody', 'только что');
      await page.click('#modalSave');
      const saved = await eventually(() => server.notesOf(subject).find((n) => n.title === 'Свежая'), { message: 'the save' });
      await eventually(async () => (await probeGet(page, 'selectedId')) === saved.id, { message: 'the saved note selected' });

      held.release();
      await eventually(() => server.notesRequests('list').length >= 3, { message: 'the list asked for again' });
      await eventually(async () => !(await probeGet(page, 'refreshInFlight')), { message: 'the end of the refresh' });
      assert.equal(await probeGet(page, 'selectedId'), saved.id);
      assert.ok((await probeGet(page, 'notes')).some((n) => n.id === saved.id));
      assert.equal(await page.$eval('#list .note-item.active', (row) => row.dataset.noteId), saved.id);
      assert.equal(await page.$eval('#detail .detail-title-text', (t) => t.textContent), 'Свежая');
    });

    it('does not bring back a note deleted while an older list reply was on its way', async () => {
      const subject = newSubject();
      const [kept, gone] = server.seedNotes(subject, datedNotes(2));
      const { page } = await openSigned(subject);
      const before = await probeGet(page, 'notes');
      const held = server.fail({ action: 'list', hang: true, times: 1, body: { ok: true, notes: before, version: 1 } });
      const refreshing = probeCall(page, 'refreshNotes', false);
      await eventually(() => held.hits === 1, { message: 'the held refresh' });
      page.once('dialog', (dialog) => dialog.accept());
      await probeCall(page, 'removeNote', { id: gone.id, title: gone.title });
      held.release();
      await refreshing;
      assert.deepEqual((await probeGet(page, 'notes')).map((n) => n.id), [kept.id]);
    });
  });

  describe('selectNote', () => {
    it('selects, draws and caches; a reply without a note leaves the selection', async () => {
      const subject = newSubject();
      const [a, b] = server.seedNotes(subject, datedNotes(2));
      const { page } = await openSigned(subject);
      await page.evaluate(() => { window.__pageProbe.draws.length = 0; });
      await probeSet(page, 'currentTab', 'history');
      assert.deepEqual(await probeCall(page, 'selectNote', a.id, false), { value: true });
      assert.deepEqual(await probeDraws(page), ['detail']);
      assert.equal(await probeGet(page, 'currentTab'), 'note');
      const cache = await readCache(page, subject);
      assert.equal(cache.selectedId, a.id);
      assert.equal(cache.selectedNote.body, a.body);

      server.fail({ action: 'get', times: 1, body: { ok: true } });
      assert.deepEqual(await probeCall(page, 'selectNote', b.id), { value: false });
      assert.equal(await banner(page), 'Не удалось прочитать заметки: Заметка не найдена');
      assert.equal(await probeGet(page, 'selectedId'), a.id);
    });
  });

  describe('cache', () => {
    it('keeps one entry per origin and per user', async () => {
      const subject = newSubject();
      server.seedNotes(subject, datedNotes(1));
      const localhost = server.url.replace('127.0.0.1', 'localhost');
      const first = await openSigned(subject);
      const second = await openSigned(subject, { origin: localhost });
      assert.ok(await readCache(first.page, subject));
      assert.equal(await readCache(first.page, subject, localhost), undefined);
      assert.ok(await readCache(second.page, subject, localhost));
      assert.equal(await readCache(second.page, subject), undefined);

      assert.equal((await probeCall(second.page, 'notesCacheKey')).value, cacheKeyOf(subject, localhost));

      // Another user of the same origin and browser does not see the first one's entry.
      const other = newSubject();
      const useToken = (subjectOfToken) => first.page.evaluate((t) => localStorage.setItem('cw_user_token', t),
        server.issueToken(subjectOfToken));
      await useToken(other);
      assert.equal((await probeCall(first.page, 'notesCacheKey')).value, cacheKeyOf(other));
      assert.deepEqual(await probeCall(first.page, 'restoreNotesCache'), { value: false });
      await useToken(subject);
      assert.deepEqual(await probeCall(first.page, 'restoreNotesCache'), { value: true });

      // The key falls back to "anon" without a subject.
      const { page } = await open({ storage: { velmora_user_token: 'no-subject' } });
      assert.equal((await probeCall(page, 'notesCacheKey')).value, cacheKeyOf('anon'));
    });

    it('is used for seven days after it was saved, and at any age without a saved time', async () => {
      const subject = newSubject();
      const { page } = await open({ signedAs: subject, clock: { time: CLOCK_TIME } });
      const restore = (entry) => page.evaluate(([key, value]) => {
        localStorage.setItem(key, value);
        return window.__pageProbe.call('restoreNotesCache', []);
      }, [cacheKeyOf(subject), typeof entry === 'string' ? entry : JSON.stringify(entry)]);
      const notes = [summary('c1', 'x')];
      const cases = [
        [{ savedAt: CLOCK_TIME - 7 * DAY, notes }, true],
        [{ savedAt: CLOCK_TIME - 7 * DAY - 1, notes }, false],
        [{ notes }, true],
        [{ savedAt: 'long ago', notes }, true],
        [{ savedAt: CLOCK_TIME, notes: [] }, false],
        [{ savedAt: CLOCK_TIME, notes: {} }, false],
        [[notes], false],
        ['{not json', false],
      ];
      for (const [entry, used] of cases) assert.equal(await restore(entry), used, JSON.stringify(entry));
    });

    it('restores the notes and the remembered selection, or none when its note is missing', async () => {
      const subject = newSubject();
      const { page } = await open({ signedAs: subject, clock: true });
      const notes = [summary('c1', 'b'), summary('c2', 'a')];
      const restore = (entry) => page.evaluate(([key, value]) => {
        localStorage.setItem(key, value);
        window.__pageProbe.draws.length = 0;
        return window.__pageProbe.call('restoreNotesCache', []);
      }, [cacheKeyOf(subject), JSON.stringify(entry)]);

      await probeSet(page, 'currentTab', 'history');
      assert.equal(await restore({
        notes, folders: { folders: [{ name: 'f' }], unfiled: 1 }, tagMeta: { t: { icon: '⭐' } },
        selectedId: 'c2', selectedNote: { id: 'c2', body: 'текст', tags: [] },
      }), true);
      assert.deepEqual(await probeDraws(page), ['sidebar', 'list', 'detail']);
      assert.equal(await probeGet(page, 'selectedId'), 'c2');
      assert.equal(await probeGet(page, 'currentTab'), 'note');
      assert.deepEqual(await probeGet(page, 'folderCache'), { folders: [{ name: 'f' }], unfiled: 1 });
      assert.equal(await probeGet(page, 'listSignature'), 'c1~b~1~c1~~|c2~a~1~c2~~');

      assert.equal(await restore({ notes, selectedId: 'c2', selectedNote: null }), true);
      assert.deepEqual(await probeDraws(page), ['sidebar', 'list', 'empty']);
      assert.equal(await probeGet(page, 'selectedId'), null);

      // A remembered note that is not the whole note (kept by an earlier page from a reply of the
      // wrong shape) is not taken: "Редактировать" on it would save its missing body as empty.
      for (const selectedNote of [{ id: 'c2', body: null, tags: [] }, { id: 'c1', body: 'x', tags: [] }, 'текст']) {
        assert.equal(await restore({ notes, selectedId: 'c2', selectedNote }), true);
        assert.deepEqual(await probeDraws(page), ['sidebar', 'list', 'empty'], JSON.stringify(selectedNote));
        assert.deepEqual([await probeGet(page, 'selectedId'), await probeGet(page, 'selectedNote')], [null, null]);
      }
    });

    it('stores search results, and removes the entry when a search finds nothing', async () => {
      const subject = newSubject();
      server.seedNotes(subject, [{ title: 'яблоко', body: '' }, { title: 'груша', body: '' }]);
      const { page } = await openSigned(subject);
      await page.fill('#search', '  ЯБЛ ');
      await eventually(() => server.notesRequests('search').length, { message: 'the search' });
      assert.deepEqual(server.notesRequests('search')[0].body, { action: 'search', query: 'ЯБЛ', limit: 200 });
      await eventually(async () => (await readCache(page, subject))?.notes.length === 1, { message: 'the cached results' });

      await page.fill('#search', 'слива');
      await eventually(async () => (await readCache(page, subject)) === undefined, { message: 'the removed entry' });
    });
  });

  describe('search field', () => {
    // Makes the list scroll and scrolls it away from its top.
    const scrollListDown = (page) =>
      page.evaluate(() => {
        const list = document.getElementById('list');
        list.style.height = '40px';
        list.style.overflow = 'auto';
        list.appendChild(Object.assign(document.createElement('div'), { style: 'height:1000px' }));
        list.scrollTop = 300;
      });

    it('searches 280 ms after the last input and then scrolls the list to its top', async () => {
      const subject = newSubject();
      server.seedNotes(subject, datedNotes(3));
      const { page } = await openSigned(subject, { clock: true });
      await scrollListDown(page);
      server.requests.length = 0;
      await page.type('#search', 'Зам');
      await page.clock.runFor(279);
      assert.equal(server.notesRequests('search').length, 0);
      await page.clock.runFor(1);
      await eventually(async () => (await page.$eval('#list', (l) => l.scrollTop)) === 0, { message: 'the scroll' });
      assert.deepEqual(server.notesRequests('search').map((r) => r.body.query), ['Зам']);
      assert.equal((await probeGet(page, 'notes')).length, 3);
    });

    it('does not search text typed during a refresh, but still scrolls the list up', async () => {
      const subject = newSubject();
      server.seedNotes(subject, datedNotes(1));
      const { page } = await openSigned(subject, { clock: true });
      await scrollListDown(page);
      const held = server.fail({ action: 'list', hang: true });
      const refreshing = probeCall(page, 'refreshNotes', false);
      await eventually(() => held.hits === 1, { message: 'the refresh' });
      await page.type('#search', 'x');
      await page.clock.runFor(280);
      await eventually(async () => (await page.$eval('#list', (l) => l.scrollTop)) === 0, { message: 'the scroll' });
      held.release();
      await refreshing;
      assert.equal(server.notesRequests('search').length, 0);
    });
  });

  describe('polling', () => {
    const pollsOf = () => server.notesRequests('version').length;
    // The poll has ended and the chain has scheduled its next tick.
    const pollSettled = (page) => eventually(async () => !(await probeGet(page, 'pollInFlight')) &&
      (await probeGet(page, 'refreshTimer')) !== null, { message: 'the end of the poll' });

    it('asks for the version every 6 s and refreshes once when it moved', async () => {
      const subject = newSubject();
      server.seedNotes(subject, datedNotes(1));
      const { page } = await openSigned(subject, { clock: true });
      server.requests.length = 0;
      await page.clock.runFor(5999);
      assert.equal(pollsOf(), 0);
      await page.clock.runFor(1);
      await eventually(() => pollsOf() === 1, { message: 'the first poll' });
      await pollSettled(page);
      assert.equal(server.notesRequests('list').length, 0);

      server.seedNotes(subject, datedNotes(1));
      await page.clock.runFor(6000);
      await eventually(() => server.notesRequests('list').length === 1, { message: 'the refresh after a change' });
      await pollSettled(page);
      assert.equal((await probeGet(page, 'notes')).length, 2);
    });

    it('compares versions strictly: the same number written as text is a change', async () => {
      const subject = newSubject();
      server.seedNotes(subject, datedNotes(1));
      const { page } = await openSigned(subject, { clock: true });
      const version = await probeGet(page, 'lastVersion');
      assert.equal(typeof version, 'number');
      server.requests.length = 0;
      server.fail({ action: 'version', body: { ok: true, version: String(version) } });
      await page.clock.runFor(6000);
      await eventually(() => server.notesRequests('list').length === 1, { message: 'the refresh' });
      await pollSettled(page);
      assert.equal(await probeGet(page, 'lastVersion'), version);
      // The list reply set the number back; the next poll's text differs again.
      await page.clock.runFor(6000);
      await eventually(() => server.notesRequests('list').length === 2, { message: 'the second refresh' });
    });

    it('never overlaps: the next poll comes 6 s after the previous one ended', async () => {
      const subject = newSubject();
      const { page } = await openSigned(subject, { clock: true });
      const held = server.fail({ action: 'version', hang: true, times: 1 });
      await page.clock.runFor(6000);
      await eventually(() => held.hits === 1, { message: 'the held poll' });
      await page.clock.runFor(30000);
      assert.equal(pollsOf(), 1);
      held.release();
      await pollSettled(page);
      await page.clock.runFor(5999);
      assert.equal(pollsOf(), 1);
      await page.clock.runFor(1);
      await eventually(() => pollsOf() === 2, { message: 'the next poll' });
    });

    it('polls nothing while hidden and at once when visible again', async () => {
      const subject = newSubject();
      const { page } = await openSigned(subject, { clock: true });
      const setVisibility = (state) => page.evaluate((s) => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => s });
        document.dispatchEvent(new Event('visibilitychange'));
      }, state);
      await setVisibility('hidden');
      await page.clock.runFor(30000);
      assert.equal(pollsOf(), 0);
      await setVisibility('visible');
      await eventually(() => pollsOf() === 1, { message: 'the poll on becoming visible' });
    });

    it('skips a poll while a refresh runs, and fails silently', async () => {
      const subject = newSubject();
      const { page } = await openSigned(subject, { clock: true });
      const held = server.fail({ action: 'list', hang: true, times: 1 });
      const refreshing = probeCall(page, 'refreshNotes', false);
      await eventually(() => held.hits === 1, { message: 'the refresh' });
      await page.clock.runFor(6000);
      assert.equal(pollsOf(), 0);
      held.release();
      await refreshing;
      await pollSettled(page);

      server.fail({ action: 'version', status: 500 });
      await page.clock.runFor(6000);
      await eventually(() => pollsOf() === 1, { message: 'the failing poll' });
      await pollSettled(page);
      await page.clock.runFor(6000);
      await eventually(() => pollsOf() === 2, { message: 'the chain goes on' });
      assert.equal(await banner(page), '');
    });

    it('runs one chain: a restart ends the previous one', async () => {
      const subject = newSubject();
      const { page } = await openSigned(subject, { clock: true });
      await page.clock.runFor(3000);
      await probeCall(page, 'startPolling');
      await probeCall(page, 'startPolling');
      await page.clock.runFor(3000);
      assert.equal(pollsOf(), 0);
      await page.clock.runFor(3000);
      await eventually(() => pollsOf() === 1, { message: 'the restarted chain' });
      await pollSettled(page);
      await probeCall(page, 'stopPolling');
      assert.equal(await probeGet(page, 'refreshTimer'), null);
      await page.clock.runFor(20000);
      assert.equal(pollsOf(), 1);
    });
  });
});
