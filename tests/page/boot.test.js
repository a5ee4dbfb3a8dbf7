// The boot: its three roads, the splash's progress and the stored sidebar state.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  usePageSuite, probeGet, probeCall, probeDraws, readStorage, eventually, datedNotes,
} from './harness.js';

const splashState = (page) => page.evaluate(() => {
  const splash = document.getElementById('bootSplash');
  if (!splash) return null;
  return {
    done: splash.classList.contains('is-done'),
    status: document.getElementById('bootStatus').textContent,
    pct: document.getElementById('bootPct').textContent,
    width: document.getElementById('bootBar').style.width,
  };
});

function cacheEntry(server, subject, entry) {
  return { [`tavrin.notes.cache.v1:${server.url}:${subject}`]: JSON.stringify(entry) };
}

describe('boot', () => {
  let browser;
  let server;
  const { open } = usePageSuite({}, (b, s) => {
    browser = b;
    server = s;
    server.seedNotes('alice', datedNotes(3));
  });

  it('without a signed identity shows the gate, sends no notes request and starts nothing', async () => {
    const anonymous = server.issueToken('anon:device');
    const { page } = await open({ storage: { velmora_user_token: anonymous } });
    assert.equal(await page.$eval('#loginGate', (g) => g.classList.contains('hidden')), false);
    assert.equal(await page.evaluate(() => document.body.classList.contains('modal-open')), true);
    assert.equal((await splashState(page))?.done ?? true, true);
    await page.waitForTimeout(300);
    assert.deepEqual(server.notesRequests(), []);
    assert.equal(await page.$eval('#chatHost', (h) => h.childNodes.length), 0);
    assert.equal(await probeGet(page, 'refreshTimer'), null);
    assert.equal((await readStorage(page)).cw_browser_id, 'me');
  });

  it('with a cache shows it before any reply, then refreshes without selecting and polls', async () => {
    const [newest] = server.notesOf('alice').slice(-1);
    const listHeld = server.fail({ action: 'list', hang: true });
    const cached = [{ id: newest.id, title: 'из кэша', updated_at: newest.updated_at, revision: 1, tags: [] }];
    const { page } = await open({
      signedAs: 'alice',
      clock: true,
      storage: cacheEntry(server, 'alice', { savedAt: Date.parse('2025-06-01T09:00:00Z'), notes: cached, selectedId: null, selectedNote: null }),
    });
    // The boot finished while the list request is still held by the server.
    await eventually(() => listHeld.hits === 1, { message: 'the list request' });
    assert.equal((await splashState(page)).done, true);
    assert.equal((await splashState(page)).status, 'Готово');
    assert.deepEqual(await probeGet(page, 'notes'), cached);
    assert.deepEqual(await probeDraws(page), ['sidebar', 'list', 'empty']);
    assert.notEqual(await probeGet(page, 'refreshTimer'), null);

    listHeld.release();
    await eventually(async () => (await probeGet(page, 'notes')).length === 3, { message: 'the refresh' });
    assert.equal(await probeGet(page, 'selectedId'), null);
    assert.deepEqual(server.notesRequests('get'), []);
  });

  it('without a cache loads while the splash waits, selects the newest note and polls from the start', async () => {
    const listHeld = server.fail({ action: 'list', hang: true });
    const { page } = await open({ signedAs: 'alice', clock: true, wait: false });
    await eventually(() => listHeld.hits === 1, { message: 'the list request' });
    const waiting = await splashState(page);
    assert.equal(waiting.done, false);
    assert.equal(waiting.status, 'Загружаю заметки…');
    assert.equal(waiting.pct, '45%');

    // The poll timer was armed with the refresh: its tick is skipped while the refresh runs.
    await page.clock.runFor(6000);
    assert.deepEqual(server.notesRequests('version'), []);

    listHeld.release();
    await eventually(async () => (await splashState(page)).done, { message: 'the end of the boot' });
    const newest = server.notesOf('alice').at(-1);
    await eventually(async () => (await probeGet(page, 'selectedId')) === newest.id, { message: 'the selection' });
    assert.equal((await splashState(page)).pct, '100%');
    await page.clock.runFor(6000);
    await eventually(() => server.notesRequests('version').length === 1, { message: 'the first poll' });
  });

  it('moves the bar steadily, never backwards, short of 90 until the boot ends', async () => {
    const listHeld = server.fail({ action: 'list', hang: true });
    const { page } = await open({ signedAs: 'alice', clock: true, wait: false });
    await eventually(() => listHeld.hits === 1, { message: 'the list request' });
    assert.equal(await probeGet(page, 'bootProgress'), 45);

    // 21 ticks of 1.2 from 45 pass 70; then 0.4 a tick until 90 or more is first reached.
    await page.clock.runFor(21 * 400);
    const at70 = await probeGet(page, 'bootProgress');
    assert.ok(at70 >= 70 && at70 < 70.5, String(at70));
    await page.clock.runFor(200 * 400);
    const top = await probeGet(page, 'bootProgress');
    assert.ok(top >= 90 && top < 90.4, String(top));
    const shown = await splashState(page);
    assert.equal(shown.pct, '90%');
    // The bar takes the exact value, the label a whole number.
    assert.ok(Math.abs(parseFloat(shown.width) - top) < 0.001 && parseFloat(shown.width) > 90, shown.width);

    await probeCall(page, 'bootStep', 50, 'ниже');
    assert.equal(await probeGet(page, 'bootProgress'), top);
    assert.equal((await splashState(page)).status, 'ниже');

    listHeld.release();
    await eventually(async () => (await splashState(page)).done, { message: 'the end of the boot' });
    await probeCall(page, 'bootStep', 10, 'поздно');
    assert.deepEqual(await splashState(page), { done: true, status: 'Готово', pct: '100%', width: '100%' });
    await page.clock.runFor(319);
    assert.notEqual(await splashState(page), null);
    await page.clock.runFor(2);
    assert.equal(await splashState(page), null);
    // Without the splash the steps and the ticker do nothing.
    await probeCall(page, 'bootStep', 20, 'x');
    await probeCall(page, 'bootTick');
    assert.equal(await probeGet(page, 'bootProgress'), 100);
  });

  it('reads the stored sidebar mode and tree state, ignoring what does not fit', async () => {
    const modes = [['folders', 'folders'], ['tags', 'tags'], ['Folders', 'notes'], ['', 'notes'], [null, 'notes']];
    const { page } = await open();
    for (const [stored, expected] of modes) {
      await page.evaluate((value) => {
        if (value === null) localStorage.removeItem('notes_left_mode');
        else localStorage.setItem('notes_left_mode', value);
      }, stored);
      assert.equal((await probeCall(page, 'storedLeftMode')).value, expected, String(stored));
    }

    const trees = [
      [{ notes_folder_collapsed: '["a","a/b",3]', notes_tag_expanded: '["x"]' }, [['a', 'a/b', '3'], ['x']]],
      [{ notes_folder_collapsed: '{broken', notes_tag_expanded: '["x"]' }, [[], []]],
      [{ notes_folder_collapsed: '{"a":1}', notes_tag_expanded: '["x"]' }, [[], ['x']]],
      [{ notes_tag_expanded: '["y"]' }, [[], ['y']]],
    ];
    for (const [storage, expected] of trees) {
      const opened = await open({ storage });
      const sets = await opened.page.evaluate(() => [
        [...window.__pageProbe.get('collapsedFolders')],
        [...window.__pageProbe.get('expandedTags')],
      ]);
      assert.deepEqual(sets, expected, JSON.stringify(storage));
    }
  });

  describe('from a long cached list', () => {
    const SUBJECT = 'long';
    // The server's notes as the list reply summarises them, newest first, cached by an earlier start.
    const cachedList = () => server.notesOf(SUBJECT).slice().reverse()
      .map(({ id, title, updated_at, revision, tags, folder }) => ({ id, title, updated_at, revision, tags, folder }));
    const rowIds = (page) => page.$$eval('#list .note-item', (rows) => rows.map((row) => row.dataset.noteId));
    const firstRows = (page) => page.evaluate(() => Math.ceil(window.innerHeight / 32));
    // A start from the cache while the refresh's list request is held, with a frozen clock: nothing
    // that waits for a frame or a timer runs until the test runs the clock on.
    const openFromCache = async (storage = {}) => {
      if (!server.notesOf(SUBJECT).length) {
        server.seedNotes(SUBJECT, datedNotes(300, (i) => ({
          title: `Заметка ${i}`, body: `Текст ${i}`, tags: [i % 2 ? 'нечёт' : 'чёт'], folder: i % 3 ? '' : `Папка ${i % 7}`,
        })));
      }
      const listHeld = server.fail({ action: 'list', hang: true });
      const cached = cachedList();
      const opened = await open({
        signedAs: SUBJECT,
        clock: true,
        storage: { ...storage, ...cacheEntry(server, SUBJECT, { savedAt: Date.parse('2025-06-01T09:00:00Z'), notes: cached, selectedId: null, selectedNote: null }) },
      });
      return { ...opened, cached, listHeld };
    };

    it('draws the rows a window shows first and every other row after the first frame, in order', async () => {
      const { page, cached, listHeld } = await openFromCache();
      const ids = cached.map((note) => String(note.id));
      const first = await firstRows(page);
      assert.ok(first < ids.length, String(first));
      assert.deepEqual(await rowIds(page), ids.slice(0, first));
      await page.clock.runFor(100);
      await eventually(async () => (await rowIds(page)).length === ids.length, { message: 'every row' });
      assert.deepEqual(await rowIds(page), ids);
      listHeld.release();
    });

    it('opens a note clicked right after the start, and a drawing meanwhile stops the rest of the first one', async () => {
      const { page, cached, listHeld } = await openFromCache();
      const ids = cached.map((note) => String(note.id));
      await page.click('#list .note-item:nth-child(3)');
      await eventually(async () => (await probeGet(page, 'selectedId')) === cached[2].id, { message: 'the selection' });
      await page.clock.runFor(1000);
      assert.deepEqual(await rowIds(page), ids);
      assert.deepEqual(await page.$$eval('#list .note-item.active', (rows) => rows.map((row) => row.dataset.noteId)), [ids[2]]);

      // A filter drawn before the first drawing's rest has come: only its rows, however long the
      // clock runs on.
      const again = await openFromCache();
      await probeCall(again.page, 'setTagFilter', 'нечёт');
      await probeCall(again.page, 'renderList');
      const odd = again.cached.filter((note) => note.tags.includes('нечёт')).map((note) => String(note.id));
      assert.deepEqual(await rowIds(again.page), odd);
      await again.page.clock.runFor(1000);
      assert.deepEqual(await rowIds(again.page), odd);
      listHeld.release();
      again.listHeld.release();
    });

    it('draws the hidden tag cloud and the folder suggestions after the first frame, a shown cloud at once', async () => {
      const cloudTags = (page) => page.$$eval('#tags .tag-filter', (buttons) => buttons.map((b) => b.dataset.tag));
      const suggestions = (page) => page.$$eval('#folderOptions option', (options) => options.map((o) => o.value));
      const hidden = await openFromCache();
      assert.deepEqual(await cloudTags(hidden.page), []);
      assert.deepEqual(await suggestions(hidden.page), []);
      await hidden.page.clock.runFor(100);
      await eventually(async () => (await cloudTags(hidden.page)).length === 3, { message: 'the cloud' });
      assert.deepEqual(new Set(await cloudTags(hidden.page)), new Set(['', 'чёт', 'нечёт']));
      assert.deepEqual(await suggestions(hidden.page), ['Папка 0', 'Папка 1', 'Папка 2', 'Папка 3', 'Папка 4', 'Папка 5', 'Папка 6']);

      const shown = await openFromCache({ notes_view_v1: JSON.stringify({ tagsCloud: true }) });
      assert.deepEqual(new Set(await cloudTags(shown.page)), new Set(['', 'чёт', 'нечёт']));
      hidden.listHeld.release();
      shown.listHeld.release();
    });
  });

  it('mirrors a signed identity for the chat widget at boot', async () => {
    const { page, token } = await open({ signedAs: 'alice' });
    assert.deepEqual(JSON.parse((await readStorage(page)).cw_auth), { user_id: 'alice', token });
  });
});
