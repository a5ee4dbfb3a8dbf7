// The note editor of the assembled page against the stand-in server: opening, saving new and
// changed notes, the server's refusals, the toolbar, the due-date prompt, the preview and keys.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSuite, probeGet, probeSet, probeCall, eventually, nextFrames, openEditorWith } from './harness.js';

const toastText = (page) => page.$eval('#toast', (t) => t.textContent);
// The preview follows the text in the next frame: after this, a frame's callbacks have run.
const isOpen = (page) => page.evaluate(() => ({
  modal: !document.getElementById('modal').classList.contains('hidden'),
  bodyClass: document.body.classList.contains('modal-open'),
}));
const fields = (page) => page.evaluate(() =>
  ['modalTitle', 'editTitle', 'editFolder', 'editTags', 'editBody'].map((id) => {
    const node = document.getElementById(id);
    return 'value' in node ? node.value : node.textContent;
  }));

async function fill(page, { title, folder, tags, body }) {
  if (title !== undefined) await page.fill('#editTitle', title);
  if (folder !== undefined) await page.fill('#editFolder', folder);
  if (tags !== undefined) await page.fill('#editTags', tags);
  if (body !== undefined) await page.fill('#editBody', body);
}

// A long text for the chunked preview: `count` runs, many of them headings and rules, whose top
// margins would collapse with the bottom margin in front of them.
const CHUNK_TEST_KINDS = [
  (i) => `## Раздел ${i}`, (i) => `Абзац ${i} с *выделением* и \`кодом\`.\nВторая строка.`, () => '---',
  (i) => `- пункт ${i}\n- ещё`, (i) => `- [ ] дело ${i} @due(2030-01-0${1 + (i % 9)})`, (i) => `> цитата ${i}`,
  () => '```\nкод\n```', (i) => `# Заголовок ${i}`,
];
const longBody = (count) => Array.from({ length: count }, (_, i) => CHUNK_TEST_KINDS[(i * 7 + (i >> 3)) % CHUNK_TEST_KINDS.length](i)).join('\n\n');

const retype = (page, text) => page.$eval('#editBody', (area, value) => {
  area.value = value;
  area.dispatchEvent(new InputEvent('input', { bubbles: true }));
}, text);

// The drawn content with the chunks taken away, the whole drawing of the text, and the number of
// chunks.
const chunkedContents = (page) => page.evaluate(() => {
  const preview = document.getElementById('preview');
  const chunks = [...preview.children].filter((node) => node.classList.contains('preview-chunk'));
  const reference = document.createElement('div');
  reference.innerHTML = window.__pageProbe.call('renderMarkdown', [document.getElementById('editBody').value]);
  return [chunks.map((chunk) => chunk.innerHTML).join(''), reference.innerHTML, chunks.length];
});

// Where every block of the preview lies in its scrolled content, next to the same in a copy of
// the preview drawn whole at once; and whether a chunk out of view is skipped.
const chunkGeometry = (page) => page.evaluate(() => {
  const preview = document.getElementById('preview');
  const chunks = [...preview.children];
  const reference = document.createElement('div');
  reference.className = preview.className;
  reference.style.cssText = `position: absolute; left: 0; top: 0; visibility: hidden; box-sizing: border-box; width: ${preview.offsetWidth}px; height: ${preview.offsetHeight}px`;
  reference.innerHTML = window.__pageProbe.call('renderMarkdown', [document.getElementById('editBody').value]);
  preview.parentNode.append(reference);
  const tops = (scroller, blocks) => blocks.map((block) => Math.round(block.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop));
  const far = chunks.find((chunk) => {
    const box = chunk.getBoundingClientRect();
    return box.top > innerHeight * 2 || box.bottom < -innerHeight;
  });
  const result = {
    laidOut: chunks.every((chunk) => chunk.classList.contains('laid-out')),
    skipped: Boolean(far) && !far.firstElementChild.checkVisibility({ contentVisibilityAuto: true }),
    drawn: [preview.scrollHeight, ...tops(preview, chunks.flatMap((chunk) => [...chunk.children]))],
    whole: [reference.scrollHeight, ...tops(reference, [...reference.children])],
  };
  reference.remove();
  return result;
});

// Records every chunk that loses its laid-out mark (to be laid out whole again), with the
// animation frame it lost it in. Frames are counted by a frame callback of their own, not told
// apart by their time: under load the engine can give two frames in a row the same time. The
// counter's callback is asked for first, so in every frame it runs before the page's.
const startChunkRecord = (page) => page.evaluate(() => {
  window.chunkRecord = { measures: [], frame: 0 };
  const countFrame = () => {
    window.chunkRecord.frame++;
    requestAnimationFrame(countFrame);
  };
  requestAnimationFrame(countFrame);
  new MutationObserver((records) => {
    for (const record of records) {
      if (/\blaid-out\b/.test(record.oldValue) && !record.target.classList.contains('laid-out')) {
        window.chunkRecord.measures.push({ chunk: record.target, frame: window.chunkRecord.frame });
      }
    }
  }).observe(document.getElementById('preview'), { attributes: true, attributeFilter: ['class'], attributeOldValue: true, subtree: true });
});

// Chunks changed by typing are measured again once it pauses.
async function placedAsWhole(page, label) {
  let last;
  await eventually(async () => {
    last = await chunkGeometry(page);
    return last.laidOut && JSON.stringify(last.drawn) === JSON.stringify(last.whole);
  }, { message: label }).catch(() => assert.deepEqual(last.drawn, last.whole, `${label}, laid out: ${last.laidOut}`));
  assert.ok(last.skipped, `${label}: a chunk far out of view is skipped`);
}

describe('note editor', () => {
  let browser;
  let server;
  const { openAccount } = usePageSuite({}, (b, s) => {
    browser = b;
    server = s;
  });

  async function pageWith(list) {
    const opened = await openAccount(list);
    const { subject, seeded } = opened;
    if (seeded.length) {
      await eventually(async () => (await probeGet(opened.page, 'selectedId')) === seeded.at(-1).id, { message: 'the selection' });
    }
    return { page: opened.page, subject, seeded };
  }

  it('saves a new note, then closes, empties the search, selects it and says so', async () => {
    const { page, subject } = await pageWith([]);
    await page.$eval('#search', (s) => { s.value = 'старый поиск'; });
    await openEditorWith(page, () => page.click('#newNote'));
    assert.deepEqual(await isOpen(page), { modal: true, bodyClass: true });
    assert.deepEqual(await fields(page), ['Новая заметка', '', '', '', '']);

    await fill(page, { folder: ' Работа/Проект ', tags: 'Идея, идея, , Работа', body: '## Мой  заголовок\nтекст  ' });
    await page.click('#modalSave');
    await eventually(async () => (await toastText(page)) === 'Заметка сохранена', { message: 'the save' });

    const [save] = server.notesRequests('save');
    assert.deepEqual(Object.entries(save.body), [
      ['action', 'save'],
      ['title', 'Мой  заголовок'],
      ['folder', 'Работа/Проект'],
      ['body', '## Мой  заголовок\nтекст  '],
      ['tags', ['Идея', 'Работа']],
      ['source', 'page'],
    ]);
    const [stored] = server.notesOf(subject);
    assert.deepEqual(await isOpen(page), { modal: false, bodyClass: false });
    assert.equal(await page.$eval('#search', (s) => s.value), '');
    assert.equal(await probeGet(page, 'selectedId'), stored.id);
    assert.equal(await probeGet(page, 'editingNote'), null);
    assert.equal(await page.$eval('#detail .detail-title-text', (t) => t.textContent), 'Мой  заголовок');
    assert.deepEqual(await page.$$eval('#list .note-item', (rows) => rows.map((r) => [r.dataset.noteId, r.classList.contains('active')])),
      [[stored.id, true]]);
  });

  it('refuses a note without title and text, and sends nothing', async () => {
    const { page } = await pageWith([]);
    await openEditorWith(page, () => page.click('#newNote'));
    await fill(page, { title: '   ', tags: 'a', body: ' \n\t ' });
    await page.click('#modalSave');
    assert.equal(await toastText(page), 'Добавьте заголовок или текст');
    await page.waitForTimeout(100);
    assert.deepEqual(server.notesRequests('save'), []);
    assert.deepEqual(await isOpen(page), { modal: true, bodyClass: true });
  });

  it('saves a change with the revision the editor opened with', async () => {
    const { page, subject, seeded } = await pageWith([{ title: 'Было', body: 'текст', tags: ['a'], folder: 'f' }]);
    await openEditorWith(page, () => page.click('#detail .actions .btn.primary'));
    assert.deepEqual(await fields(page), ['Редактировать заметку', 'Было', 'f', 'a', 'текст']);
    await fill(page, { title: 'Стало', folder: '', tags: 'b, c' });
    await page.click('#modalSave');
    await eventually(async () => (await toastText(page)) === 'Заметка обновлена', { message: 'the save' });
    assert.deepEqual(Object.entries(server.notesRequests('save')[0].body), [
      ['action', 'save'], ['title', 'Стало'], ['folder', ''], ['body', 'текст'], ['tags', ['b', 'c']],
      ['source', 'page'], ['id', seeded[0].id], ['expected_revision', 1],
    ]);
    const [stored] = server.notesOf(subject);
    assert.deepEqual([stored.title, stored.folder, stored.tags, stored.revision], ['Стало', '', ['b', 'c'], 2]);
    assert.match(await page.$eval('#detail .detail-meta', (m) => m.textContent), / · версия 2 · /);
  });

  it('shows the refusal of an outdated revision and keeps the dialog with what was typed', async () => {
    const { page, subject, seeded } = await pageWith([{ title: 'Общая', body: 'v1' }]);
    await openEditorWith(page, () => page.click('#detail .actions .btn.primary'));
    await fill(page, { body: 'моя правка' });
    // Changed elsewhere meanwhile; the page even loads the new revision.
    server.store.handle(subject, { action: 'save', id: seeded[0].id, body: 'чужая правка', expected_revision: 1, source: 'page' });
    await probeCall(page, 'refreshNotes', false);
    assert.equal((await probeGet(page, 'selectedNote')).revision, 2);

    await page.click('#modalSave');
    await eventually(async () => (await toastText(page)).startsWith('Не удалось сохранить: '), { message: 'the refusal' });
    assert.equal(await toastText(page), 'Не удалось сохранить: Заметка изменилась: версия 2, а не 1');
    assert.equal(server.notesRequests('save').at(-1).body.expected_revision, 1);
    assert.deepEqual(await isOpen(page), { modal: true, bodyClass: true });
    assert.equal(await page.$eval('#editBody', (b) => b.value), 'моя правка');
    assert.equal(server.notesOf(subject)[0].body, 'чужая правка');
  });

  it('shows a failed save and lets the user try again', async () => {
    const { page, subject } = await pageWith([]);
    await openEditorWith(page, () => page.click('#newNote'));
    await fill(page, { title: 'Вторая попытка' });
    server.fail({ action: 'save', times: 1, status: 500, error: 'нет места' });
    await page.click('#modalSave');
    await eventually(async () => (await toastText(page)) === 'Не удалось сохранить: нет места', { message: 'the failure' });
    assert.deepEqual(await isOpen(page), { modal: true, bodyClass: true });
    assert.deepEqual(server.notesOf(subject), []);

    server.fail({ action: 'save', times: 1, malformed: true, body: 'oops' });
    await page.click('#modalSave');
    await eventually(async () => (await toastText(page)) === 'Не удалось сохранить: Некорректный ответ notes: oops', { message: 'the bad reply' });

    await page.click('#modalSave');
    await eventually(async () => (await toastText(page)) === 'Заметка сохранена', { message: 'the retry' });
    assert.equal(server.notesOf(subject).length, 1);
  });

  it('proposes the filtered folder for a new note, not the no-folder filter', async () => {
    const { page } = await pageWith([]);
    const none = await probeGet(page, 'NO_FOLDER_KEY');
    for (const [filter, proposed] of [['a/b', 'a/b'], [none, ''], ['', '']]) {
      await probeSet(page, 'selectedFolder', filter);
      await openEditorWith(page, () => page.click('#newNote'));
      assert.equal(await page.$eval('#editFolder', (f) => f.value), proposed, filter);
      await page.click('#modalCancel');
    }
    await probeCall(page, 'openEditor', { id: 'x', title: 'T', folder: 'своя', revision: 1 });
    assert.deepEqual(await fields(page), ['Редактировать заметку', 'T', 'своя', '', '']);
  });

  it('closes by Cancel, Escape and the backdrop without saving; the next opening overwrites the fields', async () => {
    const { page } = await pageWith([]);
    const closers = [
      ['Cancel', () => page.click('#modalCancel')],
      ['Escape', () => page.keyboard.press('Escape')],
      ['backdrop', () => page.mouse.click(5, 5)],
    ];
    for (const [name, close] of closers) {
      await openEditorWith(page, () => page.click('#newNote'));
      await fill(page, { title: name, body: 'черновик' });
      // A click inside the card does not close.
      await page.$eval('#modal .modal-card', (card) => card.click());
      assert.equal((await isOpen(page)).modal, true, name);
      await close();
      assert.deepEqual(await isOpen(page), { modal: false, bodyClass: false }, name);
      assert.equal(await probeGet(page, 'editingNote'), null);
      assert.equal(await page.$eval('#editTitle', (t) => t.value), name, 'closing keeps the text');
    }
    await openEditorWith(page, () => page.click('#newNote'));
    assert.deepEqual(await fields(page), ['Новая заметка', '', '', '', '']);
    await page.waitForTimeout(100);
    assert.deepEqual(server.notesRequests('save'), []);
  });

  it('saves on Ctrl+Enter and Meta+Enter only while open', async () => {
    const { page, subject } = await pageWith([]);
    await page.keyboard.press('Control+Enter');
    for (const [i, keys] of ['Control+Enter', 'Meta+Enter'].entries()) {
      await openEditorWith(page, () => page.click('#newNote'));
      await fill(page, { title: `по клавишам ${i}` });
      await page.focus('#editBody');
      await page.keyboard.press(keys);
      await eventually(() => server.notesOf(subject).length === i + 1, { message: keys });
      await eventually(async () => !(await isOpen(page)).modal, { message: 'the dialog to close' });
    }
    await page.keyboard.press('Control+Enter');
    await page.waitForTimeout(100);
    assert.equal(server.notesRequests('save').length, 2);
  });

  it('applies the toolbar: wraps the selection or inserts the placeholder with the caret before it', async () => {
    const { page } = await pageWith([]);
    await openEditorWith(page, () => page.click('#newNote'));
    const cases = [
      ['bold', 'ab', 1, 1, 'a**текст**b', 3],
      ['bold', 'one two', 4, 7, 'one **two**', 11],
      ['italic', '', 0, 0, '*текст*', 1],
      ['code', 'x', 1, 1, 'x`текст`', 2],
      ['link', '', 0, 0, '[текст](https://)', 8],
      ['link', 'go here', 3, 7, 'go [here](https://)', 19],
      ['h2', 'abc', 3, 3, 'abc\n## текст', 7],
      ['h2', 'abc', 1, 2, 'a\n## bc', 6],
      ['h2', '', 0, 0, '## текст', 3],
      ['h2', 'a\n', 2, 2, 'a\n## текст', 5],
      ['list', 'a\nb\nc', 0, 5, '- a\n- b\n- c', 11],
      ['checklist', 'x: a\nb\nc', 3, 8, 'x: \n- [ ] a\n- [ ] b\n- [ ] c', 27],
      ['checklist', '', 0, 0, '- [ ] текст', 6],
      ['quote', 'Q', 1, 1, 'Q\n> текст', 4],
      ['quote', 'l1\nl2', 0, 5, '> l1\n> l2', 9],
      ['codeblock', 'x', 1, 1, 'x\n```\nтекст\n```', 6],
      ['codeblock', 'sel', 0, 3, '```\nsel\n```', 11],
    ];
    for (const [kind, value, start, end, result, caret] of cases) {
      const got = await page.evaluate(([k, v, s, e]) => {
        const area = document.getElementById('editBody');
        area.value = v;
        area.setSelectionRange(s, e);
        window.__pageProbe.call('applyMd', [k]);
        return [area.value, area.selectionStart, area.selectionEnd, document.activeElement === area];
      }, [kind, value, start, end]);
      assert.deepEqual(got, [result, caret, caret, true], `${kind} ${JSON.stringify(value)} ${start}-${end}`);
    }
    // The buttons are bound and the preview follows.
    await page.fill('#editBody', '');
    await page.click('.editor-toolbar [data-md="checklist"]');
    assert.equal(await page.$eval('#editBody', (b) => b.value), '- [ ] текст');
    assert.equal(await page.$eval('#preview', (p) => p.innerHTML),
      '<ul class="task-list"><li class="task-item"><input type="checkbox" disabled="" data-task-index="0"> <span>текст</span></li></ul>');
  });

  it('asks for a due date and puts the marker after the selection', async () => {
    const { page } = await pageWith([]);
    await openEditorWith(page, () => page.click('#newNote'));
    const today = (await probeCall(page, 'isoToday')).value;
    const cases = [
      ['2030-01-02', 'купить молоко', 0, 6, 'купить @due(2030-01-02) молоко', 23, ''],
      ['  2030-13-45 ', 'x', 1, 1, 'x @due(2030-13-45)', 18, ''],
      ['2030/01/02', 'x', 1, 1, 'x', null, 'Формат: YYYY-MM-DD'],
      ['   ', 'x', 1, 1, 'x', null, 'Формат: YYYY-MM-DD'],
      ['', 'x', 1, 1, 'x', null, ''],
      [null, 'x', 1, 1, 'x', null, ''],
    ];
    for (const [answer, value, start, end, result, caret, message] of cases) {
      await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
      let asked;
      page.once('dialog', async (dialog) => {
        asked = [dialog.type(), dialog.message(), dialog.defaultValue()];
        if (answer === null) await dialog.dismiss();
        else await dialog.accept(answer);
      });
      const got = await page.evaluate(([v, s, e]) => {
        const area = document.getElementById('editBody');
        area.value = v;
        area.setSelectionRange(s, e);
        window.__pageProbe.call('applyMd', ['due']);
        return [area.value, area.selectionStart];
      }, [value, start, end]);
      const label = JSON.stringify(answer);
      assert.deepEqual(asked, ['prompt', 'Дедлайн (YYYY-MM-DD)', today], label);
      assert.equal(got[0], result, label);
      if (caret !== null) assert.equal(got[1], caret, label);
      assert.equal(await toastText(page), message, label);
    }
    // The preview is drawn with the marker.
    await page.fill('#editBody', '- [ ] дело');
    page.once('dialog', (dialog) => dialog.accept('2030-01-02'));
    await page.click('.editor-toolbar [data-md="due"]');
    assert.match(await page.$eval('#preview', (p) => p.innerHTML), /<span>дело <span class="due-badge">/);
  });

  it('draws the preview from the text, and its placeholder for a blank text', async () => {
    const { page } = await pageWith([]);
    await openEditorWith(page, () => page.click('#newNote'));
    const placeholder = await page.$eval('#editBody', (b) => b.placeholder);
    assert.equal(placeholder, '# Заголовок\n\nТекст в Markdown…\n\n- пункт\n- ещё пункт');
    const previewState = () => page.$eval('#preview', (p) => ({
      html: p.innerHTML,
      before: getComputedStyle(p, '::before').content,
    }));
    assert.deepEqual(await previewState(), { html: '', before: '"Предпросмотр появится здесь"' });
    await page.fill('#editBody', '# Привет\n- [x] <b>жирный</b>');
    await nextFrames(page);
    assert.equal((await previewState()).html,
      '<h1>Привет</h1>\n<ul class="task-list"><li class="task-item done"><input type="checkbox" disabled="" checked="" data-task-index="0"> <span>&lt;b&gt;жирный&lt;/b&gt;</span></li></ul>');
    await page.fill('#editBody', '  \n  ');
    await nextFrames(page);
    assert.deepEqual(await previewState(), { html: '', before: '"Предпросмотр появится здесь"' });

    // Opening draws it from the note at once.
    await probeCall(page, 'openEditor', { id: 'x', title: 't', body: '**b**', revision: 1 });
    assert.equal((await previewState()).html, '<p><strong>b</strong></p>');
  });

  it('draws the preview once per frame, after the input, from the last text', async () => {
    const { page } = await pageWith([]);
    await openEditorWith(page, () => page.click('#newNote'));
    const seen = await page.evaluate(() => {
      const probe = window.__pageProbe;
      const render = probe.get('renderMarkdownParts');
      window.previewRenders = [];
      probe.set('renderMarkdownParts', (md, reuse) => {
        window.previewRenders.push(md);
        return render(md, reuse);
      });
      const area = document.getElementById('editBody');
      const preview = document.getElementById('preview');
      const drawnDuringInput = [];
      for (const text of ['*a', '*ab', '*abc', '*abc*']) {
        area.value = text;
        area.dispatchEvent(new InputEvent('input', { bubbles: true }));
        drawnDuringInput.push(preview.innerHTML);
      }
      return drawnDuringInput;
    });
    assert.deepEqual(seen, ['', '', '', ''], 'an input does not draw');
    await nextFrames(page);
    assert.deepEqual(await page.evaluate(() => window.previewRenders), ['*abc*']);
    assert.equal(await page.$eval('#preview', (p) => p.innerHTML), '<p><em>abc</em></p>');
    await nextFrames(page);
    assert.equal(await page.evaluate(() => window.previewRenders.length), 1, 'no drawing without input');
  });

  it('redraws only the changed parts of the preview, which stays what a whole drawing gives', async () => {
    const { page } = await pageWith([]);
    await openEditorWith(page, () => page.click('#newNote'));
    // Edits that end, join and cross runs (blank lines, fences), shift the checklist numbers
    // and nest the inline markup badly; after each the preview is compared with a whole drawing
    // of the same text.
    const pieces = ['a', 'б', ' ', '\n', '\n\n', '\r\n', '*', '**', '_', '~~', '`', '```', '```js\n',
      '[l](http://x)', '](', '# ', '---', '- ', '1. ', '> ', '- [ ] ', '[x] ', '@due(2024-01-02)', '<i>', '&'];
    let seed = 7;
    const next = (n) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return (seed >>> 8) % n;
    };
    let body = 'Начало\n\n- [ ] раз\n\n> цитата *с* _этим_\n\nконец';
    await page.$eval('#editBody', (area, text) => {
      area.value = text;
      area.dispatchEvent(new InputEvent('input', { bubbles: true }));
    }, body);
    for (let step = 0; step < 150; step++) {
      const at = next(body.length + 1);
      body = next(3) ? body.slice(0, at) + pieces[next(pieces.length)] + body.slice(at) : body.slice(0, at) + body.slice(at + 1 + next(4));
      await page.$eval('#editBody', (area, text) => {
        area.value = text;
        area.dispatchEvent(new InputEvent('input', { bubbles: true }));
      }, body);
      await nextFrames(page);
      const [drawn, whole] = await page.evaluate(() => {
        const reference = document.createElement('div');
        const text = document.getElementById('editBody').value;
        reference.innerHTML = text.trim() ? window.__pageProbe.call('renderMarkdown', [text]) : '';
        return [document.getElementById('preview').innerHTML, reference.innerHTML];
      });
      assert.equal(drawn, whole, JSON.stringify(body));
    }

    // Typing at the end keeps the nodes of the parts above.
    await page.$eval('#editBody', (area) => {
      area.value = '# Заголовок\n\nабзац\n\nхвост';
      area.dispatchEvent(new InputEvent('input', { bubbles: true }));
    });
    await nextFrames(page);
    await page.$eval('#preview', (p) => { p.firstElementChild.dataset.kept = 'yes'; });
    await page.$eval('#editBody', (area) => {
      area.value += ' и ещё';
      area.dispatchEvent(new InputEvent('input', { bubbles: true }));
    });
    await nextFrames(page);
    assert.equal(await page.$eval('#preview', (p) => p.innerHTML),
      '<h1 data-kept="yes">Заголовок</h1>\n<p>абзац</p>\n<p>хвост и ещё</p>');

    // The first part goes, and the next one becomes the first; then a new first part comes.
    const retype = (text) => page.$eval('#editBody', (area, value) => {
      area.value = value;
      area.dispatchEvent(new InputEvent('input', { bubbles: true }));
    }, text);
    await retype('абзац\n\nхвост и ещё');
    await nextFrames(page);
    await page.$eval('#preview', (p) => { p.firstElementChild.dataset.kept = 'yes'; });
    assert.equal(await page.$eval('#preview', (p) => p.innerHTML), '<p data-kept="yes">абзац</p>\n<p>хвост и ещё</p>');
    await retype('новое\n\nабзац\n\nхвост и ещё');
    await nextFrames(page);
    assert.equal(await page.$eval('#preview', (p) => p.innerHTML),
      '<p>новое</p>\n<p data-kept="yes">абзац</p>\n<p>хвост и ещё</p>');
  });

  it('groups a long preview into chunks that hold, place and size every part as one drawing does', async () => {
    const { page } = await pageWith([]);
    await openEditorWith(page, () => page.click('#newNote'));
    // 400 runs, many of them headings and rules; then edits that move parts across chunks and make
    // headings of the first parts of chunks.
    let body = longBody(400);
    await retype(page, body);
    await nextFrames(page);
    const [drawn, whole, chunkCount] = await chunkedContents(page);
    assert.equal(drawn, whole);
    assert.ok(chunkCount >= 400 / 96, `${chunkCount} chunks`);
    await placedAsWhole(page, 'drawn at once');

    // A heading comes to start a chunk when the paragraph in front of it goes.
    const firstParagraph = await page.$eval('#preview', (preview) => [...preview.children].slice(1)
      .map((chunk) => chunk.firstElementChild.textContent).find((text) => text.startsWith('Абзац ')));
    const run = CHUNK_TEST_KINDS[1](Number(/Абзац (\d+)/.exec(firstParagraph)[1]));
    body = body.replace(`${run}\n\n`, `${run}\n\n## Вставка\n\n`);
    await retype(page, body);
    await nextFrames(page);
    body = body.replace(`${run}\n\n`, '');
    await retype(page, body);
    await nextFrames(page);
    await placedAsWhole(page, 'a heading at the start of a chunk');

    let seed = 11;
    const next = (n) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return (seed >>> 8) % n;
    };
    const pieces = ['# ', '## ', '---\n', '\n\n', '\n\n## Новый\n\n', 'текст', '- ', '```\n'];
    for (let step = 0; step < 60; step++) {
      // Mostly at the start of a line, where a piece changes what the line is.
      const lineStart = body.lastIndexOf('\n', next(body.length)) + 1;
      body = next(4) ? body.slice(0, lineStart) + pieces[next(pieces.length)] + body.slice(lineStart)
        : body.slice(0, lineStart) + body.slice(lineStart + 1 + next(40));
      await retype(page, body);
      await nextFrames(page);
      const [drawnNow, wholeNow] = await chunkedContents(page);
      assert.equal(drawnNow, wholeNow, `step ${step}`);
    }
    await placedAsWhole(page, 'after the edits');
  });

  it('lays out again, once typing pauses, the chunks it changed out of view, one per frame, and none in view', async () => {
    const { page } = await pageWith([]);
    await openEditorWith(page, () => page.click('#newNote'));
    let body = longBody(400);
    await retype(page, body);
    await nextFrames(page);
    await placedAsWhole(page, 'drawn at once');
    // The first paragraph in view at the top of the preview.
    await page.evaluate(() => {
      const preview = document.getElementById('preview');
      const first = preview.querySelector(':scope > .preview-chunk > p');
      preview.scrollTop += first.getBoundingClientRect().top - preview.getBoundingClientRect().top - 20;
    });
    await page.waitForTimeout(100);
    await startChunkRecord(page);

    // A paragraph in view and three far below, each made a few lines longer.
    const paragraphs = await page.evaluate(() => {
      const preview = document.getElementById('preview');
      const view = preview.getBoundingClientRect();
      const numbers = (test) => [...preview.querySelectorAll(':scope > .preview-chunk > p')]
        .filter((p) => test(p.getBoundingClientRect()))
        .map((p) => Number(/^Абзац (\d+)/.exec(p.textContent)?.[1]))
        .filter((n) => !Number.isNaN(n));
      return { inView: numbers((box) => box.top >= view.top && box.bottom <= view.bottom)[0], far: numbers((box) => box.top > view.bottom + 2 * innerHeight) };
    });
    assert.ok(paragraphs.inView !== undefined && paragraphs.far.length > 30, JSON.stringify(paragraphs));
    const far = [0.25, 0.5, 0.9].map((share) => paragraphs.far[Math.floor(paragraphs.far.length * share)]);
    for (const n of [paragraphs.inView, ...far]) {
      body = body.replace(`Абзац ${n} с`, `Абзац ${n} с ${'длинным текстом '.repeat(40)}и`);
      await retype(page, body);
      await nextFrames(page);
    }
    const [drawn, whole] = await chunkedContents(page);
    assert.equal(drawn, whole);
    // The chunks in view when the typing paused.
    await page.evaluate(() => {
      const preview = document.getElementById('preview');
      const view = preview.getBoundingClientRect();
      window.chunksInView = [...preview.children].filter((chunk) => {
        const box = chunk.getBoundingClientRect();
        return box.bottom > view.top && box.top < view.bottom;
      });
    });
    await placedAsWhole(page, 'after the pause');

    const measured = await page.evaluate((numbers) => {
      const { measures } = window.chunkRecord;
      const chunkOf = (n) => [...document.querySelectorAll('#preview > .preview-chunk > p')]
        .find((p) => p.textContent.startsWith(`Абзац ${n} с`)).parentElement;
      return {
        frames: measures.map((m) => m.frame),
        inView: measures.filter((m) => window.chunksInView.includes(m.chunk)).length,
        farMeasured: numbers.map((n) => measures.some((m) => m.chunk === chunkOf(n))),
      };
    }, far);
    assert.deepEqual(measured.farMeasured, [true, true, true], 'each changed chunk out of view is laid out again');
    assert.equal(measured.inView, 0, 'no chunk in view is laid out again');
    assert.equal(new Set(measured.frames).size, measured.frames.length, `one chunk per frame: ${measured.frames}`);
  });

  it('appending at the end of a long preview draws what a whole drawing does and lays out nothing again', async () => {
    const { page } = await pageWith([]);
    await openEditorWith(page, () => page.click('#newNote'));
    await retype(page, longBody(400));
    await nextFrames(page);
    await placedAsWhole(page, 'drawn at once');
    // The caret at the end, where the text and the preview show.
    await page.$eval('#editBody', (area) => {
      area.focus();
      area.setSelectionRange(area.value.length, area.value.length);
      area.scrollTop = area.scrollHeight;
    });
    await eventually(() => page.$eval('#preview', (p) => p.scrollTop > 0 && p.scrollTop >= p.scrollHeight - p.clientHeight - 1),
      { message: 'the preview at the end' });
    await page.waitForTimeout(100);
    await startChunkRecord(page);
    const chunksBefore = (await chunkedContents(page))[2];

    // More paragraphs than a chunk holds, typed key by key, and a list item and a heading.
    const paragraphs = (await probeGet(page, 'PREVIEW_CHUNK_MAX')) + 8;
    const pieces = [' и ещё', ...Array.from({ length: paragraphs }, (_, i) => `\n\nНовый абзац ${i}`), '\n\n- [ ] новое дело', '\n\n## Конец'];
    for (const piece of pieces) {
      await page.keyboard.type(piece);
      await nextFrames(page);
      const [drawn, whole] = await chunkedContents(page);
      assert.equal(drawn, whole, JSON.stringify(piece));
    }
    const chunksAfter = (await chunkedContents(page))[2];
    assert.ok(chunksAfter > chunksBefore, `the end was regrouped into more chunks: ${chunksBefore} → ${chunksAfter}`);
    await page.waitForTimeout(800);
    await placedAsWhole(page, 'after the pause');
    assert.deepEqual(await page.evaluate(() => window.chunkRecord.measures.length), 0, 'no chunk is laid out again');
  });

  it('typing in a table, a fenced block and a heading of a long note written close redraws the parts around the caret only', async () => {
    const { page } = await pageWith([]);
    await openEditorWith(page, () => page.click('#newNote'));
    // Short sections without a blank line: a heading, a line, a table, a fenced block.
    const section = (i) => [`### Раздел ${i}`, `текст ${i}`, '| поле | число |', '|---|---|', `| строка${i} | ${i} |`,
      '```js', `let a${i} = ${i};`, '```', ...(i % 4 ? [] : [`- [ ] дело ${i}`])].join('\n');
    await retype(page, Array.from({ length: 300 }, (_, i) => section(i)).join('\n'));
    await nextFrames(page);
    const [drawn, whole, chunkCount] = await chunkedContents(page);
    assert.equal(drawn, whole);
    assert.ok(chunkCount >= 10, `${chunkCount} chunks`);
    await placedAsWhole(page, 'drawn at once');

    // Every block drawn is marked; typing may replace the blocks of the runs it changes only.
    const unmark = () => page.$eval('#preview', (preview) => {
      const blocks = [...preview.querySelectorAll(':scope > .preview-chunk > *')];
      const kept = blocks.filter((block) => block.dataset.kept).length;
      for (const block of blocks) delete block.dataset.kept;
      return { kept, blocks: blocks.length };
    });
    for (const [label, find, text] of [
      ['a table row', (value) => value.indexOf(' | 150 |'), ' и ещё'],
      ['a fenced line', (value) => value.indexOf('let a160 = 160;') + 'let a160'.length, '_b'],
      ['a heading', (value) => value.indexOf('### Раздел 170') + '### Раздел 170'.length, ' — итог'],
    ]) {
      await page.$eval('#preview', (preview) => {
        for (const block of preview.querySelectorAll(':scope > .preview-chunk > *')) block.dataset.kept = 'yes';
      });
      const caret = find(await page.$eval('#editBody', (area) => area.value));
      await page.$eval('#editBody', (area, at) => {
        area.focus();
        area.setSelectionRange(at, at);
      }, caret);
      await page.keyboard.type(text);
      await nextFrames(page);
      const { kept, blocks } = await unmark();
      assert.ok(blocks - kept <= 2, `${label}: ${blocks - kept} of ${blocks} blocks drawn anew`);
      const [drawnNow, wholeNow] = await chunkedContents(page);
      assert.equal(drawnNow, wholeNow, label);
    }
    await placedAsWhole(page, 'after typing');
  });

  it('scrolls the preview in proportion to the text, not the other way round', async () => {
    const { page } = await pageWith([]);
    await openEditorWith(page, () => page.click('#newNote'));
    await page.evaluate(() => {
      for (const id of ['editBody', 'preview']) document.getElementById(id).style.height = '200px';
    });
    await page.fill('#editBody', Array.from({ length: 200 }, (_, i) => `Строка ${i}\n`).join('\n'));
    await nextFrames(page);
    const ranges = await page.evaluate(() => ['editBody', 'preview'].map((id) => {
      const node = document.getElementById(id);
      return node.scrollHeight - node.clientHeight;
    }));
    assert.ok(ranges[0] > 0 && ranges[1] > 0 && ranges[0] !== ranges[1], String(ranges));

    // Filling left the text scrolled to its end, and the preview with it.
    const previewAt = () => page.$eval('#preview', (p) => p.scrollTop / (p.scrollHeight - p.clientHeight));
    await eventually(async () => (await previewAt()) > 0.99, { message: 'the preview at the end' });
    await page.$eval('#editBody', (b) => { b.scrollTop = (b.scrollHeight - b.clientHeight) / 4; });
    await eventually(async () => Math.abs((await previewAt()) - 0.25) < 0.01, { message: 'the preview at a quarter' });

    const bodyTop = await page.$eval('#editBody', (b) => b.scrollTop);
    await page.$eval('#preview', (p) => { p.scrollTop = 0; });
    await page.waitForTimeout(100);
    assert.equal(await page.$eval('#editBody', (b) => b.scrollTop), bodyTop);

    // Opening again starts both at the top.
    await page.click('#modalCancel');
    await probeCall(page, 'openEditor', { id: 'x', title: 't', body: Array.from({ length: 200 }, () => 'длинно\n').join('\n'), revision: 1 });
    assert.deepEqual(await page.evaluate(() => ['editBody', 'preview'].map((id) => document.getElementById(id).scrollTop)), [0, 0]);
  });
});
