// The view settings: density and the four display switches as body classes, stored whole; the
// view dialog, its closing, and its opening above the sign-in gate. Also the dialogs' backdrop:
// a text selection that ends on it closes nothing.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSuite, probeGet, probeSet, probeCall, readStorage, eventually, datedNotes, openEditorWith } from './harness.js';

const VIEW_KEY = 'notes_view_v1';
const DEFAULTS = { density: 'compact', tagsCloud: false, quickActions: false, snippets: false, noteTags: false };
const VIEW_CLASSES = ['compact-view', 'hide-tags-cloud', 'hide-quick-actions', 'hide-snippets', 'hide-note-tags'];

const bodyClasses = (page) => page.evaluate((names) => names.filter((n) => document.body.classList.contains(n)), VIEW_CLASSES);
const isViewOpen = (page) => page.$eval('#viewModal', (m) => !m.classList.contains('hidden'));

// Whether elements are displayed: [selector, any displayed].
const displayed = (page, selectors) => page.evaluate((list) => list.map((selector) => [
  selector,
  [...document.querySelectorAll(selector)].some((node) => node.getClientRects().length > 0),
]), selectors);

const dialogControls = (page) => page.evaluate(() => ({
  density: [...document.querySelectorAll('input[name="viewDensity"]')].map((r) => [r.value, r.checked]),
  switches: ['optTagsCloud', 'optQuickActions', 'optSnippets', 'optNoteTags'].map((id) => document.getElementById(id).checked),
}));

describe('view settings', () => {
  const { open, openAccount } = usePageSuite();
  const tagged = () => datedNotes(3, (i) => ({ title: `Заметка ${i}`, body: `Текст заметки ${i}`, tags: ['дом', `тег${i}`] }));

  it('starts compact, without tag cloud, quick actions, excerpts or row tags', async () => {
    const { page, seeded } = await openAccount(tagged());
    await eventually(async () => (await probeGet(page, 'selectedId')) === seeded.at(-1).id, { message: 'the selection' });
    assert.deepEqual(await probeGet(page, 'viewSettings'), DEFAULTS);
    assert.deepEqual(await bodyClasses(page), VIEW_CLASSES);
    // The list drew its cloud, excerpts and tags; the classes keep them from showing.
    assert.equal(await page.$eval('#tagsWrap', (w) => w.style.display), '');
    assert.ok(await page.$$eval('#list .note-snippet', (s) => s.length) > 0);
    assert.deepEqual(await displayed(page, ['#tagsWrap', '#quickActions', '#list .note-snippet', '#list .note-tags', '#detail .note-tags']), [
      ['#tagsWrap', false], ['#quickActions', false], ['#list .note-snippet', false], ['#list .note-tags', false],
      ['#detail .note-tags', true],
    ]);
    assert.equal(await page.$eval('#list .note-item', (r) => getComputedStyle(r).padding), '7px 9px');

    await page.click('#viewSettings');
    assert.deepEqual(await dialogControls(page), {
      density: [['compact', true], ['cozy', false]],
      switches: [false, false, false, false],
    });
    assert.equal(await page.evaluate(() => document.body.classList.contains('modal-open')), false);
  });

  it('applies and stores each change at once; closing undoes nothing and a reload keeps it', async () => {
    const { page } = await openAccount(tagged());
    await page.click('#viewSettings');
    await page.click('text=Облако тегов в «Заметках»');
    assert.deepEqual(await bodyClasses(page), VIEW_CLASSES.filter((c) => c !== 'hide-tags-cloud'));
    assert.equal((await readStorage(page))[VIEW_KEY], JSON.stringify({ ...DEFAULTS, tagsCloud: true }));
    assert.deepEqual(await displayed(page, ['#tagsWrap']), [['#tagsWrap', true]]);

    await page.check('input[name="viewDensity"][value="cozy"]');
    await page.check('#optQuickActions');
    await page.check('#optSnippets');
    await page.check('#optNoteTags');
    await page.uncheck('#optTagsCloud');
    const expected = { density: 'cozy', tagsCloud: false, quickActions: true, snippets: true, noteTags: true };
    assert.equal((await readStorage(page))[VIEW_KEY], JSON.stringify(expected), 'stored whole, in order');
    assert.deepEqual(await bodyClasses(page), ['hide-tags-cloud']);
    await page.click('#viewClose');
    assert.equal(await isViewOpen(page), false);
    assert.deepEqual(await displayed(page, ['#quickActions', '#list .note-snippet', '#list .note-tags']), [
      ['#quickActions', true], ['#list .note-snippet', true], ['#list .note-tags', true],
    ]);

    await page.reload();
    assert.deepEqual(await probeGet(page, 'viewSettings'), expected);
    assert.deepEqual(await bodyClasses(page), ['hide-tags-cloud']);
    await page.click('#viewSettings');
    assert.deepEqual(await dialogControls(page), {
      density: [['compact', false], ['cozy', true]],
      switches: [false, true, true, true],
    });
  });

  it('ignores stored fields that do not hold a value of their kind', async () => {
    const { page } = await open();
    const cases = [
      [{ density: 'wide', tagsCloud: 'true', quickActions: 1, snippets: null }, DEFAULTS],
      [{ density: 'Cozy', noteTags: true }, { ...DEFAULTS, noteTags: true }],
      [{ density: 'cozy', snippets: true, extra: 5 }, { ...DEFAULTS, density: 'cozy', snippets: true }],
      ['{broken', DEFAULTS],
      ['null', DEFAULTS],
      ['"cozy"', DEFAULTS],
      [undefined, DEFAULTS],
    ];
    for (const [stored, expected] of cases) {
      await page.evaluate(([key, value]) => {
        if (value === undefined) localStorage.removeItem(key);
        else localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
      }, [VIEW_KEY, stored]);
      await probeSet(page, 'viewSettings', DEFAULTS);
      await probeCall(page, 'loadViewSettings');
      assert.deepEqual(await probeGet(page, 'viewSettings'), expected, JSON.stringify(stored));
    }
  });

  it('closes by "Готово", the backdrop and Escape; not by a click in the card', async () => {
    const { page } = await openAccount(tagged());
    const closers = [
      ['Готово', () => page.click('#viewClose')],
      ['backdrop', () => page.mouse.click(5, 5)],
      ['Escape', () => page.keyboard.press('Escape')],
    ];
    for (const [name, close] of closers) {
      await page.click('#viewSettings');
      assert.equal(await isViewOpen(page), true, name);
      await page.click('#viewTitle');
      await page.click('.view-hint');
      assert.equal(await isViewOpen(page), true, `${name}: a click in the card`);
      await close();
      assert.equal(await isViewOpen(page), false, name);
    }
  });

  it('closes neither dialog when a text selection ends on the backdrop', async () => {
    const { page } = await openAccount(tagged());
    // Selects from inside a field of the card to the backdrop's corner.
    async function selectOut(selector) {
      const box = await page.$eval(selector, (f) => f.getBoundingClientRect().toJSON());
      await page.mouse.move(box.x + 10, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(5, 5, { steps: 6 });
      await page.mouse.up();
    }

    await page.click('#viewSettings');
    await page.fill('#serverUrl', 'https://example.com/notes/');
    await selectOut('#serverUrl');
    assert.equal(await isViewOpen(page), true);
    await page.click('#viewClose');

    await openEditorWith(page, () => page.click('#newNote'));
    await page.fill('#editBody', 'Длинный текст, который выделяют мышью до самого края окна');
    await selectOut('#editBody');
    assert.equal(await page.$eval('#modal', (m) => m.classList.contains('hidden')), false);
    assert.equal(await page.$eval('#editBody', (b) => b.value), 'Длинный текст, который выделяют мышью до самого края окна');
    // A press that starts on the backdrop still closes it.
    await page.mouse.click(5, 5);
    assert.equal(await page.$eval('#modal', (m) => m.classList.contains('hidden')), true);
  });

  it('opens from the sign-in gate above it, and closing returns to the gate', async () => {
    const { page } = await open();
    assert.equal(await page.$eval('#loginGate', (g) => g.classList.contains('hidden')), false);
    const address = page.url();
    await page.click('#loginServerLink');
    assert.equal(await isViewOpen(page), true);
    assert.equal(page.url(), address, 'the link does not change the address');
    const onTop = await page.evaluate(() => {
      const card = document.querySelector('#viewModal .view-card').getBoundingClientRect();
      const hit = document.elementFromPoint(card.left + card.width / 2, card.top + 10);
      return Boolean(hit && hit.closest('#viewModal'));
    });
    assert.equal(onTop, true, 'the dialog lies above the gate');
    assert.equal(await page.$eval('#serverUrl', (f) => f.value), `${await probeGet(page, 'DEFAULT_SERVER')}/tavrin/`);
    await page.keyboard.press('Escape');
    assert.equal(await isViewOpen(page), false);
    assert.equal(await page.$eval('#loginGate', (g) => g.classList.contains('hidden')), false);
  });
});
