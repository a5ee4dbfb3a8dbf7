// The page grid: three panels side by side, two columns over two rows at 1180px or less, one
// column with the chat first at 760px or less.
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
        ['leftPanel', 'centerPanel', 'rightPanel', 'leftResizer', 'showLeft'].map((id) => {
          const box = document.getElementById(id).getBoundingClientRect();
          return [id, { left: box.left, top: box.top, width: box.width, height: box.height }];
        }),
      ),
    );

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
        assert.equal(b.leftPanel.width, 320);
        assert.equal(b.leftResizer.width, 0, 'gutters are not displayed');
        assert.equal(b.rightPanel.height, 420);
        assert.ok(b.rightPanel.top > b.centerPanel.top, 'the chat is a row under the others');
        assert.equal(b.rightPanel.width, 1100 - 28, 'the chat spans both columns');
      },
    },
    {
      width: 700,
      check(b) {
        assert.ok(b.rightPanel.top < b.leftPanel.top && b.leftPanel.top < b.centerPanel.top, 'chat first');
        assert.equal(b.leftPanel.width, b.centerPanel.width);
      },
    },
  ];

  for (const c of cases) {
    it(`lays the panels out at ${c.width}px`, async () => {
      const { page } = await open({ signedAs: 'grid' });
      await page.setViewportSize({ width: c.width, height: 860 });
      const b = await boxes(page);
      c.check(b);
      assert.equal(b.showLeft.width, 0, 'the edge tabs are hidden while the panels show');
    });
  }
});
