// Benchmark: typing in the note editor on a long note (150 KB of typical Markdown with headings,
// lists, checklists with due dates, quotes and code). Keys arrive at a typist's pace whether or
// not the page keeps up, in the middle of the text; for each key it measures how long it waited:
// from the key's creation to the end of the page's handling of its input. Side by side in one
// run: the text field alone (the engine's own cost), the whole preview drawn at every key (as
// the editor used to), and the editor as built. Not a test: it prints its figures.
//   node tests/bench/editor.bench.js [--keys N] [--interval MS] [--runs N] [--compare PAGE.html]
// --compare adds the editor of another assembled page (for instance one built from an older
// tree) to the same run.
import { readFileSync } from 'node:fs';
import { launchBrowser, startPageServer, openPage, waitForBoot } from '../page/harness.js';
import { startNotesServer } from '../server/notes-server.js';
import { option, quantile } from './helpers.js';

const KEYS = option('--keys', 60);
const INTERVAL_MS = option('--interval', 50);
const RUNS = option('--runs', 3);
const COMPARE = option('--compare', null);
const NOTE_SIZE = 150 * 1024;
const FRAME_MS = 16;

// A long note of typical content; the pseudo-random source takes the upper bits, whose period is
// long enough for varied blocks.
function longNote(size) {
  let seed = 20240611;
  const rand = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return (seed >>> 8) % n;
  };
  const words = ['заметка', 'план', 'встреча', 'проект', 'купить', 'молоко', 'отчёт', 'идея', 'code',
    'review', 'deploy', 'server', 'задача', 'сегодня', 'завтра', 'snake_case', 'a<b'];
  const word = () => {
    const w = words[rand(words.length)];
    switch (rand(20)) {
      case 0: return `**${w}**`;
      case 1: return `*${w}*`;
      case 2: return `\`${w}\``;
      case 3: return `[${w}](https://example.com/${w})`;
      case 4: return `~~${w}~~`;
      default: return w;
    }
  };
  const sentence = () => Array.from({ length: 5 + rand(10) }, word).join(' ') + '.';
  const blocks = [];
  let length = 0;
  for (let i = 0; length < size; i++) {
    let block;
    switch (rand(7)) {
      case 0: block = `## Раздел ${i}`; break;
      case 1: block = Array.from({ length: 2 + rand(4) }, () => `- ${sentence()}`).join('\n'); break;
      case 2:
        block = Array.from({ length: 2 + rand(5) }, () => {
          const due = rand(2) ? ` @due(2025-${String(1 + rand(12)).padStart(2, '0')}-${String(1 + rand(28)).padStart(2, '0')})` : '';
          return `- [${rand(3) ? ' ' : 'x'}] ${sentence()}${due}`;
        }).join('\n');
        break;
      case 3: block = `> ${sentence()}\n> ${sentence()}`; break;
      case 4: block = '```js\nconst total = items.reduce((a, b) => a + b, 0);\nconsole.log(total);\n```'; break;
      default: block = Array.from({ length: 1 + rand(3) }, sentence).join('\n');
    }
    blocks.push(block);
    length += block.length + 2;
  }
  return blocks.join('\n\n').slice(0, size);
}

// Opens the note in the editor, with the caret at the end of the line nearest the middle.
async function openEditorOn(page) {
  await page.click('#list .note-item');
  await page.waitForSelector('#detail .actions button');
  await page.click('#detail .actions button:has-text("Редактировать")');
  await page.waitForFunction(() => document.activeElement?.id === 'editTitle');
  await page.evaluate(() => {
    const area = document.getElementById('editBody');
    const caret = area.value.indexOf('\n', area.value.length >> 1);
    area.focus();
    area.setSelectionRange(caret, caret);
  });
  // Typing starts once the opened editor has been drawn and the page is idle.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 300)))));
}

async function closeEditor(page) {
  await page.click('#modalCancel');
}

async function reattachEditor(page) {
  await page.evaluate(() => document.getElementById('editBody').replaceWith(window.detachedEditBody));
}

// Swaps the text field for a copy without the page's listeners; `redraw` gives the copy the old
// editor's listener, which drew the whole preview at every input. reattachEditor puts the page's
// own field back.
async function detachEditor(page, redraw) {
  await page.evaluate((withRedraw) => {
    const area = document.getElementById('editBody');
    window.detachedEditBody = area;
    const copy = area.cloneNode(true);
    copy.value = area.value;
    const caret = area.selectionStart;
    area.replaceWith(copy);
    copy.focus();
    copy.setSelectionRange(caret, caret);
    if (withRedraw) {
      const render = window.__pageProbe.get('renderMarkdown');
      const preview = document.getElementById('preview');
      copy.addEventListener('input', () => {
        const start = performance.now();
        if (copy.value.trim()) preview.innerHTML = render(copy.value);
        else preview.replaceChildren();
        window.typingRecord?.drawings.push(performance.now() - start);
      });
    }
  }, redraw);
}

// Sends the keys at their pace without waiting for the page, then collects every key's wait and
// the longest gap between frames while typing.
async function typeAndMeasure(page) {
  await page.evaluate(() => {
    const area = document.activeElement;
    const record = { stamps: [], waits: [], frames: [], drawings: [], typing: true };
    window.typingRecord = record;
    window.addEventListener('keydown', (event) => record.stamps.push(event.timeStamp), true);
    // Added after the page's own listeners, so it runs once they are done.
    area.addEventListener('input', () => {
      const stamp = record.stamps.shift();
      if (stamp !== undefined) record.waits.push(performance.now() - stamp);
    });
    let last = performance.now();
    const frame = (now) => {
      record.frames.push(now - last);
      last = now;
      if (record.typing) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  const cdp = await page.context().newCDPSession(page);
  const sent = [];
  for (let i = 0; i < KEYS; i++) {
    const key = { key: 'a', code: 'KeyA', windowsVirtualKeyCode: 65 };
    sent.push(cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', text: 'a', ...key }));
    sent.push(cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key }));
    await new Promise((resolve) => setTimeout(resolve, INTERVAL_MS));
  }
  await Promise.all(sent);
  // The last drawing, then the record.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  const record = await page.evaluate(() => {
    window.typingRecord.typing = false;
    return window.typingRecord;
  });
  await cdp.detach();
  if (record.waits.length !== KEYS) throw new Error(`${record.waits.length} of ${KEYS} keys reached the text`);
  return record;
}

// The editor's own drawings of the preview, timed (the page must carry the probe).
async function timeDrawings(page) {
  await page.evaluate(() => {
    const probe = window.__pageProbe;
    if (window.untimedRenderPreview) return;
    const render = (window.untimedRenderPreview = probe.get('renderPreview'));
    probe.set('renderPreview', (...args) => {
      const start = performance.now();
      render(...args);
      window.typingRecord?.drawings.push(performance.now() - start);
    });
  });
}

async function measureRun(page, variant) {
  await openEditorOn(page);
  if (variant.detach) await detachEditor(page, variant.redraw);
  if (variant.timed) await timeDrawings(page);
  const record = await typeAndMeasure(page);
  if (variant.check) await variant.check(page);
  await closeEditor(page);
  if (variant.detach) await reattachEditor(page);
  return record;
}

function summary(runs) {
  const waits = runs.flatMap((r) => r.waits);
  const frames = runs.flatMap((r) => r.frames.slice(1));
  const drawings = runs.flatMap((r) => r.drawings);
  return {
    longest: Math.max(...waits),
    median: quantile(waits, 0.5),
    p90: quantile(waits, 0.9),
    overFrame: waits.filter((w) => w > FRAME_MS).length / waits.length,
    longestFrame: Math.max(...frames),
    drawings: drawings.length,
    longestDrawing: drawings.length ? Math.max(...drawings) : 0,
  };
}

// The preview shows what a whole drawing of the final text gives (a long preview groups its
// parts into chunks).
async function previewFollows(page) {
  const same = await page.evaluate(() => {
    const reference = document.createElement('div');
    reference.innerHTML = window.__pageProbe.call('renderMarkdown', [document.getElementById('editBody').value]);
    const preview = document.getElementById('preview');
    const chunks = preview.querySelectorAll(':scope > .preview-chunk');
    const drawn = chunks.length ? [...chunks].map((chunk) => chunk.innerHTML).join('') : preview.innerHTML;
    return reference.innerHTML === drawn;
  });
  if (!same) throw new Error('the preview does not show the typed text');
}

async function openAccountPage(browser, server) {
  server.seedNotes('typist', [{ title: 'Длинная заметка', body: longNote(NOTE_SIZE), tags: ['работа'], folder: '' }]);
  const { page } = await openPage(browser, server, { signedAs: 'typist' });
  await page.setViewportSize({ width: 1400, height: 900 });
  await waitForBoot(page);
  await page.waitForSelector('#list .note-item');
  return page;
}

const browser = await launchBrowser();
const servers = [await startPageServer()];
try {
  const page = await openAccountPage(browser, servers[0]);
  const variants = [
    ['the text field alone', page, { detach: true, redraw: false }],
    ['the editor as built', page, { check: previewFollows, timed: true }],
  ];
  if (COMPARE) {
    const other = await startNotesServer({ appPage: readFileSync(COMPARE) });
    servers.push(other);
    variants.push([`the editor of ${COMPARE.split('/').pop()}`, await openAccountPage(browser, other), {}]);
  }
  // The variants take turns, run by run, so that a slower spell of the machine falls on all. The
  // whole preview at every key comes once, last: it leaves the page seconds of work and garbage.
  const runs = variants.map(() => []);
  for (let run = 0; run < RUNS; run++) {
    for (const [index, [, variantPage, variant]] of variants.entries()) {
      runs[index].push(await measureRun(variantPage, variant));
    }
  }
  const whole = { detach: true, redraw: true };
  variants.splice(1, 0, ['whole preview at every key (as before, once)', page, whole]);
  runs.splice(1, 0, [await measureRun(page, whole)]);
  const results = variants.map(([label], index) => [label, summary(runs[index])]);

  const body = await page.evaluate(() => window.__pageProbe.get('selectedNote').body.length);
  console.log(`Editor typing benchmark, chromium ${browser.version()}: a ${Math.round(body / 1024)} KB note, ` +
    `${KEYS} keys every ${INTERVAL_MS} ms in the middle of the text, ${RUNS} runs`);
  console.log('a key waits: from the key\'s creation to the end of the page\'s handling of its input (ms);');
  console.log(`target: the longest wait below one frame (${FRAME_MS} ms). The page's drawings: how many, and`);
  console.log('the longest (the preview drawn at an input, or once per frame), in ms');
  console.log(`  ${''.padEnd(42)}${'longest'.padStart(9)}${'median'.padStart(9)}${'90%'.padStart(9)}${'> 16 ms'.padStart(9)}` +
    `${'longest frame'.padStart(15)}${'drawings'.padStart(10)}${'longest'.padStart(9)}`);
  for (const [label, r] of results) {
    console.log(`  ${label.padEnd(42)}${r.longest.toFixed(1).padStart(9)}${r.median.toFixed(1).padStart(9)}${r.p90.toFixed(1).padStart(9)}` +
      `${`${Math.round(r.overFrame * 100)}%`.padStart(9)}${r.longestFrame.toFixed(1).padStart(15)}` +
      `${String(r.drawings).padStart(10)}${r.longestDrawing.toFixed(1).padStart(9)}`);
  }
} finally {
  await browser.close();
  for (const server of servers) await server.close();
}
