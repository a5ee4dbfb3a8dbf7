// Benchmark: typing in the note editor on two long notes of 150 KB: one of typical Markdown
// (headings, lists, checklists with due dates, quotes and code), and one of many short sections
// written close (no blank lines), each with a small table and a short code block (many short
// lines). Keys arrive at a typist's pace whether or not the page keeps up, at the start, in the
// middle and at the end of the text; for each key it measures how long it waited, from the key's
// creation to the end of the page's handling of its input, and it traces the page's main thread
// for its tasks while typing and in the second after. Side by side in one run: the text field
// alone (the engine's own cost), the whole preview drawn at every key (as the editor used to, once
// per note, in the middle), and the editor as built. Not a test: it prints its figures.
//   node tests/bench/editor.bench.js [--keys N] [--interval MS] [--runs N] [--compare PAGE.html]
// --compare adds the editor of another assembled page (for instance one built from an older
// tree) to the same run, beside a text field of its own page.
import { readFileSync } from 'node:fs';
import { launchBrowser, startPageServer, openPage, waitForBoot } from '../page/harness.js';
import { startNotesServer } from '../server/notes-server.js';
import { option, quantile, median, machineLoad, noteText } from './helpers.js';

const KEYS = option('--keys', 60);
const INTERVAL_MS = option('--interval', 50);
const RUNS = option('--runs', 3);
const COMPARE = option('--compare', null);
const NOTE_SIZE = 150 * 1024;
const FRAME_MS = 16;
const AFTER_MS = 1000; // the second after the last key, when the page catches up
// Where the caret is put: the end of the first line, of the line nearest the middle, of the text.
const PLACES = [['start', 'at the start'], ['middle', 'in the middle'], ['end', 'at the end']];

// The notes typed in, each from its own seed: typical content, and short sections.
const NOTES = [
  ['Длинная заметка', 'typical Markdown', (text) => text.ofSize(NOTE_SIZE, text.block)],
  ['Заметка из разделов', 'short sections with a table and code, no blank lines', (text) => text.ofSize(NOTE_SIZE, text.section, '\n')],
].map(([title, label, write], i) => ({ title, label, body: write(noteText(20240611 + i)) }));

// Opens the note in the editor, with the caret at its place and in view (as where one reads
// before typing: the preview follows the text there).
async function openEditorOn(page, note, place) {
  await page.click(`#list .note-item:has-text("${note.title}")`);
  // A compared page carries no probe: the detail pane tells which note it shows.
  await page.waitForFunction((title) => document.querySelector('#detail .detail-title-text')?.textContent === title, note.title);
  await page.waitForSelector('#detail .actions button');
  await page.click('#detail .actions button:has-text("Редактировать")');
  await page.waitForFunction(() => document.activeElement?.id === 'editTitle');
  await page.evaluate((where) => {
    const area = document.getElementById('editBody');
    const text = area.value;
    const caret = where === 'start' ? text.indexOf('\n') : where === 'middle' ? text.indexOf('\n', text.length >> 1) : text.length;
    area.setSelectionRange(caret, caret);
    // Focusing a field whose selection is set scrolls the caret into view.
    area.focus();
  }, place);
}

// Typing starts once the opened editor has been drawn and the page is idle.
async function settle(page) {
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
    const scrolled = area.scrollTop;
    area.replaceWith(copy);
    copy.setSelectionRange(caret, caret);
    copy.focus();
    copy.scrollTop = scrolled;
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

// Sends the keys at their pace without waiting for the page, then collects every key's wait, the
// longest gap between frames while typing, and the main thread's tasks while typing (from the
// first key to the end of the last one's input) and in the second after.
async function typeAndMeasure(browser, page) {
  await browser.startTracing(page, { categories: ['toplevel', 'blink.user_timing'] });
  await page.evaluate((keys) => {
    const area = document.activeElement;
    const record = { stamps: [], waits: [], frames: [], drawings: [], typing: true };
    window.typingRecord = record;
    // The run's listeners go with it, so that runs do not pile them up on the page.
    window.typingListeners = new AbortController();
    const { signal } = window.typingListeners;
    window.addEventListener('keydown', (event) => record.stamps.push(event.timeStamp), { capture: true, signal });
    // Added after the page's own listeners, so it runs once they are done.
    area.addEventListener('input', () => {
      const stamp = record.stamps.shift();
      if (stamp !== undefined) record.waits.push(performance.now() - stamp);
      if (record.waits.length === keys) performance.mark('bench:typed');
    }, { signal });
    let last = performance.now();
    const frame = (now) => {
      record.frames.push(now - last);
      last = now;
      if (record.typing) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    performance.mark('bench:typing');
  }, KEYS);
  const cdp = await page.context().newCDPSession(page);
  const sent = [];
  for (let i = 0; i < KEYS; i++) {
    const key = { key: 'a', code: 'KeyA', windowsVirtualKeyCode: 65 };
    sent.push(cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', text: 'a', ...key }));
    sent.push(cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key }));
    await new Promise((resolve) => setTimeout(resolve, INTERVAL_MS));
  }
  await Promise.all(sent);
  // The last drawing, then the record; then the rest of the second after the last key.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  const record = await page.evaluate(() => {
    window.typingRecord.typing = false;
    window.typingListeners.abort();
    return window.typingRecord;
  });
  await cdp.detach();
  if (record.waits.length !== KEYS) throw new Error(`${record.waits.length} of ${KEYS} keys reached the text`);
  await page.evaluate((ms) => new Promise((resolve) => {
    const typed = performance.getEntriesByName('bench:typed').at(-1).startTime;
    setTimeout(resolve, Math.max(0, typed + ms - performance.now()) + 50);
  }), AFTER_MS);
  record.tasks = mainThreadTasks(JSON.parse(await browser.stopTracing()).traceEvents);
  await page.evaluate(() => performance.clearMarks());
  return record;
}

// The durations (ms) of the top-level tasks of the thread that marked the typing, while typing
// and in the second after: as the page lived them, and in the thread's own time, which leaves
// out the time the thread waited for a processor (on a busy machine most of a long task's).
function mainThreadTasks(events) {
  const typing = events.find((e) => e.name === 'bench:typing');
  const typed = events.find((e) => e.name === 'bench:typed');
  if (!typing || !typed) throw new Error('the trace lacks the typing marks');
  const tasks = events
    .filter((e) => e.ph === 'X' && e.name === 'ThreadControllerImpl::RunTask' && e.pid === typing.pid && e.tid === typing.tid)
    .sort((a, b) => a.ts - b.ts);
  const spans = { during: [], after: [], duringThread: [], afterThread: [] };
  let end = -Infinity;
  for (const task of tasks) {
    if (task.ts < end) continue; // run inside another task
    end = task.ts + task.dur;
    const span = task.ts >= typing.ts && task.ts < typed.ts ? 'during'
      : task.ts >= typed.ts && task.ts < typed.ts + AFTER_MS * 1000 ? 'after' : null;
    if (!span) continue;
    spans[span].push(task.dur / 1000);
    spans[`${span}Thread`].push((task.tdur ?? task.dur) / 1000);
  }
  return spans;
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

async function measureRun(browser, page, variant, note, place) {
  await openEditorOn(page, note, place);
  if (variant.detach) await detachEditor(page, variant.redraw);
  if (variant.timed) await timeDrawings(page);
  await settle(page);
  const record = await typeAndMeasure(browser, page);
  if (variant.check) await variant.check(page);
  await closeEditor(page);
  if (variant.detach) await reattachEditor(page);
  return record;
}

function summary(runs) {
  const waits = runs.flatMap((r) => r.waits);
  const frames = runs.flatMap((r) => r.frames.slice(1));
  const drawings = runs.flatMap((r) => r.drawings);
  // Per run the longest task and the 90th percentile, in each window; then their medians.
  const tasks = (span, figure) => median(runs.map((r) => figure(r.tasks[span])));
  const longest = (values) => Math.max(0, ...values);
  const p90 = (values) => (values.length ? quantile(values, 0.9) : 0);
  return {
    longest: Math.max(...waits),
    median: quantile(waits, 0.5),
    p90: quantile(waits, 0.9),
    overFrame: waits.filter((w) => w > FRAME_MS).length / waits.length,
    longestFrame: Math.max(...frames),
    drawings: drawings.length,
    longestDrawing: drawings.length ? Math.max(...drawings) : 0,
    taskLongest: tasks('during', longest),
    taskP90: tasks('during', p90),
    afterLongest: tasks('after', longest),
    afterP90: tasks('after', p90),
    runLongest: runs.map((r) => [longest(r.tasks.during), longest(r.tasks.after)]),
    threadLongest: tasks('duringThread', longest),
    threadAfterLongest: tasks('afterThread', longest),
    runThreadLongest: runs.map((r) => [longest(r.tasks.duringThread), longest(r.tasks.afterThread)]),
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
  server.seedNotes('typist', NOTES.map(({ title, body }) => ({ title, body, tags: ['работа'], folder: '' })));
  const { page } = await openPage(browser, server, { signedAs: 'typist' });
  await page.setViewportSize({ width: 1400, height: 900 });
  await waitForBoot(page);
  await page.waitForSelector('#list .note-item');
  return page;
}

const pad = (value, width) => (typeof value === 'number' ? value.toFixed(1) : value).padStart(width);

function printWaits(results) {
  console.log(`  ${''.padEnd(44)}${'longest'.padStart(9)}${'median'.padStart(9)}${'90%'.padStart(9)}${'> 16 ms'.padStart(9)}` +
    `${'longest frame'.padStart(15)}${'drawings'.padStart(10)}${'longest'.padStart(9)}`);
  for (const [label, r] of results) {
    console.log(`  ${label.padEnd(44)}${pad(r.longest, 9)}${pad(r.median, 9)}${pad(r.p90, 9)}` +
      `${pad(`${Math.round(r.overFrame * 100)}%`, 9)}${pad(r.longestFrame, 15)}${pad(String(r.drawings), 10)}${pad(r.longestDrawing, 9)}`);
  }
}

// The tasks of each variant, then each editor's against the text field of its page: the
// difference of the medians, the median of the runs' differences (the variants take turns, so a
// run's figures were measured close together) and the ratio of the medians.
// The same for the longest tasks in the thread's own time.
function printTasks(results) {
  console.log(`  ${'tasks (ms)'.padEnd(44)}${'typing: longest'.padStart(16)}${'90%'.padStart(7)}${'after: longest'.padStart(16)}${'90%'.padStart(7)}` +
    `${'thread time: typing'.padStart(21)}${'after'.padStart(7)}`);
  for (const [label, r] of results) {
    console.log(`  ${label.padEnd(44)}${pad(r.taskLongest, 16)}${pad(r.taskP90, 7)}${pad(r.afterLongest, 16)}${pad(r.afterP90, 7)}` +
      `${pad(r.threadLongest, 21)}${pad(r.threadAfterLongest, 7)}`);
  }
  const against = (r, field, figure, perRun, index) => {
    const paired = median(r[perRun].map((run, i) => run[index] - field[perRun][i][index]));
    return `${(r[figure] - field[figure]).toFixed(1)} (${paired.toFixed(1)}) ${(r[figure] / field[figure]).toFixed(2)}x`;
  };
  for (const [label, r, field] of results) {
    if (!field) continue;
    console.log(`  ${label} against its page's text field, longest task:`);
    console.log(`  ${''.padEnd(44)}${pad(against(r, field, 'taskLongest', 'runLongest', 0), 23)}` +
      `${pad(against(r, field, 'afterLongest', 'runLongest', 1), 23)}`);
    console.log(`  ${'  in thread time'.padEnd(44)}${pad(against(r, field, 'threadLongest', 'runThreadLongest', 0), 23)}` +
      `${pad(against(r, field, 'threadAfterLongest', 'runThreadLongest', 1), 23)}`);
  }
}

const FIELD = 'the text field alone';
const WHOLE = 'whole preview at every key (as before, once)';
const browser = await launchBrowser();
const servers = [await startPageServer()];
try {
  const loadBefore = machineLoad();
  const page = await openAccountPage(browser, servers[0]);
  // Each editor beside a copy of its page's text field without the page's listeners.
  const variants = [
    [FIELD, page, { detach: true, redraw: false }],
    ['the editor as built', page, { check: previewFollows, timed: true, field: 0 }],
  ];
  if (COMPARE) {
    const other = await startNotesServer({ appPage: readFileSync(COMPARE) });
    servers.push(other);
    const name = COMPARE.split('/').pop();
    const otherPage = await openAccountPage(browser, other);
    variants.push([`the text field alone in ${name}`, otherPage, { detach: true, redraw: false }]);
    variants.push([`the editor of ${name}`, otherPage, { field: variants.length - 1 }]);
  }
  // The variants take turns, note by note, place by place and run by run, so that a slower spell
  // of the machine falls on all. The whole preview at every key comes once per note, last: it
  // leaves the page seconds of work and garbage.
  const runs = NOTES.map(() => PLACES.map(() => variants.map(() => [])));
  for (let run = 0; run < RUNS; run++) {
    for (const [n, note] of NOTES.entries()) {
      for (const [at, [place]] of PLACES.entries()) {
        for (const [index, [, variantPage, variant]] of variants.entries()) {
          runs[n][at][index].push(await measureRun(browser, variantPage, variant, note, place));
        }
      }
    }
  }
  const whole = [];
  for (const note of NOTES) whole.push(await measureRun(browser, page, { detach: true, redraw: true }, note, 'middle'));

  console.log(`Editor typing benchmark, chromium ${browser.version()}: ` +
    `${KEYS} keys every ${INTERVAL_MS} ms at the start, in the middle and at the end of the text, ${RUNS} runs`);
  console.log(`the machine: ${loadBefore} before, ${machineLoad()} after`);
  console.log('a key waits: from the key\'s creation to the end of the page\'s handling of its input (ms);');
  console.log(`target: the longest wait below one frame (${FRAME_MS} ms). The page's drawings: how many, and`);
  console.log('the longest (the preview drawn at an input, or once per frame), in ms.');
  console.log(`Tasks: the page's main-thread tasks while typing (the first key to the last one's input) and in`);
  console.log(`the ${AFTER_MS} ms after; per run the longest and the 90th percentile, median of the runs. An editor`);
  console.log('against its page\'s text field: the difference of the medians, (the median of the runs\'');
  console.log(`differences), the ratio; target: within one frame (${FRAME_MS} ms) at every place. Thread time:`);
  console.log('the same in the main thread\'s own time, without its waits for a processor (a busy machine).');
  for (const [n, note] of NOTES.entries()) {
    console.log(`\n==== ${note.title}: ${note.label}, ${Math.round(note.body.length / 1024)} KB, ${note.body.split('\n').length} lines`);
    for (const [at, [place, label]] of PLACES.entries()) {
      const results = variants.map(([name, , variant], index) => {
        const field = variant.field === undefined ? null : summary(runs[n][at][variant.field]);
        return [name, summary(runs[n][at][index]), field];
      });
      console.log(`\nTyping ${label} of the text`);
      printWaits(place === 'middle' ? [results[0], [WHOLE, summary([whole[n]])], ...results.slice(1)] : results);
      printTasks(results);
    }
  }
} finally {
  await browser.close();
  for (const server of servers) await server.close();
}
