// Benchmark of drawing the sidebar in the assembled page, in chromium against the stand-in server.
//
// 1. The note list: from the moment the list reply is in the page (parsed) to the painted sidebar,
//    for 500 and 5,000 notes with tags, folders, open tasks and snippets.
// 2. The sidebar at 500 notes beside a bare baseline measured in the same page, in turn with it
//    (500 plain button rows with a title and a date, appended, laid out and painted): for the note
//    list (as the page starts, and with snippets, row tags and the tag cloud shown), the folder tree
//    and the tag tree with every tag open, the time from a row click to the painted frame that
//    shows the selection, and from a data change (a parsed list reply) to the painted sidebar.
// Run: node tests/bench/list.bench.js   (prints a report; asserts nothing)
import { launchBrowser, startPageServer, openPage } from '../page/harness.js';
import { NOTES_API_PATH } from '../server/notes-server.js';
import { median, noteSummaries } from './helpers.js';

const RUNS = 9;
const SIZES = [500, 5000];
const SIDEBAR_SIZE = 500;

// The body of every note a row click opens: short, so that the detail pane adds little.
const OPENED_BODY = '# Открытая заметка\n\nНесколько строк.\n\n- [ ] пункт\n- пункт';

// Installed once in the page: marks when a notes reply has been parsed and keeps the promise of
// the latest selectNote, and gives the measurements a painted-frame wait.
async function instrument(page) {
  await page.evaluate(() => {
    const probe = window.__pageProbe;
    const call = probe.get('notesCall');
    window.bench = { replyAt: 0, selecting: null };
    probe.set('notesCall', async (args) => {
      const reply = await call(args);
      if (args.action === 'list') window.bench.replyAt = performance.now();
      return reply;
    });
    const select = probe.get('selectNote');
    probe.set('selectNote', function (...args) {
      const selecting = select.apply(this, args);
      window.bench.selecting = selecting;
      return selecting;
    });
    window.bench.painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  });
}

// From the parsed list reply to the painted sidebar. The signatures are reset so that every run
// draws everything; without a selection the refresh loads no note.
async function measureLoad(page) {
  return page.evaluate(async () => {
    const probe = window.__pageProbe;
    probe.call('forgetSelection', []);
    probe.set('listSignature', '');
    probe.set('tagsSignature', '');
    await probe.call('refreshNotes', [false]);
    const drawn = performance.now();
    await window.bench.painted();
    const painted = performance.now();
    return {
      script: drawn - window.bench.replyAt,
      total: painted - window.bench.replyAt,
      rows: document.querySelectorAll('#list .note-item').length,
    };
  });
}

// From a click on one of two rows near the top (taken in turn, so that the selection changes) to
// the frame painted after the selection was drawn.
async function measureClick(page, selector, run) {
  return page.evaluate(async ([rows, index]) => {
    const row = document.querySelectorAll(rows)[2 + (index % 2)];
    if (!row) throw new Error(`no row ${rows}`);
    window.bench.selecting = null;
    const start = performance.now();
    row.click();
    await window.bench.selecting;
    await window.bench.painted();
    return performance.now() - start;
  }, [selector, run]);
}

// 500 plain button rows with a title and a date, built, appended, laid out and painted, in a
// scrolling box of the sidebar's size.
async function measureBaseline(page, list) {
  return page.evaluate(async (items) => {
    if (!document.getElementById('benchBaselineStyle')) {
      const style = document.createElement('style');
      style.id = 'benchBaselineStyle';
      style.textContent = '.bench-host{position:fixed;left:14px;top:14px;width:340px;bottom:14px;overflow:auto;' +
        'background:#fff;z-index:5}.bench-row{display:block;width:100%;text-align:left}';
      document.head.appendChild(style);
    }
    const host = document.createElement('div');
    host.className = 'bench-host';
    document.body.appendChild(host);
    await window.bench.painted();
    const start = performance.now();
    const rows = document.createDocumentFragment();
    for (const [title, date] of items) {
      const row = document.createElement('button');
      row.type = 'button';
      row.className = 'bench-row';
      const titleText = document.createElement('span');
      titleText.textContent = title;
      const dateText = document.createElement('span');
      dateText.textContent = date;
      row.append(titleText, dateText);
      rows.appendChild(row);
    }
    host.appendChild(rows);
    await window.bench.painted();
    const total = performance.now() - start;
    host.remove();
    return total;
  }, list.map((note) => [note.title || 'Без названия', new Date(note.updated_at).toLocaleString('ru-RU')]));
}

// The sidebar's mode; the tag tree with every tag open, and the view switches as given.
async function setView(page, mode, shown) {
  await page.evaluate(([m, all]) => {
    const probe = window.__pageProbe;
    for (const key of ['snippets', 'noteTags', 'tagsCloud']) probe.call('setViewSetting', [key, all]);
    if (m === 'tags') {
      const tags = new Set();
      for (const note of probe.get('notes')) for (const tag of note.tags || []) tags.add(String(tag).trim());
      probe.set('expandedTags', tags);
    }
    probe.call('setLeftMode', [m]);
  }, [mode, shown]);
}

const browser = await launchBrowser();
const server = await startPageServer();
try {
  const { page } = await openPage(browser, server, { signedAs: 'bench-user' });
  await page.setViewportSize({ width: 1400, height: 900 });
  // The sidebar as the page's layout holds it: as high as the window, the list scrolling in it.
  await page.evaluate(() => { document.getElementById('leftPanel').style.height = '100vh'; });
  // A poll's refresh would make the measured one return at once.
  await page.evaluate(() => window.__pageProbe.call('stopPolling', []));
  await instrument(page);

  console.log(`Sidebar drawing benchmark, chromium ${browser.version()}, median of ${RUNS} runs after a warm-up`);
  console.log('\n1. Note list: from the parsed list reply to the painted sidebar (sort, signature, tag cloud,');
  console.log('   folder suggestions, list rows, cache write, style, layout and paint)');
  console.log(`  ${'notes'.padEnd(8)}${'script ms'.padStart(11)}${'painted ms'.padStart(12)}${'µs/note'.padStart(10)}`);
  const perNote = [];
  for (const size of SIZES) {
    const rule = server.fail({ action: 'list', body: { ok: true, notes: noteSummaries(size), version: size } });
    await measureLoad(page);
    const runs = [];
    for (let r = 0; r < RUNS; r++) runs.push(await measureLoad(page));
    rule.times = 0;
    if (runs.some((run) => run.rows !== size)) throw new Error(`expected ${size} rows`);
    const script = median(runs.map((run) => run.script));
    const total = median(runs.map((run) => run.total));
    perNote.push(total / size);
    console.log(`  ${String(size).padEnd(8)}${script.toFixed(1).padStart(11)}${total.toFixed(1).padStart(12)}` +
      `${((total / size) * 1000).toFixed(1).padStart(10)}`);
  }
  console.log(`  per-note cost, ${SIZES[1]} against ${SIZES[0]} notes: ${(perNote[1] / perNote[0]).toFixed(2)}` +
    ' (about 1 when drawing grows linearly with the list)');

  // The notes action answers from the bench's notes: the list, and each note as its full record.
  const list = noteSummaries(SIDEBAR_SIZE);
  server.route('POST', NOTES_API_PATH, (req, res, body) => {
    const summary = body.action === 'get' && list.find((note) => note.id === body.id);
    const reply = body.action === 'list' ? { ok: true, notes: list, version: 'bench' }
      : summary ? { ok: true, note: { ...summary, body: OPENED_BODY } } : { ok: false, error: 'bench: unknown action' };
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(reply));
  });
  await measureLoad(page);
  console.log(`\n2. Sidebar at ${SIDEBAR_SIZE} notes beside a bare baseline: ${SIDEBAR_SIZE} plain button rows (title,`);
  console.log('   date) appended, laid out and painted, measured in turn with each figure; ms, and × the baseline');
  console.log(`  ${'view'.padEnd(34)}${'baseline'.padStart(9)}${'click→painted'.padStart(15)}${'×'.padStart(5)}` +
    `${'change→painted'.padStart(16)}${'×'.padStart(5)}`);
  const views = [
    ['note list', 'notes', false, '#list .note-item'],
    ['note list, snippets and tags shown', 'notes', true, '#list .note-item'],
    ['folder tree', 'folders', false, '#folderList .tree-note'],
    ['tag tree, every tag open', 'tags', false, '#tagList .tree-note'],
  ];
  for (const [label, mode, shown, rows] of views) {
    await setView(page, mode, shown);
    await measureBaseline(page, list);
    await measureClick(page, rows, -1);
    await measureLoad(page);
    const base = [];
    const click = [];
    const change = [];
    for (let r = 0; r < RUNS; r++) {
      base.push(await measureBaseline(page, list));
      click.push(await measureClick(page, rows, r));
      change.push((await measureLoad(page)).total);
    }
    const [b, c, d] = [median(base), median(click), median(change)];
    console.log(`  ${label.padEnd(34)}${b.toFixed(1).padStart(9)}${c.toFixed(1).padStart(15)}${(c / b).toFixed(1).padStart(5)}` +
      `${d.toFixed(1).padStart(16)}${(d / b).toFixed(1).padStart(5)}`);
  }
  console.log('  (click→painted includes the note request to the local stand-in server and the detail pane;');
  console.log('   the target is every figure within 3× its baseline)');
} finally {
  await browser.close();
  await server.close();
}
