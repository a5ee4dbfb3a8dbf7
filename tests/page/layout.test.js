// The panel layout: stored widths and hidden panels, gutter drags with their limits, and hiding
// and showing the side panels.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSuite, probeCall, readStorage, datedNotes } from './harness.js';

const LAYOUT_KEY = 'notes_layout_v1';

// What the page shows of its layout: the two width properties, the hidden classes and the
// rendered panel widths.
const layoutState = (page) => page.evaluate(() => {
  const app = document.getElementById('app');
  const width = (id) => Math.round(document.getElementById(id).getBoundingClientRect().width);
  return {
    left: app.style.getPropertyValue('--left-w'),
    right: app.style.getPropertyValue('--right-w'),
    hidden: ['left-hidden', 'right-hidden'].filter((c) => app.classList.contains(c)),
    widths: [width('leftPanel'), width('rightPanel')],
  };
});

const storedLayout = async (page) => {
  const value = (await readStorage(page))[LAYOUT_KEY];
  return value === undefined ? undefined : JSON.parse(value);
};

const toastState = (page) => page.$eval('#toast', (t) => ({ text: t.textContent, shown: t.classList.contains('show') }));
const clearToast = (page) => page.$eval('#toast', (t) => { t.textContent = ''; t.classList.remove('show'); });

async function gutterCentre(page, id) {
  const box = await page.$eval(`#${id}`, (g) => g.getBoundingClientRect().toJSON());
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Presses the primary button on the gutter, moves in steps to `toX`, and looks at the page before
// releasing.
async function drag(page, id, toX) {
  const start = await gutterCentre(page, id);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(toX, start.y, { steps: 8 });
  const during = {
    resizing: await page.evaluate(() => document.body.classList.contains('resizing')),
    stored: await storedLayout(page),
  };
  await page.mouse.up();
  return during;
}

describe('panel layout', () => {
  const { openAccount } = usePageSuite();

  async function wideAccount(options) {
    const opened = await openAccount(datedNotes(3), options);
    await opened.page.setViewportSize({ width: 1400, height: 900 });
    return opened;
  }

  it('takes stored widths within their limits, and the hidden flags when truthy', async () => {
    const { page } = await wideAccount();
    const cases = [
      [{ leftW: 219, rightW: 279 }, ['340px', '430px'], []],
      [{ leftW: 220, rightW: 280 }, ['220px', '280px'], []],
      [{ leftW: 520, rightW: 640 }, ['520px', '640px'], []],
      [{ leftW: 521, rightW: 641 }, ['340px', '430px'], []],
      [{ leftW: '300', rightW: '500' }, ['300px', '500px'], []],
      [{ leftW: null, rightW: 'wide' }, ['340px', '430px'], []],
      [{ leftW: true, rightW: [] }, ['340px', '430px'], []],
      [{ leftHidden: 1, rightHidden: 'yes' }, ['340px', '430px'], ['left-hidden', 'right-hidden']],
      [{ leftHidden: 0, rightHidden: false }, ['340px', '430px'], []],
      ['{broken', ['340px', '430px'], []],
      ['null', ['340px', '430px'], []],
      [undefined, ['340px', '430px'], []],
    ];
    for (const [stored, widths, hidden] of cases) {
      await page.evaluate(([key, value]) => {
        if (value === undefined) localStorage.removeItem(key);
        else localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
      }, [LAYOUT_KEY, stored]);
      await probeCall(page, 'applyLayout');
      const state = await layoutState(page);
      assert.deepEqual([[state.left, state.right], state.hidden], [widths, hidden], JSON.stringify(stored));
      if (!hidden.length) assert.deepEqual(state.widths, widths.map((w) => parseInt(w, 10)), 'the panels follow');
    }
  });

  it('drags each gutter to its limits, storing whole pixels once, at the release', async () => {
    const { page } = await wideAccount();
    assert.equal(await storedLayout(page), undefined);

    const during = await drag(page, 'leftResizer', 2);
    assert.deepEqual(during, { resizing: true, stored: undefined }, 'nothing is stored during the drag');
    assert.equal(await page.evaluate(() => document.body.classList.contains('resizing')), false);
    assert.deepEqual((await layoutState(page)).widths[0], 220);
    assert.deepEqual(await storedLayout(page), { leftW: 220, rightW: 430, leftHidden: false, rightHidden: false });

    await drag(page, 'leftResizer', 1390);
    assert.equal((await layoutState(page)).left, '520px');
    await drag(page, 'rightResizer', 2);
    assert.equal((await layoutState(page)).right, '640px', 'leftwards widens the chat');
    await drag(page, 'rightResizer', 1390);
    assert.deepEqual(await layoutState(page), { left: '520px', right: '280px', hidden: [], widths: [520, 280] });
    assert.deepEqual(await storedLayout(page), { leftW: 520, rightW: 280, leftHidden: false, rightHidden: false });

    // A move by a fraction of a pixel still gives whole pixels.
    const start = await gutterCentre(page, 'leftResizer');
    await drag(page, 'leftResizer', start.x - 100.4);
    assert.equal((await layoutState(page)).left, '420px');
    assert.equal((await storedLayout(page)).leftW, 420);
  });

  it('ignores presses of other buttons on a gutter', async () => {
    const { page } = await wideAccount();
    const start = await gutterCentre(page, 'leftResizer');
    await page.mouse.move(start.x, start.y);
    await page.mouse.down({ button: 'right' });
    await page.mouse.move(start.x + 80, start.y, { steps: 4 });
    assert.equal(await page.evaluate(() => document.body.classList.contains('resizing')), false);
    await page.mouse.up({ button: 'right' });
    assert.equal((await layoutState(page)).left, '340px');
    assert.equal(await storedLayout(page), undefined);
  });

  it('hides a panel with a toast and brings it back by its edge tab without one; a reload keeps it', async () => {
    const { page } = await wideAccount();
    const tabs = () => page.evaluate(() => ['showLeft', 'showRight'].map((id) => getComputedStyle(document.getElementById(id)).display));

    await page.click('#hideLeft');
    assert.deepEqual((await layoutState(page)).hidden, ['left-hidden']);
    assert.deepEqual(await toastState(page), { text: 'Список скрыт. Вернуть — кнопка у края экрана.', shown: true });
    assert.deepEqual(await tabs(), ['flex', 'none']);
    assert.equal(await page.$eval('#leftPanel', (p) => getComputedStyle(p).display), 'none');
    assert.equal(await page.$eval('#leftResizer', (p) => getComputedStyle(p).display), 'none');
    assert.deepEqual(await storedLayout(page), { leftW: 340, rightW: 430, leftHidden: true, rightHidden: false });

    await page.reload();
    assert.deepEqual((await layoutState(page)).hidden, ['left-hidden']);
    await clearToast(page);
    await page.click('#showLeft');
    assert.deepEqual((await layoutState(page)).hidden, []);
    assert.deepEqual(await toastState(page), { text: '', shown: false });
    assert.deepEqual(await tabs(), ['none', 'none']);
    assert.equal((await storedLayout(page)).leftHidden, false);

    await probeCall(page, 'setPanelHidden', 'right', true);
    assert.deepEqual(await toastState(page), { text: 'Чат скрыт. Вернуть — кнопка у края экрана.', shown: true });
    assert.deepEqual(await tabs(), ['none', 'flex']);
    assert.equal((await probeCall(page, 'isPanelHidden', 'right')).value, true);
    await page.reload();
    assert.deepEqual((await layoutState(page)).hidden, ['right-hidden']);
    await page.click('#showRight');
    assert.deepEqual(await storedLayout(page), { leftW: 340, rightW: 430, leftHidden: false, rightHidden: false });
  });

  it('with both panels hidden gives the window to the detail and shows both edge tabs', async () => {
    const { page } = await wideAccount({
      storage: { [LAYOUT_KEY]: JSON.stringify({ leftW: 300, rightW: 500, leftHidden: true, rightHidden: true }) },
    });
    const boxes = await page.evaluate(() => Object.fromEntries(['centerPanel', 'showLeft', 'showRight'].map((id) => {
      const box = document.getElementById(id).getBoundingClientRect();
      return [id, { left: box.left, right: box.right, width: box.width, height: box.height, top: box.top }];
    })));
    assert.equal(boxes.centerPanel.width, 1400 - 28);
    assert.deepEqual([boxes.showLeft.left, boxes.showLeft.width, boxes.showLeft.height], [6, 34, 92]);
    assert.deepEqual([1400 - boxes.showRight.right, boxes.showRight.width], [6, 34]);
    assert.equal(boxes.showLeft.top, (900 - 92) / 2, 'centred vertically');
    // The widths stay stored for when the panels come back.
    await page.click('#showLeft');
    assert.deepEqual(await storedLayout(page), { leftW: 300, rightW: 500, leftHidden: false, rightHidden: true });
  });
});
