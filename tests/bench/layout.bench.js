// Benchmark of dragging the sidebar's gutter in the assembled page, in chromium against the
// stand-in server: a pointer drag across the gutter, one move per display frame, with 500 notes in
// the list (as the page starts, and with excerpts and row tags shown) beside the same drag with an
// empty list. It prints how long the drag's frames took, the frames drawn per second and the
// longest frame, median of several rounds.
// Run: node tests/bench/layout.bench.js   (prints a report; asserts nothing)
import { launchBrowser, startPageServer, openPage } from '../page/harness.js';
import { median, noteSummaries } from './helpers.js';

const ROUNDS = 7;
const MOVES = 120; // two seconds of pointer moves at 60 Hz
const MOVE_INTERVAL_MS = 1000 / 60;
const DISTANCE_PX = 180; // right and back again, within the sidebar's limits
const ALL_SHOWN = JSON.stringify({ density: 'cozy', tagsCloud: true, quickActions: true, snippets: true, noteTags: true });

// One drag. The press and the release are real pointer input; in between, each animation frame
// moves the pointer once (a pointer that reports at the display's rate), so the drag lasts MOVES
// frames when every frame is drawn in time. The page records each frame's start and the main
// thread's work for it: from the frame's callback to a message posted there, which runs once the
// frame's style, layout and paint are done.
async function dragRound(page) {
  const box = await page.$eval('#leftResizer', (g) => g.getBoundingClientRect().toJSON());
  const x0 = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x0, y);
  await page.mouse.down();
  const { stamps, work } = await page.evaluate(({ moves, distance, x, top }) => new Promise((resolve) => {
    const gutter = document.getElementById('leftResizer');
    const stamps = [];
    const work = [];
    const channel = new MessageChannel();
    let started = 0;
    channel.port1.onmessage = () => work.push(performance.now() - started);
    const frame = (now) => {
      stamps.push(now);
      const i = stamps.length;
      if (i > moves) {
        setTimeout(() => resolve({ stamps, work }), 50);
        return;
      }
      const half = moves / 2;
      const offset = i <= half ? (i / half) * distance : ((moves - i) / half) * distance;
      started = performance.now();
      gutter.dispatchEvent(new PointerEvent('pointermove', { clientX: x + offset, clientY: top, bubbles: true, isPrimary: true }));
      channel.port2.postMessage(null);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }), { moves: MOVES, distance: DISTANCE_PX, x: x0, top: y });
  await page.mouse.up();
  const gaps = stamps.slice(1).map((t, i) => t - stamps[i]);
  return {
    elapsed: stamps.at(-1) - stamps[0],
    longest: Math.max(...gaps),
    frames: gaps.length,
    work: median(work),
    maxWork: Math.max(...work),
  };
}

async function scenario(browser, server, label, notes, view) {
  server.reset();
  server.fail({ action: 'list', body: { ok: true, notes, version: notes.length } });
  const storage = view ? { notes_view_v1: view } : {};
  const { page, context } = await openPage(browser, server, { signedAs: 'bench-user', storage });
  try {
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.evaluate(() => window.__pageProbe.call('stopPolling', []));
    // The list draws its rows in slices after the first screenful.
    await page.waitForFunction((count) => document.querySelectorAll('#list .note-item').length >= count, notes.length)
      .catch(() => {});
    const rows = await page.$$eval('#list .note-item', (r) => r.length);
    if (rows !== notes.length) throw new Error(`${label}: expected ${notes.length} rows, found ${rows}`);
    await dragRound(page); // warm-up
    const rounds = [];
    for (let r = 0; r < ROUNDS; r += 1) rounds.push(await dragRound(page));
    return {
      label,
      frames: rounds[0].frames,
      ms: median(rounds.map((x) => x.elapsed)),
      longest: median(rounds.map((x) => x.longest)),
      worst: Math.max(...rounds.map((x) => x.longest)),
      work: median(rounds.map((x) => x.work)),
      maxWork: median(rounds.map((x) => x.maxWork)),
    };
  } finally {
    await context.close();
  }
}

const browser = await launchBrowser();
const server = await startPageServer();
try {
  const many = noteSummaries(500);
  const results = [
    await scenario(browser, server, 'empty list', [], null),
    await scenario(browser, server, '500 notes, first-start view', many, null),
    await scenario(browser, server, '500 notes, everything shown', many, ALL_SHOWN),
  ];
  console.log(`Gutter drag benchmark, chromium ${browser.version()}, median of ${ROUNDS} rounds after a warm-up`);
  console.log(`a drag of the sidebar's gutter ${DISTANCE_PX}px right and back: one pointer move in each of ${MOVES} frames`);
  console.log(`  ${'list'.padEnd(30)}${'drag ms'.padStart(9)}${'frames/s'.padStart(10)}${'longest ms'.padStart(12)}` +
    `${'worst ms'.padStart(10)}${'work ms'.padStart(9)}${'max work'.padStart(10)}`);
  for (const r of results) {
    console.log(`  ${r.label.padEnd(30)}${r.ms.toFixed(0).padStart(9)}${(r.frames / (r.ms / 1000)).toFixed(1).padStart(10)}` +
      `${r.longest.toFixed(1).padStart(12)}${r.worst.toFixed(1).padStart(10)}${r.work.toFixed(2).padStart(9)}${r.maxWork.toFixed(2).padStart(10)}`);
  }
  const [empty, ...full] = results;
  for (const r of full) {
    console.log(`  ${r.label}: work per frame ${(r.work / empty.work).toFixed(2)}x the empty list's`);
  }
  console.log(`\nAt the display's 60 Hz the drag takes ${(MOVES * MOVE_INTERVAL_MS).toFixed(0)} ms and no frame is longer than 16.7 ms.`);
  console.log('"longest": the longest frame of a round (median of the rounds); "worst": the longest of all rounds;');
  console.log('"work": the main thread\'s style, layout and paint per frame (median), "max work" its longest.');
} finally {
  await browser.close();
  await server.close();
}
