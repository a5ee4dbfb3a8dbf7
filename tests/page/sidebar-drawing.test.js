// How the sidebar's regions are drawn: only the region the mode shows, rows laid out near the view
// only without moving the rows in view, and no listener of its own on any row or chip.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSuite, probeGet, probeCall, eventually, datedNotes } from './harness.js';

// The view switches that show the tag cloud and the row tags.
const EVERYTHING_SHOWN = { notes_view_v1: JSON.stringify({ tagsCloud: true, snippets: true, noteTags: true }) };

describe('sidebar drawing', () => {
  const { openAccount } = usePageSuite();

  async function pageWith(list, storage = EVERYTHING_SHOWN) {
    const { page, seeded } = await openAccount(list, { storage });
    await page.setViewportSize({ width: 1280, height: 800 });
    await eventually(async () => (await probeGet(page, 'notes')).length === list.length &&
      !(await probeGet(page, 'refreshInFlight')), { message: 'the list' });
    return { page, seeded };
  }

  // Scrolls a region, rebuilds it, and gives the rows at its visible top before and after, with
  // their distance from that top, and whether every row is laid out only near the view.
  async function rebuildScrolled(page, id, rowSelector, scrollTop, redraw) {
    return page.evaluate(async ([boxId, selector, offset, drawName]) => {
      // Rows coming into view are laid out a frame after they are found to be near it.
      const settled = async () => {
        for (let i = 0; i < 3; i++) await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      };
      const box = document.getElementById(boxId);
      box.style.flex = 'none';
      box.style.height = '300px';
      box.scrollTop = offset;
      await settled();
      const inView = () => {
        const top = box.getBoundingClientRect().top;
        return [...box.querySelectorAll(selector)]
          .map((row) => [row.dataset.noteId, Math.round(row.getBoundingClientRect().top - top)])
          .filter(([, at]) => at > -80 && at < 300);
      };
      const before = inView();
      window.__pageProbe.call(drawName, []);
      await settled();
      const lazy = [...box.querySelectorAll(selector)].every((row) => getComputedStyle(row).contentVisibility === 'auto');
      return { before, after: inView(), scrollTop: box.scrollTop, lazy };
    }, [id, rowSelector, scrollTop, redraw]);
  }

  it('keeps the rows in view in place when the scrolled list is rebuilt, laying out later rows only near the view', async () => {
    const { page } = await pageWith(datedNotes(300, (i) => ({
      title: `N${i}`, body: i % 3 ? `- [ ] дело\n\n${'слово '.repeat(i % 40)}` : '', folder: i % 2 ? 'папка' : '', tags: i % 5 ? ['a', 'b'] : [],
    })));
    const { before, after, scrollTop, lazy } = await rebuildScrolled(page, 'list', '.note-item', 6000, 'renderList');
    assert.equal(scrollTop, 6000);
    assert.ok(before.length > 2);
    assert.deepEqual(after, before);
    assert.equal(lazy, true);

    // Scrolling up lays out rows above the view as they come near, without moving those in view.
    const moves = await page.evaluate(async () => {
      const box = document.getElementById('list');
      const shifts = [];
      for (let step = 0; step < 4; step++) {
        const row = [...box.querySelectorAll('.note-item')].find((r) => r.getBoundingClientRect().top >= box.getBoundingClientRect().top);
        const at = row.getBoundingClientRect().top;
        box.scrollTop -= 200;
        for (let i = 0; i < 3; i++) await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        shifts.push(Math.round(row.getBoundingClientRect().top - at));
      }
      return shifts;
    });
    // The browser keeps the rows in view in place to the pixel it rounds its scroll offset to.
    assert.ok(moves.every((move) => Math.abs(move - 200) <= 1), String(moves));

    const top = await rebuildScrolled(page, 'list', '.note-item', 0, 'renderList');
    assert.deepEqual(top.after, top.before);
    assert.equal(top.lazy, true);
  });

  it('keeps the rows in view in place when the scrolled folder tree is rebuilt', async () => {
    const { page } = await pageWith(datedNotes(300, (i) => ({ title: `N${i}`, folder: `f${i % 7}/g${i % 3}` })));
    await page.click('#modeFolders');
    await eventually(async () => !(await probeGet(page, 'refreshInFlight')), { message: 'the reload' });
    const { before, after, lazy } = await rebuildScrolled(page, 'folderList', '.tree-note', 4000, 'renderFolders');
    assert.ok(before.length > 2);
    assert.deepEqual(after, before);
    assert.equal(lazy, true);
  });

  it('draws only the region the mode shows, and the others when the mode changes to them', async () => {
    const { page, seeded } = await pageWith(datedNotes(3, (i) => ({ title: `N${i}`, folder: 'f', tags: ['t'] })));
    const mark = (id) => page.$eval(`#${id}`, (box) => { for (const row of box.children) row.dataset.kept = '1'; });
    const drawn = (id) => page.$eval(`#${id}`, (box) => (box.children.length ? [...box.children].every((row) => !row.dataset.kept) : null));
    const loadAndSelect = async () => {
      await probeCall(page, 'refreshNotes', false);
      await probeCall(page, 'selectNote', seeded[0].id);
    };
    // null: never drawn; true: drawn anew; false: left as it was.
    await loadAndSelect();
    assert.deepEqual([await drawn('folderList'), await drawn('tagList')], [null, null]);

    await page.click('#modeFolders');
    await eventually(async () => !(await probeGet(page, 'refreshInFlight')), { message: 'the reload' });
    await mark('list');
    await mark('folderList');
    await loadAndSelect();
    assert.deepEqual([await drawn('list'), await drawn('folderList'), await drawn('tagList')], [false, true, null]);

    await page.click('#modeNotes');
    assert.equal(await drawn('list'), true);
    assert.equal(await page.$eval('#list .note-item.active', (row) => row.dataset.noteId), seeded[0].id);
  });

  it('puts no listener on any row, chip or button that a region draws', async () => {
    const { page } = await pageWith(datedNotes(3, (i) => ({ title: `N${i}`, folder: 'a/b', tags: ['t', 'u'] })));
    const session = await page.context().newCDPSession(page);
    const listenersOn = async (selector) => {
      const { result } = await session.send('Runtime.evaluate', { expression: `[...document.querySelectorAll(${JSON.stringify(selector)})]` });
      const { result: items } = await session.send('Runtime.getProperties', { objectId: result.objectId, ownProperties: true });
      const counts = [];
      for (const item of items.filter((p) => /^\d+$/.test(p.name))) {
        const { listeners } = await session.send('DOMDebugger.getEventListeners', { objectId: item.value.objectId });
        counts.push(listeners.length);
      }
      return counts;
    };
    const drawn = async (selector) => {
      const counts = await listenersOn(selector);
      assert.ok(counts.length > 0, selector);
      assert.ok(counts.every((n) => n === 0), `${selector}: ${counts}`);
    };
    await drawn('#list .note-item, #list .note-item *, #tags .tag-filter');
    await page.click('#modeFolders');
    await drawn('#folderList *');
    await page.click('#modeTags');
    await drawn('#tagList *');
    assert.ok((await listenersOn('#list')).every((n) => n > 0));
  });
});
