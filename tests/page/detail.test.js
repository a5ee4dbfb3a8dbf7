// The detail pane of the assembled page against the stand-in server: the drawn note, its live
// checkboxes, the history tab, restore, delete and the Markdown download.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { usePageSuite, openPage, probeGet, probeSet, probeCall, eventually, answerDialog } from './harness.js';

const toastText = (page) => page.$eval('#toast', (t) => t.textContent);
const emptyState = (page) => page.$eval('#detail', (d) => {
  const box = d.querySelector('.empty-detail');
  return box && [...box.children].map((c) => [c.tagName, c.className, c.textContent]);
});

describe('note detail', () => {
  let browser;
  let server;
  const { openAccount } = usePageSuite({}, (b, s) => {
    browser = b;
    server = s;
  });

  // A signed-in page of a new account holding `list` (oldest first), the newest note selected.
  async function pageWith(list, options = {}) {
    const opened = await openAccount(list, options);
    const { subject, seeded } = opened;
    const errors = [];
    opened.page.on('pageerror', (err) => errors.push(err.message));
    const newest = seeded.at(-1);
    await eventually(async () => (await probeGet(opened.page, 'selectedId')) === newest.id, { message: 'the selection' });
    return { page: opened.page, subject, seeded, errors };
  }

  it('draws the header, meta and id lines, folder, tabs, every tag, the body and the actions', async () => {
    const { page } = await pageWith([{ title: 'x' }]);
    const tags = ['работа', 'a', 'b', 'c', 'd', 'e', 'f', 'g'];
    await probeSet(page, 'selectedNote', {
      id: 'abcdefgh-1234', title: 'Планы', short_id: 7, revision: 3, updated_at: '2024-05-06T07:08:00Z',
      folder: 'Дом/Кухня', tags, body: '# Список\n\n- [ ] купить\n- [x] убрать',
    });
    await probeCall(page, 'renderDetail');
    const drawn = await page.$eval('#detail', (d) => ({
      parts: [...d.children].map((c) => c.className),
      top: [...d.querySelector('.detail-top').children].map((c) => c.className),
      heading: [...d.querySelector('.detail-head h2').children].map((c) => [c.className, c.textContent]),
      meta: d.querySelector('.detail-meta').textContent,
      idLine: d.querySelector('.note-file').textContent,
      folder: d.querySelector('.note-folder')?.textContent ?? null,
      tabs: [...d.querySelectorAll('.tabs .tab')].map((t) => [t.textContent, t.classList.contains('active'), t.type]),
      tags: [...d.querySelectorAll('.note-tags .tag-clickable')].map((t) => [t.textContent, t.getAttribute('role'), t.tabIndex, t.title]),
      body: d.querySelector('.detail-scroll > .note-body.markdown')?.querySelector('h1')?.textContent,
      boxes: [...d.querySelectorAll('.note-body input[data-task-index]')].map((b) => [b.disabled, b.checked]),
      actions: [...d.querySelectorAll('.actions button')].map((b) => [b.textContent, b.className, b.type]),
    }));
    const date = (await probeCall(page, 'fmtDate', '2024-05-06T07:08:00Z')).value;
    assert.deepEqual(drawn, {
      parts: ['detail-top', 'detail-scroll', 'actions'],
      top: ['detail-head', 'detail-meta', 'note-file', 'note-folder', 'tabs', 'note-tags'],
      heading: [['detail-icon', '💼'], ['detail-title-text', 'Планы']],
      meta: `KV: user:me · заметка #7 · версия 3 · обновлено ${date}`,
      idLine: 'полный id: abcdefgh-1234 · копировать',
      folder: '📁 Дом/Кухня',
      tabs: [['Заметка', true, 'button'], ['История', false, 'button']],
      tags: tags.map((t, i) => [`${i ? '🏷' : '💼'}${t}`, 'button', 0, 'Фильтровать по тегу']),
      body: 'Список',
      boxes: [[false, false], [false, true]],
      actions: [
        ['Редактировать', 'btn primary', 'button'],
        ['Обсудить в чате', 'btn ghost', 'button'],
        ['Скачать .md', 'btn ghost', 'button'],
        ['Удалить', 'btn danger', 'button'],
      ],
    });

    // A tag chip toggles the list's filter.
    await page.click('#detail .note-tags .tag-clickable:nth-child(2)');
    assert.equal(await probeGet(page, 'selectedTag'), 'a');
    await page.click('#detail .note-tags .tag-clickable:nth-child(2)');
    assert.equal(await probeGet(page, 'selectedTag'), '');
  });

  it('falls back to the short id, version 1 and "Без названия", and leaves out folder and tags', async () => {
    const { page } = await pageWith([{ title: 'x' }]);
    for (const revision of [0, undefined, null]) {
      await probeSet(page, 'selectedNote', { id: 'abcdefgh', title: '', revision, folder: '  ', tags: [] });
      await probeCall(page, 'renderDetail');
      const drawn = await page.$eval('#detail', (d) => ({
        title: d.querySelector('.detail-title-text').textContent,
        meta: d.querySelector('.detail-meta').textContent,
        top: [...d.querySelector('.detail-top').children].map((c) => c.className),
      }));
      assert.deepEqual(drawn, {
        title: 'Без названия',
        meta: 'KV: user:me · заметка #abcdef · версия 1 · обновлено ',
        top: ['detail-head', 'detail-meta', 'note-file', 'tabs'],
      }, String(revision));
    }
    await probeSet(page, 'selectedNote', null);
    await probeCall(page, 'renderDetail');
    assert.equal((await emptyState(page))[0][2], 'Заметки под рукой');
    assert.equal(await probeGet(page, 'lastRenderedKey'), '');
  });

  it('ticks a box through the drawn pane, saves it and draws the note again at the same scroll position', async () => {
    const filler = Array.from({ length: 80 }, (_, i) => `Строка ${i}`).join('\n\n');
    const body = `${filler}\n- [ ] первый\n- [X] второй`;
    const { page, subject, seeded } = await pageWith([{ title: 'Дела', body }]);
    const [note] = seeded;
    await page.$eval('#centerPanel', (panel) => { panel.style.height = '400px'; });
    await page.$eval('#detail .detail-scroll', (s) => { s.scrollTop = 500; });
    assert.equal(await page.$eval('#detail .detail-scroll', (s) => s.scrollTop), 500);

    const saves = server.notesRequests('save').length;
    // The item follows the box at once, before the save.
    const marked = await page.$eval('#detail input[data-task-index="1"]', (box) => {
      box.click();
      return box.closest('li').className;
    });
    assert.equal(marked, 'task-item');
    await eventually(async () => (await probeGet(page, 'selectedNote')).revision === note.revision + 1, { message: 'the reload' });
    assert.deepEqual(server.notesRequests('save').slice(saves).map((r) => r.body), [
      { action: 'save', id: note.id, body: body.replace('- [X] второй', '- [ ] второй'), expected_revision: note.revision, source: 'page' },
    ]);
    assert.equal(server.notesOf(subject)[0].body, body.replace('- [X] второй', '- [ ] второй'));
    const after = await page.$eval('#detail', (d) => ({
      scroll: d.querySelector('.detail-scroll').scrollTop,
      meta: d.querySelector('.detail-meta').textContent,
      boxes: [...d.querySelectorAll('input[data-task-index]')].map((b) => b.checked),
    }));
    assert.equal(after.scroll, 500);
    assert.match(after.meta, / · версия 2 · /);
    assert.deepEqual(after.boxes, [false, false]);

    // Another tab starts at the top.
    await page.click('#detail .tab:nth-child(2)');
    await page.click('#detail .tab:nth-child(1)');
    assert.equal(await page.$eval('#detail .detail-scroll', (s) => s.scrollTop), 0);
  });

  it('lists the versions and events of the history tab, the current one marked', async () => {
    const { page, subject, seeded } = await pageWith([{ title: 'Первая', body: 'один' }]);
    const [note] = seeded;
    server.store.handle(subject, { action: 'save', id: note.id, title: 'Вторая', body: 'один два', expected_revision: 1, source: 'page' });
    await probeCall(page, 'selectNote', note.id);
    await page.click('#detail .tab:nth-child(2)');
    await eventually(() => page.$('#detail .history-host h3'), { message: 'the history' });
    const history = await page.$eval('#detail', (d) => ({
      actions: d.querySelector('.actions'),
      tags: d.querySelector('.detail-top .note-tags'),
      host: [...d.querySelector('.detail-scroll > .history-host').children].map((c) => [c.tagName, c.className]),
      versions: [...d.querySelectorAll('.history-item')].map((item) => ({
        top: [...item.querySelector('.history-top').children].map((c) => [c.tagName, c.className, c.textContent]),
        meta: item.querySelector('.history-meta').textContent,
      })),
      events: [...d.querySelectorAll('.event')].map((e) => [...e.children].map((c) => [c.tagName, c.textContent])),
    }));
    assert.equal(history.actions, null);
    assert.deepEqual(history.host, [['H3', ''], ['DIV', 'history-list'], ['H3', ''], ['DIV', 'history-list']]);
    assert.deepEqual(history.versions.map((v) => v.top), [
      [['SPAN', 'history-rev', 'v2'], ['SPAN', 'history-title', 'Вторая'], ['SPAN', 'tag', 'текущая']],
      [['SPAN', 'history-rev', 'v1'], ['SPAN', 'history-title', 'Первая'], ['BUTTON', 'btn small ghost', 'Восстановить']],
    ]);
    const current = await probeGet(page, 'selectedNote');
    assert.match(history.versions[0].meta, /^.+ · 8 симв\. · update$/);
    assert.match(history.versions[1].meta, /^.+ · 4 симв\. · create$/);
    assert.equal(history.events.length, 2);
    assert.deepEqual(history.events[0].map((c) => c[0]), ['B', 'SPAN']);
    assert.equal(history.events[0][0][1], 'update');
    assert.equal(history.events[0][1][1], `v2 · ${(await probeCall(page, 'fmtDate', current.updated_at)).value}`);
    assert.equal(history.events[1][0][1], 'create');
  });

  it('draws the history reply as given: text revisions, missing fields and empty lists', async () => {
    const { page } = await pageWith([{ title: 'x' }]);
    const when = '2024-02-03T04:05:00Z';
    const date = (await probeCall(page, 'fmtDate', when)).value;
    server.fail({
      action: 'history',
      times: 1,
      body: {
        ok: true,
        revisions: [
          { revision: '4', title: 'текст-номер', at: when, size: 12, deleted: false, event: 'update' },
          { revision: 3, title: '', at: when, deleted: true, event: '' },
          null,
        ],
        events: [
          { event: '', revision: 0, at: when, reason: '' },
          { event: 'restore', at: when, reason: 'v1' },
        ],
      },
    });
    await probeSet(page, 'selectedNote', { id: (await probeGet(page, 'selectedId')), title: 't', revision: 4 });
    await probeSet(page, 'currentTab', 'history');
    await probeCall(page, 'renderDetail');
    await eventually(() => page.$('#detail .history-host h3'), { message: 'the history' });
    const drawn = await page.$eval('#detail .history-host', (h) => ({
      versions: [...h.querySelectorAll('.history-item')].map((item) => [
        [...item.querySelector('.history-top').children].map((c) => c.textContent),
        item.querySelector('.history-meta').textContent,
      ]),
      events: [...h.querySelectorAll('.event')].map((e) => [...e.children].map((c) => c.textContent)),
    }));
    assert.deepEqual(drawn, {
      versions: [
        [['v4', 'текст-номер', 'текущая'], `${date} · 12 симв. · update`],
        [['v3', 'Без названия', 'Восстановить'], `${date} · 0 симв. · удалена`],
      ],
      events: [['event', `v? · ${date}`], ['restore', `v? · ${date}`, '· v1']],
    });

    server.fail({ action: 'history', times: 1, body: { ok: true } });
    await probeCall(page, 'renderDetail');
    await eventually(() => page.$('#detail .history-host h3'), { message: 'the empty history' });
    assert.deepEqual(await page.$$eval('#detail .history-host .empty', (e) => e.map((x) => x.textContent)), ['История пуста', 'Событий нет']);
  });

  it('shows a failed history load in place, and drops a reply for a tab no longer shown', async () => {
    const { page, seeded } = await pageWith([{ title: 'Старая' }, { title: 'Новая' }]);
    server.fail({ action: 'history', times: 1, status: 500, error: 'история недоступна' });
    await page.click('#detail .tab:nth-child(2)');
    await eventually(() => page.$('#detail .history-host .empty'), { message: 'the failure line' });
    assert.equal(await page.$eval('#detail .history-host', (h) => h.textContent), 'Не удалось загрузить историю: история недоступна');

    for (const answer of [{ status: 500, error: 'поздно' }, { body: { ok: true, revisions: [], events: [] } }]) {
      const held = server.fail({ action: 'history', times: 1, hang: true, ...answer });
      await page.click('#detail .tab:nth-child(1)');
      await page.click('#detail .tab:nth-child(2)');
      await eventually(() => held.hits === 1, { message: 'the history request' });
      assert.equal(await page.$eval('#detail .history-host', (h) => h.textContent), 'Загрузка истории…');
      await probeCall(page, 'selectNote', seeded[0].id);
      held.release();
      await page.waitForTimeout(150);
      assert.equal(await page.$eval('#detail .detail-title-text', (t) => t.textContent), 'Старая');
      assert.equal(await page.$('#detail .history-host'), null);
      assert.equal(await page.$eval('#detail', (d) => /истори/i.test(d.querySelector('.detail-scroll').textContent)), false);
      await probeCall(page, 'selectNote', seeded[1].id);
    }
  });

  it('restores a version after confirmation and shows it on the note tab', async () => {
    const { page, subject, seeded } = await pageWith([{ title: 'Было', body: 'старый текст' }]);
    const [note] = seeded;
    server.store.handle(subject, { action: 'save', id: note.id, title: 'Стало', body: 'новый текст', expected_revision: 1, source: 'page' });
    await probeCall(page, 'selectNote', note.id);
    await page.click('#detail .tab:nth-child(2)');
    await page.waitForSelector('#detail .history-item button');

    // Cancelled: nothing is sent.
    let asked = answerDialog(page, false);
    await page.click('#detail .history-item button');
    assert.equal(await asked, 'Восстановить версию v1 как новую текущую версию?');
    await page.waitForTimeout(100);
    assert.deepEqual(server.notesRequests('restore'), []);

    // Refused by the server: the toast, and the tab stays.
    server.fail({ action: 'restore', times: 1, status: 409, error: 'нельзя' });
    asked = answerDialog(page, true);
    await page.click('#detail .history-item button');
    await asked;
    await eventually(async () => (await toastText(page)) === 'Не удалось восстановить: нельзя', { message: 'the failure toast' });
    assert.equal(await probeGet(page, 'currentTab'), 'history');

    asked = answerDialog(page, true);
    await page.click('#detail .history-item button');
    await asked;
    await eventually(async () => (await toastText(page)) === 'Версия восстановлена', { message: 'the restore' });
    assert.deepEqual(server.notesRequests('restore').at(-1).body, { action: 'restore', id: note.id, revision: 1 });
    assert.equal(await probeGet(page, 'currentTab'), 'note');
    assert.equal(await page.$eval('#detail .detail-title-text', (t) => t.textContent), 'Было');
    assert.equal(await page.$eval('#detail .note-body', (b) => b.textContent), 'старый текст');
    assert.match(await page.$eval('#detail .detail-meta', (m) => m.textContent), / · версия 3 · /);
    assert.equal(await page.$eval('#list .note-item .note-title', (t) => t.textContent), 'Было');
  });

  it('deletes after confirmation, clears the selection and shows the deleted state', async () => {
    const { page, subject, seeded } = await pageWith([{ title: 'Остаётся' }, { title: '', body: 'без заголовка' }]);
    const [kept, doomed] = seeded;

    let asked = answerDialog(page, false);
    await page.click('#detail .actions .btn.danger');
    assert.equal(await asked,
      'Удалить заметку «Без названия»?\nФайл останется в data/notes/, версии сохранятся — заметку можно восстановить из истории.');
    await page.waitForTimeout(100);
    assert.deepEqual(server.notesRequests('delete'), []);

    server.fail({ action: 'delete', times: 1, status: 500, error: 'диск полон' });
    asked = answerDialog(page, true);
    await page.click('#detail .actions .btn.danger');
    await asked;
    await eventually(async () => (await toastText(page)) === 'Не удалось удалить: диск полон', { message: 'the failure toast' });
    assert.equal(await probeGet(page, 'selectedId'), doomed.id);

    asked = answerDialog(page, true);
    await page.click('#detail .actions .btn.danger');
    await asked;
    await eventually(async () => (await toastText(page)) === 'Заметка удалена', { message: 'the delete' });
    assert.deepEqual(server.notesRequests('delete').at(-1).body, { action: 'delete', id: doomed.id });
    assert.equal(server.notesOf(subject).find((n) => n.id === doomed.id).deleted, true);
    assert.equal(await probeGet(page, 'selectedId'), null);
    assert.equal(await probeGet(page, 'selectedNote'), null);
    assert.deepEqual(await emptyState(page), [
      ['H2', '', 'Заметка удалена'],
      ['P', '', 'Она скрыта из списка. Версии сохранены в data/notes/_history/ — при необходимости восстановите её из истории.'],
      ['P', 'muted', 'Заметки хранятся в персональном KV в Markdown. Скачать .md можно из заметки. Быстрое сохранение: «+ Новая заметка» или «Запиши: …» в чате.'],
    ]);
    assert.deepEqual(await page.$$eval('#list .note-item', (rows) => rows.map((r) => r.dataset.noteId)), [kept.id]);
    // The refresh after the delete selects nothing by itself.
    assert.deepEqual(server.notesRequests('get').filter((r) => r.body.id === kept.id), []);
  });

  it('deleting another note from outside the pane also clears the selection', async () => {
    const { page, seeded } = await pageWith([{ title: 'Другая' }, { title: 'Выбранная' }]);
    const asked = answerDialog(page, true);
    await probeCall(page, 'removeNote', { id: seeded[0].id, title: 'Другая' });
    assert.equal(await asked, 'Удалить заметку «Другая»?\nФайл останется в data/notes/, версии сохранятся — заметку можно восстановить из истории.');
    assert.equal(await probeGet(page, 'selectedId'), null);
    assert.equal((await emptyState(page))[0][2], 'Заметка удалена');
  });

  it('opens the editor on the drawn note, and sends the note to the chat', async () => {
    const { page, seeded, errors } = await pageWith([{ title: 'Правка', body: 'тело', tags: ['a', 'B'], folder: 'f' }]);
    await eventually(() => probeGet(page, 'chatReady'), { message: 'the chat frame to load' });
    await page.click('#detail .actions button:text-is("Обсудить в чате")');
    const received = await eventually(
      () => page.frame({ url: /\/widget\?/ }).evaluate(() => window.received.length && window.received),
      { message: 'the message in the chat' });
    assert.deepEqual(received.map((m) => m.data), [
      { type: 'velmora:send', text: `Давай обсудим заметку «Правка» (id ${seeded[0].id}).` },
    ]);
    assert.deepEqual(errors, []);
    await page.click('#detail .actions .btn.primary');
    const editor = await page.evaluate(() => ({
      open: !document.getElementById('modal').classList.contains('hidden'),
      heading: document.getElementById('modalTitle').textContent,
      fields: ['editTitle', 'editFolder', 'editTags', 'editBody'].map((id) => document.getElementById(id).value),
    }));
    assert.deepEqual(editor, { open: true, heading: 'Редактировать заметку', fields: ['Правка', 'f', 'a, B', 'тело'] });
    assert.equal((await probeGet(page, 'editingNote')).id, seeded[0].id);
  });
});

describe('note download', () => {
  let server;
  let page;

  // One page for the whole suite: the tests look at the same drawn note or cloud.
  usePageSuite({}, async (browser, started) => {
    server = started;
    server.seedNotes('download-user', [{ title: 'Экспорт "в" файл', body: '# Заголовок\n\nтекст без конца строки', tags: ['a', 'б в'], folder: 'Дом' }]);
    ({ page } = await openPage(browser, server, { signedAs: 'download-user' }));
    await eventually(async () => (await probeGet(page, 'selectedNote')) !== null, { message: 'the selection' });
  });

  async function download(start) {
    const [file] = await Promise.all([page.waitForEvent('download'), start()]);
    return { name: file.suggestedFilename(), bytes: await readFile(await file.path()) };
  }

  it('saves the drawn note as <id>.md with its front matter and the body as stored', async () => {
    const note = await probeGet(page, 'selectedNote');
    const { name, bytes } = await download(() => page.click('#detail .actions button:nth-child(3)'));
    assert.equal(name, `${note.id}.md`);
    const expected = [
      '---',
      `id: "${note.id}"`,
      'title: "Экспорт \\"в\\" файл"',
      'tags: ["a","б в"]',
      `created_at: "${note.created_at}"`,
      `updated_at: "${note.updated_at}"`,
      'revision: 1',
      'owner_id: "download-user"',
      'source: "seed"',
      'deleted: false',
      '---',
      '',
      '# Заголовок\n\nтекст без конца строки',
    ].join('\n');
    assert.deepEqual(bytes, Buffer.from(expected, 'utf8'));
  });

  it('fills in the defaults for what a list summary lacks', async () => {
    const cases = [
      [{ id: 'sum-1', title: 'Кратко', updated_at: '2024-01-01T00:00:00Z', revision: 4, tags: ['x'] },
        'sum-1.md',
        '---\nid: "sum-1"\ntitle: "Кратко"\ntags: ["x"]\ncreated_at: ""\nupdated_at: "2024-01-01T00:00:00Z"\nrevision: 4\nowner_id: "me"\nsource: "page"\ndeleted: false\n---\n\n'],
      [{ body: 'строка\n', deleted: true, revision: 0 },
        'note.md',
        '---\nid: ""\ntitle: ""\ntags: []\ncreated_at: ""\nupdated_at: ""\nrevision: 0\nowner_id: "me"\nsource: "page"\ndeleted: true\n---\n\nстрока\n'],
      [{ id: 'n3', title: 'перевод\nстроки', tags: 'не массив', revision: 'x' },
        'n3.md',
        '---\nid: "n3"\ntitle: "перевод\\nстроки"\ntags: []\ncreated_at: ""\nupdated_at: ""\nrevision: 1\nowner_id: "me"\nsource: "page"\ndeleted: false\n---\n\n'],
    ];
    for (const [summary, fileName, text] of cases) {
      const { name, bytes } = await download(() => probeCall(page, 'downloadNote', summary));
      assert.deepEqual(bytes.toString('utf8'), text, JSON.stringify(summary));
      assert.equal(name, fileName);
    }
  });
});
