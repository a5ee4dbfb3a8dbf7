// Benchmark of drawing the note list in the assembled page, in chromium against the stand-in
// server: from the moment the list reply is in the page (parsed) to the painted sidebar, for
// 500 and 5,000 notes with tags, folders, open tasks and snippets.
// Run: node tests/bench/list.bench.js   (prints a report; asserts nothing)
import { launchBrowser, startPageServer, openPage } from '../page/harness.js';

const RUNS = 9;
const SIZES = [500, 5000];

// Summaries as the list action sends them: a few tags each from a pool of 60, nested folders,
// open tasks on some, a snippet of one or two sentences.
function summaries(count) {
  let seed = 2024;
  const rand = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const words = ['план', 'встреча', 'проект', 'купить', 'молоко', 'отчёт', 'идея', 'review', 'deploy', 'завтра'];
  const tags = Array.from({ length: 60 }, (_, i) => (i < 10 ? ['идея', 'работа', 'дом', 'задачи', 'книги', 'спорт', 'ai', 'проект', 'семья', 'почта'][i] : `тег-${i}`));
  const folders = ['', '', 'Работа', 'Работа/Клиенты', 'Дом', 'Дом/Кухня', 'Учёба', 'Архив/2023'];
  const sentence = () => Array.from({ length: 6 + rand(10) }, () => words[rand(words.length)]).join(' ') + '.';
  const base = Date.parse('2024-01-01T00:00:00Z');
  return Array.from({ length: count }, (_, i) => ({
    id: `n${i.toString(36).padStart(5, '0')}`,
    title: rand(20) ? `Заметка ${i}: ${words[rand(words.length)]}` : '',
    updated_at: new Date(base + i * 60000).toISOString(),
    revision: 1 + rand(5),
    tags: Array.from(new Set(Array.from({ length: rand(5) }, () => tags[rand(tags.length)]))),
    snippet: `${sentence()} ${rand(2) ? sentence() : ''}`.trim(),
    folder: folders[rand(folders.length)],
    todos_open: rand(3) ? 0 : 1 + rand(4),
  }));
}

// In the page: marks when the list reply has been parsed, runs the refresh, then waits for the
// frame after it to be painted. The signatures are reset so that every run draws everything.
async function measure(page) {
  return page.evaluate(async () => {
    const probe = window.__pageProbe;
    if (!window.benchReplyAt) {
      const original = probe.get('notesCall');
      window.benchReplyAt = { at: 0 };
      probe.set('notesCall', async (args) => {
        const reply = await original(args);
        window.benchReplyAt.at = performance.now();
        return reply;
      });
    }
    probe.set('listSignature', '');
    probe.set('tagsSignature', '');
    await probe.call('refreshNotes', [false]);
    const drawn = performance.now();
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const painted = performance.now();
    return {
      script: drawn - window.benchReplyAt.at,
      total: painted - window.benchReplyAt.at,
      rows: document.querySelectorAll('#list .note-item').length,
    };
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const browser = await launchBrowser();
const server = await startPageServer();
try {
  const { page } = await openPage(browser, server, { signedAs: 'bench-user' });
  await page.setViewportSize({ width: 1400, height: 900 });
  // The sidebar as the page's layout holds it: as high as the window, the list scrolling in it.
  await page.evaluate(() => { document.getElementById('leftPanel').style.height = '100vh'; });
  // A poll's refresh would make the measured one return at once.
  await page.evaluate(() => window.__pageProbe.call('stopPolling', []));

  console.log(`Note list drawing benchmark, chromium ${browser.version()}, median of ${RUNS} runs after a warm-up`);
  console.log('from the parsed list reply to the painted sidebar (sort, signature, tag cloud, folder');
  console.log('suggestions, list rows, cache write, style, layout and paint)');
  console.log(`  ${'notes'.padEnd(8)}${'script ms'.padStart(11)}${'painted ms'.padStart(12)}${'µs/note'.padStart(10)}`);
  const perNote = [];
  for (const size of SIZES) {
    const rule = server.fail({ action: 'list', body: { ok: true, notes: summaries(size), version: size } });
    await measure(page);
    const runs = [];
    for (let r = 0; r < RUNS; r++) runs.push(await measure(page));
    rule.times = 0;
    if (runs.some((run) => run.rows !== size)) throw new Error(`expected ${size} rows`);
    const script = median(runs.map((run) => run.script));
    const total = median(runs.map((run) => run.total));
    perNote.push(total / size);
    console.log(`  ${String(size).padEnd(8)}${script.toFixed(1).padStart(11)}${total.toFixed(1).padStart(12)}` +
      `${((total / size) * 1000).toFixed(1).padStart(10)}`);
  }
  console.log(`\nper-note cost, ${SIZES[1]} against ${SIZES[0]} notes: ${(perNote[1] / perNote[0]).toFixed(2)}` +
    ' (about 1 when drawing grows linearly with the list)');
} finally {
  await browser.close();
  await server.close();
}
