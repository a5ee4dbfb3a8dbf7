// The note editor's saves when the answer is slow: what the user typed is kept and can be saved,
// and a reply acts on the editor it was sent from only. Driven with the keyboard, as the user
// would.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSuite, probeGet, eventually, openEditorWith } from './harness.js';

const toastText = (page) => page.$eval('#toast', (t) => t.textContent);
const editorOpen = (page) => page.$eval('#modal', (m) => !m.classList.contains('hidden'));
const fields = (page) => page.evaluate(() =>
  ['modalTitle', 'editTitle', 'editFolder', 'editTags', 'editBody'].map((id) => {
    const node = document.getElementById(id);
    return 'value' in node ? node.value : node.textContent;
  }));
const waitForToast = (page, text) => eventually(async () => (await toastText(page)) === text, { message: `the toast "${text}"` });

// Types at the end of the body, as the user would after clicking there.
async function typeInBody(page, text) {
  await page.focus('#editBody');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

const editSelected = (page) => openEditorWith(page, () => page.click('#detail .actions .btn.primary'));
const editNew = (page) => openEditorWith(page, () => page.click('#newNote'));

describe('note editor saves', () => {
  let server;
  const { openAccount } = usePageSuite({}, (b, s) => {
    server = s;
  });

  async function pageWith(list) {
    const opened = await openAccount(list);
    if (opened.seeded.length) {
      await eventually(async () => (await probeGet(opened.page, 'selectedId')) === opened.seeded.at(-1).id, { message: 'the selection' });
    }
    return opened;
  }

  // The editor of a note (or of a new one) with `typed` added to its body.
  async function editorWith(kind, page, typed) {
    if (kind === 'new') {
      await editNew(page);
      await page.keyboard.type('Новая');
    } else {
      await editSelected(page);
    }
    await typeInBody(page, typed);
  }

  it('keeps the text typed while a save ran open, and saves it next from the revision that save made', async () => {
    for (const kind of ['existing', 'new']) {
      const { page, subject } = await pageWith(kind === 'new' ? [] : [{ title: 'Черновик', body: 'начало' }]);
      await editorWith(kind, page, ' первая часть');
      const held = server.fail({ action: 'save', times: 1, hang: true });
      await page.keyboard.press('Control+Enter');
      await eventually(() => held.hits === 1, { message: 'the slow save' });
      await page.keyboard.type(' и вторая');
      held.release();

      const saved = kind === 'new' ? 'Заметка сохранена' : 'Заметка обновлена';
      await waitForToast(page, `${saved}. Новые правки ещё не сохранены.`);
      const start = kind === 'new' ? '' : 'начало';
      assert.equal(await editorOpen(page), true, kind);
      assert.deepEqual(await fields(page), ['Редактировать заметку', kind === 'new' ? 'Новая' : 'Черновик', '', '', `${start} первая часть и вторая`], kind);
      const [stored] = server.notesOf(subject);
      assert.equal(stored.body, `${start} первая часть`, kind);
      assert.deepEqual(await probeGet(page, 'editingNote').then((n) => [n.id, n.revision]), [stored.id, stored.revision], kind);

      await page.keyboard.press('Control+Enter');
      await waitForToast(page, 'Заметка обновлена');
      await eventually(async () => !(await editorOpen(page)), { message: 'the editor to close' });
      const notes = server.notesOf(subject);
      assert.equal(notes.length, 1, kind);
      assert.equal(notes[0].body, `${start} первая часть и вторая`, kind);
      const bases = server.notesRequests('save').map((r) => [r.body.id, r.body.expected_revision]);
      assert.deepEqual(bases, kind === 'new' ? [[undefined, undefined], [stored.id, 1]] : [[stored.id, 1], [stored.id, 2]], kind);
      assert.equal(await probeGet(page, 'selectedId'), stored.id, kind);
      server.requests.length = 0;
    }
  });

  it('sends a save pressed while another runs once that one is answered, from the revision it made', async () => {
    for (const kind of ['existing', 'new']) {
      const { page, subject } = await pageWith(kind === 'new' ? [] : [{ title: 'Черновик', body: 'начало' }]);
      await editorWith(kind, page, ' раз');
      const held = server.fail({ action: 'save', times: 1, hang: true });
      await page.keyboard.press('Control+Enter');
      await eventually(() => held.hits === 1, { message: 'the slow save' });
      await page.keyboard.type(' два');
      await page.keyboard.press('Control+Enter');
      // The second waits for the first.
      await page.waitForTimeout(200);
      assert.equal(server.notesRequests('save').length, 1, kind);
      held.release();

      await eventually(async () => !(await editorOpen(page)), { message: 'the editor to close' });
      await waitForToast(page, 'Заметка обновлена');
      const notes = server.notesOf(subject);
      assert.equal(notes.length, 1, `${kind}: one note`);
      assert.equal(notes[0].body, `${kind === 'new' ? '' : 'начало'} раз два`, kind);
      assert.deepEqual(server.notesRequests('save').map((r) => r.body.expected_revision),
        kind === 'new' ? [undefined, 1] : [1, 2], kind);
      server.requests.length = 0;
    }
  });

  it('leaves an editor opened after a slow save alone when the save is answered', async () => {
    const { page, subject, seeded } = await pageWith([{ title: 'Заметка А', body: 'текст А' }]);
    await editSelected(page);
    await typeInBody(page, ' правка');
    const held = server.fail({ action: 'save', times: 1, hang: true });
    await page.keyboard.press('Control+Enter');
    await eventually(() => held.hits === 1, { message: 'the slow save' });
    await page.keyboard.press('Escape');
    assert.equal(await editorOpen(page), false);
    await editNew(page);
    await page.keyboard.type('Заметка Б');
    await typeInBody(page, 'текст Б');
    held.release();

    await eventually(() => server.notesOf(subject)[0].body === 'текст А правка', { message: 'the save of A' });
    await waitForToast(page, 'Заметка обновлена');
    assert.equal(await editorOpen(page), true);
    assert.deepEqual(await fields(page), ['Новая заметка', 'Заметка Б', '', '', 'текст Б']);
    assert.equal(await probeGet(page, 'editingNote'), null);
    assert.equal(await probeGet(page, 'selectedId'), seeded[0].id);

    await page.keyboard.press('Control+Enter');
    await waitForToast(page, 'Заметка сохранена');
    await eventually(async () => !(await editorOpen(page)), { message: 'the editor to close' });
    const notes = server.notesOf(subject);
    assert.deepEqual(notes.map((n) => [n.title, n.body, n.revision]), [['Заметка А', 'текст А правка', 2], ['Заметка Б', 'текст Б', 1]]);
    assert.equal(await probeGet(page, 'selectedId'), notes[1].id);
  });

  it('opens an editor closed while its save ran again with what it sent when the save fails', async () => {
    const { page, subject } = await pageWith([{ title: 'Заметка', body: 'текст' }]);
    await editSelected(page);
    await typeInBody(page, ' правка');
    const held = server.fail({ action: 'save', times: 1, hang: true, status: 500, error: 'нет места' });
    await page.keyboard.press('Control+Enter');
    await eventually(() => held.hits === 1, { message: 'the slow save' });
    await page.keyboard.press('Escape');
    held.release();
    await waitForToast(page, 'Не удалось сохранить: нет места');
    await eventually(() => editorOpen(page), { message: 'the editor again' });
    assert.deepEqual(await fields(page), ['Редактировать заметку', 'Заметка', '', '', 'текст правка']);
    await openEditorWith(page, async () => {});
    await page.keyboard.press('Control+Enter');
    await waitForToast(page, 'Заметка обновлена');
    assert.equal(server.notesOf(subject)[0].body, 'текст правка');
  });
});
