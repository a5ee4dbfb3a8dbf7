// The note editor's saves when the answer is slow, refused because the note changed, lost, or
// refused for the session: what the user typed is kept and can be saved. Driven with the keyboard
// and the mouse, as the user would.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  usePageSuite, probeGet, probeCall, eventually, openEditorWith, answerDialog, waitForBoot,
} from './harness.js';

const toastText = (page) => page.$eval('#toast', (t) => t.textContent);
const editorOpen = (page) => page.$eval('#modal', (m) => !m.classList.contains('hidden'));
const conflictShown = (page) => page.$eval('#editConflict', (n) => !n.classList.contains('hidden'));
const fields = (page) => page.evaluate(() =>
  ['modalTitle', 'editTitle', 'editFolder', 'editTags', 'editBody'].map((id) => {
    const node = document.getElementById(id);
    return 'value' in node ? node.value : node.textContent;
  }));
const keptDraft = (page) => page.evaluate(() => sessionStorage.getItem('tavrin.editor.draft.v1'));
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
  const ACCOUNTS = [1, 2, 3].map((i) => ({ username: `writer${i}`, password: `пароль ${i}`, userId: `writer${i}` }));
  const { open, openAccount } = usePageSuite({ accounts: ACCOUNTS }, (b, s) => {
    server = s;
  });

  async function pageWith(list, options) {
    const opened = options?.subject
      ? { ...(await open({ signedAs: options.subject })), subject: options.subject, seeded: server.notesOf(options.subject) }
      : await openAccount(list);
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

  it('after a refusal because another page saved first, saves the text over the newer version once confirmed, or as a copy', async () => {
    for (const choice of ['over', 'copy']) {
      const { page, subject, seeded } = await pageWith([{ title: 'Общая', body: 'v1' }]);
      await editSelected(page);
      await typeInBody(page, ' моя правка');

      // A second page of the same account saves the note first.
      const { page: other } = await open({ signedAs: subject });
      await eventually(async () => (await probeGet(other, 'selectedId')) === seeded[0].id, { message: 'the second page' });
      await editSelected(other);
      await typeInBody(other, ' чужая правка');
      await other.keyboard.press('Control+Enter');
      await waitForToast(other, 'Заметка обновлена');

      await page.keyboard.press('Control+Enter');
      await waitForToast(page, 'Не удалось сохранить: Заметка изменилась: версия 2, а не 1');
      assert.equal(await conflictShown(page), true, choice);
      assert.equal(await page.$eval('#editConflict', (n) => n.textContent.replace(/\s+/g, ' ').trim()),
        'Заметка изменилась, пока вы её правили. Ваш текст ещё не сохранён. Сохранить поверх Сохранить копией');
      assert.equal(await page.$eval('#editBody', (b) => b.value), 'v1 моя правка');
      const refused = server.notesRequests('save').length;

      if (choice === 'over') {
        // Declined: nothing is sent, the offer stays.
        const declined = answerDialog(page, false);
        await page.click('#conflictOverwrite');
        assert.equal(await declined, 'Сохранить ваш текст поверх более новой версии заметки? Та версия останется в истории.');
        await page.waitForTimeout(100);
        assert.equal(server.notesRequests('save').length, refused);
        assert.equal(await conflictShown(page), true);
        const agreed = answerDialog(page, true);
        await page.click('#conflictOverwrite');
        await agreed;
        await waitForToast(page, 'Заметка обновлена');
        await eventually(async () => !(await editorOpen(page)), { message: 'the editor to close' });
        const notes = server.notesOf(subject);
        assert.deepEqual(notes.map((n) => [n.body, n.revision]), [['v1 моя правка', 3]]);
        assert.equal(server.notesRequests('save').at(-1).body.expected_revision, 2);
      } else {
        await page.click('#conflictCopy');
        await waitForToast(page, 'Заметка сохранена как копия');
        await eventually(async () => !(await editorOpen(page)), { message: 'the editor to close' });
        const notes = server.notesOf(subject);
        assert.deepEqual(notes.map((n) => [n.title, n.body, n.revision]), [['Общая', 'v1 чужая правка', 2], ['Общая', 'v1 моя правка', 1]]);
        assert.equal(await probeGet(page, 'selectedId'), notes[1].id);
        const copy = server.notesRequests('save').at(-1).body;
        assert.deepEqual([copy.id, copy.expected_revision], [undefined, undefined]);
      }
      server.requests.length = 0;
    }
  });

  it('after the page\'s own save went through but its answer was lost, saves the text typed since over it', async () => {
    const REFUSED = 'Не удалось сохранить: Заметка изменилась: версия 2, а не 1';
    // The browser sent the save again, and the page sees the refusal of that; or the connection
    // went, and the page sees a network failure (unless the browser sends it again by itself).
    for (const rule of [{ replay: true }, { replay: true, disconnect: true }]) {
      const label = JSON.stringify(rule);
      const { page, subject } = await pageWith([{ title: 'Заметка', body: 'текст' }]);
      await editSelected(page);
      await typeInBody(page, ' раз');
      server.fail({ action: 'save', times: 1, ...rule });
      await page.keyboard.press('Control+Enter');
      const first = await eventually(async () => {
        const text = await toastText(page);
        return text.startsWith('Не удалось сохранить: ') && text;
      }, { message: 'the failed save' });
      assert.equal(server.notesOf(subject)[0].body, 'текст раз', label);
      if (first !== REFUSED) {
        assert.equal(await conflictShown(page), false, label);
        await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
        await page.keyboard.press('Control+Enter');
        await waitForToast(page, REFUSED);
      }
      assert.equal(await conflictShown(page), true, label);
      // Saving as before is refused again: the editor still holds the revision it opened with.
      await page.keyboard.type(' два');
      await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
      await page.keyboard.press('Control+Enter');
      await waitForToast(page, REFUSED);

      const agreed = answerDialog(page, true);
      await page.click('#conflictOverwrite');
      await agreed;
      await waitForToast(page, 'Заметка обновлена');
      assert.equal(await editorOpen(page), false, label);
      const [stored] = server.notesOf(subject);
      assert.deepEqual([stored.body, stored.revision], ['текст раз два', 3], label);
    }
  });

  // Signs in on the gate with the keyboard; resolves once the reloaded page has booted.
  async function signInWithPassword(page, account) {
    await page.click('.login-more summary');
    await page.click('#loginUser');
    await page.keyboard.type(account.username);
    await page.keyboard.press('Tab');
    await page.keyboard.type(account.password);
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    await waitForBoot(page);
  }

  it('keeps the fields of a save refused for the session, shows the sign-in above the editor, and opens them again after the sign-in', async () => {
    const account = ACCOUNTS[0];
    const [seeded] = server.seedNotes(account.userId, [{ title: 'Итог', body: 'было', tags: ['a'], folder: 'f' }]);
    const { page } = await pageWith([], { subject: account.userId });
    await editSelected(page);
    await page.keyboard.press('End');
    await page.keyboard.type(' 2');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('Папка');
    await page.keyboard.press('Tab');
    await page.keyboard.press('End');
    await page.keyboard.type(', b');
    await typeInBody(page, '\nстало');
    const typed = ['Редактировать заметку', 'Итог 2', 'Папка', 'a, b', 'было\nстало'];
    assert.deepEqual(await fields(page), typed);

    server.fail({ action: 'save', times: 1, status: 401 });
    await page.keyboard.press('Control+Enter');
    await waitForToast(page, 'Не удалось сохранить: Сессия истекла — войдите снова');
    // The gate covers the editor: what the user sees and clicks in the editor's place is the gate.
    const onTop = await page.evaluate(() => {
      const box = document.getElementById('editBody').getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return [Boolean(hit && hit.closest('#loginGate')), document.getElementById('modal').classList.contains('hidden')];
    });
    assert.deepEqual(onTop, [true, false]);
    assert.deepEqual(JSON.parse(await keptDraft(page)), {
      note: { id: seeded.id, revision: 1 },
      fields: { title: 'Итог 2', folder: 'Папка', tags: 'a, b', body: 'было\nстало' },
    });
    // Escape under the gate discards nothing.
    await page.keyboard.press('Escape');
    assert.equal(await editorOpen(page), true);
    assert.notEqual(await keptDraft(page), null);

    await signInWithPassword(page, account);
    await eventually(() => editorOpen(page), { message: 'the editor after the reload' });
    await waitForToast(page, 'Восстановлены несохранённые правки заметки');
    assert.deepEqual(await fields(page), typed);
    await openEditorWith(page, async () => {});
    await page.keyboard.press('Control+Enter');
    await waitForToast(page, 'Заметка обновлена');
    assert.equal(await editorOpen(page), false);
    const [stored] = server.notesOf(account.userId);
    assert.deepEqual([stored.title, stored.folder, stored.tags, stored.body, stored.revision], ['Итог 2', 'Папка', ['a', 'b'], 'было\nстало', 2]);
    assert.equal(server.notesRequests('save').at(-1).body.expected_revision, 1);
    assert.equal(await keptDraft(page), null);
    // Saved, they are not brought back again.
    await page.reload();
    await waitForBoot(page);
    await page.waitForTimeout(200);
    assert.equal(await editorOpen(page), false);
  });

  it('brings back after a sign-in the editor that holds changes when the session ends, and forgets them on Escape', async () => {
    for (const [account, typed] of [[ACCOUNTS[1], 'несохранённое'], [ACCOUNTS[2], '']]) {
      const { page } = await pageWith([], { subject: account.userId });
      await editNew(page);
      await page.keyboard.type(typed);
      server.fail({ action: 'version', times: 1, status: 401 });
      await probeCall(page, 'pollForChanges');
      await eventually(() => page.$eval('#loginGate', (g) => !g.classList.contains('hidden')), { message: 'the gate' });

      await signInWithPassword(page, account);
      if (!typed) {
        // An editor without changes has nothing to bring back.
        await page.waitForTimeout(300);
        assert.equal(await editorOpen(page), false);
        assert.equal(await keptDraft(page), null);
        continue;
      }
      await eventually(() => editorOpen(page), { message: 'the editor after the reload' });
      assert.deepEqual(await fields(page), ['Новая заметка', typed, '', '', '']);
      await openEditorWith(page, async () => {});
      await page.keyboard.press('Escape');
      assert.equal(await editorOpen(page), false);
      assert.equal(await keptDraft(page), null);
      await page.reload();
      await waitForBoot(page);
      await page.waitForTimeout(200);
      assert.equal(await editorOpen(page), false);
      assert.deepEqual(server.notesOf(account.userId), []);
    }
  });
});
