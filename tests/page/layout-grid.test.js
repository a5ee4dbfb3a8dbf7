// The page grid: three panels side by side, two columns over two rows at 1180px or less, one
// column with the chat first at 760px or less; the hidden panels in each; reduced motion.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSuite, datedNotes } from './harness.js';

describe('page grid', () => {
  const { open } = usePageSuite({ probe: false }, (browser, server) => {
    server.seedNotes('grid', datedNotes(2));
  });

  const boxes = (page) =>
    page.evaluate(() =>
      Object.fromEntries(
        ['leftPanel', 'centerPanel', 'rightPanel', 'leftResizer', 'rightResizer', 'showLeft', 'showRight'].map((id) => {
          const box = document.getElementById(id).getBoundingClientRect();
          return [id, { left: box.left, top: box.top, width: box.width, height: box.height }];
        }),
      ),
    );

  const layout = (stored) => ({ notes_layout_v1: JSON.stringify({ leftW: 300, rightW: 500, ...stored }) });
  const gone = (box) => box.width === 0 && box.height === 0;

  const cases = [
    {
      width: 1280,
      check(b) {
        assert.equal(b.leftPanel.width, 340);
        assert.equal(b.rightPanel.width, 430);
        assert.equal(b.leftResizer.width, 14);
        assert.ok(b.leftPanel.left < b.centerPanel.left && b.centerPanel.left < b.rightPanel.left);
        assert.equal(b.leftPanel.top, b.rightPanel.top, 'one row');
      },
    },
    {
      width: 1100,
      check(b) {
        assert.equal(b.leftPanel.width, 340, 'the sidebar keeps its width property');
        assert.equal(b.leftResizer.width, 0, 'gutters are not displayed');
        assert.equal(b.rightPanel.height, 420);
        assert.ok(b.rightPanel.top > b.centerPanel.top, 'the chat is a row under the others');
        assert.equal(b.rightPanel.width, 1100 - 28, 'the chat spans both columns');
      },
    },
    {
      width: 1100,
      storage: layout({ leftHidden: true }),
      check(b) {
        assert.ok(gone(b.leftPanel));
        assert.equal(b.centerPanel.width, 1100 - 28, 'one column');
        assert.equal(b.rightPanel.width, 1100 - 28, 'the chat still spans it');
        assert.equal(b.rightPanel.height, 420);
        assert.ok(b.showLeft.width > 0 && gone(b.showRight));
      },
    },
    {
      width: 1100,
      storage: layout({ rightHidden: true }),
      check(b) {
        assert.ok(gone(b.rightPanel));
        assert.equal(b.leftPanel.width, 300);
        assert.equal(b.leftPanel.height, 860 - 28, 'one row');
        assert.equal(b.centerPanel.left, 14 + 300 + 10);
      },
    },
    {
      width: 1100,
      storage: layout({ leftHidden: true, rightHidden: true }),
      check(b) {
        assert.deepEqual([b.centerPanel.width, b.centerPanel.height], [1100 - 28, 860 - 28]);
      },
    },
    {
      width: 700,
      check(b) {
        assert.ok(b.rightPanel.top < b.leftPanel.top && b.leftPanel.top < b.centerPanel.top, 'chat first');
        assert.equal(b.leftPanel.width, b.centerPanel.width);
        assert.equal(b.rightPanel.width, 700 - 20);
        assert.ok(Math.abs(b.rightPanel.height - 860 * 0.62) < 0.5);
        assert.ok(b.leftPanel.height <= 860 * 0.46 + 0.5);
        assert.ok(b.centerPanel.height >= 320);
        assert.ok(gone(b.leftResizer) && gone(b.rightResizer));
      },
    },
    {
      width: 700,
      storage: layout({ rightHidden: true }),
      check(b) {
        assert.ok(gone(b.rightPanel));
        assert.ok(b.leftPanel.top < b.centerPanel.top);
        assert.equal(b.leftPanel.width, 700 - 20);
      },
    },
  ];

  for (const c of cases) {
    const hidden = c.storage ? ` with ${c.storage.notes_layout_v1}` : '';
    it(`lays the panels out at ${c.width}px${hidden}`, async () => {
      const { page } = await open({ signedAs: 'grid', storage: c.storage });
      await page.setViewportSize({ width: c.width, height: 860 });
      const b = await boxes(page);
      c.check(b);
      if (!c.storage) assert.ok(gone(b.showLeft) && gone(b.showRight), 'the edge tabs are hidden while the panels show');
    });
  }

  it('stacks the editor preview under the text at 760px or less, with a full-height card', async () => {
    const { page } = await open({ signedAs: 'grid' });
    await page.click('#newNote');
    const editor = () => page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      const card = document.querySelector('#modal .modal-card');
      return { text: box('editBody'), preview: box('preview'), card: card.getBoundingClientRect(), padding: getComputedStyle(card).paddingTop };
    });
    await page.setViewportSize({ width: 1280, height: 860 });
    const wide = await editor();
    assert.equal(wide.text.top, wide.preview.top, 'side by side');
    assert.equal(wide.padding, '20px');

    await page.setViewportSize({ width: 700, height: 860 });
    const narrow = await editor();
    assert.ok(narrow.preview.top >= narrow.text.bottom, 'the preview comes below the text');
    assert.equal(Math.round(narrow.preview.width), Math.round(narrow.text.width));
    assert.equal(narrow.padding, '15px');
    assert.equal(Math.round(narrow.card.height), Math.round(860 * 0.92));
  });

  it('switches transitions off for reduced motion and keeps the spinner turning', async () => {
    const { page } = await open({ signedAs: 'grid' });
    const motion = () => page.evaluate(() => {
      const spinner = document.createElement('div');
      spinner.className = 'spinner';
      document.body.appendChild(spinner);
      const result = {
        toast: getComputedStyle(document.getElementById('toast')).transitionDuration,
        spinner: getComputedStyle(spinner).animationName,
      };
      spinner.remove();
      return result;
    });
    assert.deepEqual(await motion(), { toast: '0.18s', spinner: 'boot-spin' });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.deepEqual(await motion(), { toast: '0s', spinner: 'boot-spin' });
  });
});
