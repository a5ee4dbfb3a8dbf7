// Late and failed replies in the detail pane: a reply that comes after the user chose another note
// never takes them back to the note they left, and a tick the server did not take is drawn back.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSuite, probeGet, eventually, answerDialog, nextFrames } from './harness.js';

const LIST_ROWS = '#list .note-item';
const TREE_ROWS = '#folderList .tree-note';
const listRow = (note) => `${LIST_ROWS}[data-note-id="${note.id}"]`;
const treeRow = (note) => `${TREE_ROWS}[data-note-id="${note.id}"]`;
const toastText = (page) => page.$eval('#toast', (t) => t.textContent);
const banner = (page) => page.$eval('#error', (e) => (e.classList.contains('show') ? e.textContent : ''));
const shownTitle = (page) => page.$eval('#detail', (d) => d.querySelector('.detail-title-text')?.textContent ?? '');
const boxes = (page) => page.$$eval('#detail .note-body input[data-task-index]',
  (list) => list.map((box) => [box.checked, box.closest('li').classList.contains('done')]));

// Records in the page the end of each call of the page function `name`, with the id of the note it
// was given (or the note's id), so that a test can tell that what a late reply set off has run
// its course.
async function traceSettled(page, name) {
  await page.evaluate((fn) => {
    const probe = window.__pageProbe;
    const original = probe.get(fn);
    window.settledCalls = window.settledCalls || [];
    probe.set(fn, function (...args) {
      const result = original.apply(this, args);
      const id = args[0] && typeof args[0] === 'object' ? args[0].id : args[0];
      Promise.resolve(result).finally(() => window.settledCalls.push(`${fn} ${id}`));
      return result;
    });
  }, name);
}

async function settledCount(page, name, note) {
  return page.evaluate((call) => (window.settledCalls || []).filter((c) => c === call).length, `${name} ${note.id}`);
}

describe('late and failed replies', () => {
  let server;
  const { openAccount } = usePageSuite({}, (b, s) => {
    server = s;
  });

  // A page of an account holding A, B and C (the newest, shown first), each with a checklist and
  // in one folder, so that the folder tree lists them too.
  async function pageWithThree() {
    const list = ['A', 'B', 'C'].map((name) => ({
      title: `Заметка ${name}`, body: `- [ ] ${name} раз\n- [ ] ${name} два`, folder: 'папка',
    }));
    const opened = await openAccount(list);
    const { page, seeded } = opened;
    await page.setViewportSize({ width: 1280, height: 800 });
    await nextFrames(page, 2);
    await eventually(async () => (await shownTitle(page)) === 'Заметка C', { message: 'the newest note' });
    const [a, b] = seeded;
    return { ...opened, a, b };
  }

  async function showNote(page, note) {
    await page.click(listRow(note));
    await eventually(async () => (await shownTitle(page)) === note.title, { message: note.title });
  }

  // Each case starts an action on A whose request the server holds, and names the page function
  // whose end shows that the action has run its course, and the sidebar's rows the case uses.
  const CASES = [
    {
      name: 'a click on a note in the list',
      traced: 'selectNote',
      rows: LIST_ROWS,
      async start(page, a) {
        const held = server.fail({ action: 'get', hang: true, times: 1, where: (body) => body.id === a.id });
        await page.click(listRow(a));
        return held;
      },
    },
    {
      name: 'a click on a note in the folder tree',
      traced: 'selectNote',
      rows: TREE_ROWS,
      async start(page, a) {
        await page.click('#modeFolders');
        const held = server.fail({ action: 'get', hang: true, times: 1, where: (body) => body.id === a.id });
        await page.click(treeRow(a));
        return held;
      },
    },
    {
      name: 'the note menu\'s "История версий"',
      traced: 'openNoteHistory',
      rows: LIST_ROWS,
      async start(page, a) {
        const held = server.fail({ action: 'get', hang: true, times: 1, where: (body) => body.id === a.id });
        await page.click(listRow(a), { button: 'right' });
        await page.click('#ctxMenu .ctx-item:text-is("История версий")');
        return held;
      },
    },
    {
      name: 'a tick in the note',
      traced: 'toggleTask',
      rows: LIST_ROWS,
      async start(page, a) {
        await showNote(page, a);
        const held = server.fail({ action: 'save', hang: true, times: 1, where: (body) => body.id === a.id });
        await page.click('#detail input[data-task-index="0"]');
        return held;
      },
    },
    {
      name: 'a restore of a version of the note',
      traced: 'restoreRevision',
      rows: LIST_ROWS,
      async start(page, a, subject) {
        server.store.handle(subject, { action: 'save', id: a.id, body: 'вторая версия', expected_revision: 1, source: 'page' });
        await page.click('#refresh');
        await showNote(page, a);
        await page.click('#detail .tab:text-is("История")');
        const held = server.fail({ action: 'restore', hang: true, times: 1 });
        const asked = answerDialog(page, true);
        await page.click('#detail .history-item button:text-is("Восстановить")');
        await asked;
        return held;
      },
    },
    {
      name: 'a duplicate of the note',
      traced: 'duplicateNote',
      rows: LIST_ROWS,
      async start(page, a) {
        const held = server.fail({ action: 'save', hang: true, times: 1, where: (body) => body.id === undefined });
        await page.click(listRow(a), { button: 'right' });
        await page.click('#ctxMenu .ctx-item:text-is("Дублировать")');
        return held;
      },
    },
  ];

  for (const { name, traced, rows, start } of CASES) {
    it(`keeps the note chosen while ${name} waited, and acts on it`, async () => {
      const { page, subject, a, b } = await pageWithThree();
      await traceSettled(page, traced);
      const held = await start(page, a, subject);
      await eventually(() => held.hits === 1, { message: 'the held request' });

      await page.click(`${rows}[data-note-id="${b.id}"]`);
      await eventually(async () => (await shownTitle(page)) === b.title, { message: 'the note chosen last' });
      held.release();
      await eventually(async () => (await settledCount(page, traced, a)) === 1, { message: `the end of ${traced}` });
      // Timers set when it ended (the keyboard mark follows a chosen row a moment later) run first.
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 400)));
      await nextFrames(page, 2);

      assert.equal(await probeGet(page, 'selectedId'), b.id);
      assert.equal(await shownTitle(page), b.title);
      assert.deepEqual(await page.$$eval(`${rows}.active`, (list) => list.map((r) => r.dataset.noteId)), [b.id]);
      assert.equal(await page.$$eval('.kb-focus', (list, id) => list.some((r) => r.dataset.noteId === id), a.id), false);

      // The pane's checklist is B's: a tick there changes B and leaves A as it was.
      const storedA = server.notesOf(subject).find((n) => n.id === a.id).body;
      await page.click('#detail input[data-task-index="1"]');
      await eventually(() => server.notesOf(subject).find((n) => n.id === b.id).body === '- [ ] B раз\n- [x] B два',
        { message: 'the tick saved to B' });
      assert.equal(server.notesOf(subject).find((n) => n.id === a.id).body, storedA);
    });
  }

  it('draws a tick that could not be saved back, and keeps it so once a poll has run', async () => {
    const { page, subject, seeded } = await openAccount([{ title: 'Список', body: '- [ ] раз\n- [x] два' }]);
    const [note] = seeded;
    await eventually(async () => (await shownTitle(page)) === 'Список', { message: 'the note' });
    await traceSettled(page, 'toggleTask');
    assert.deepEqual(await boxes(page), [[false, false], [true, true]]);

    const down = server.fail({ disconnect: true });
    await page.click('#detail input[data-task-index="0"]');
    await eventually(async () => (await toastText(page)).startsWith('Не удалось обновить чек-лист: '), { message: 'the toast' });
    assert.deepEqual(await boxes(page), [[false, false], [true, true]]);
    await eventually(async () => (await settledCount(page, 'toggleTask', note)) === 1, { message: 'the end of the tick' });
    assert.deepEqual(await boxes(page), [[false, false], [true, true]]);
    // The note could not be read again either; that failure is not shown.
    assert.equal(await banner(page), '');

    // The network is back, and something else changed on the server, so the next poll refreshes.
    down.times = 0;
    server.store.handle(subject, { action: 'save', title: 'Другая', body: 'с другого устройства', source: 'page' });
    const polls = server.notesRequests('version').length;
    await eventually(async () => server.notesRequests('list').length > 1 && server.notesRequests('version').length > polls &&
      (await probeGet(page, 'notes')).length === 2 && !(await probeGet(page, 'refreshInFlight')),
    { timeout: 20000, message: 'a poll and its refresh' });
    assert.equal(server.notesOf(subject).find((n) => n.id === note.id).body, '- [ ] раз\n- [x] два');
    assert.deepEqual(await boxes(page), [[false, false], [true, true]]);
    assert.equal(await shownTitle(page), 'Список');
  });
});
