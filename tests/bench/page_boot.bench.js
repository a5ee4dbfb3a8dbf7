// Benchmark: time from navigation start to the first note list drawn, for a user with 5,000 notes
// on the stand-in server, on the network road (no cache) and on the cache road (the next start),
// with the page answered from memory the way the desktop shell serves it, beside the same page
// served over plain HTTP. Not a test: it prints its figures.
//   node tests/bench/page_boot.bench.js [--runs N] [--notes N]
import { launchBrowser, startPageServer, probedPage, APP_PATH, datedNotes } from '../page/harness.js';
import { option } from './helpers.js';

const RUNS = option('--runs', 7);
const NOTE_COUNT = option('--notes', 5000);
const SUBJECT = 'bench';

// Milliseconds from navigation start to the end of the first note-list draw.
async function firstListDrawn(page) {
  const handle = await page.waitForFunction(() => {
    const probe = window.__pageProbe;
    const draw = probe && probe.draws.find((d) => d.name === 'list');
    return draw ? draw.at : null;
  }, null, { polling: 5, timeout: 60000 });
  return handle.jsonValue();
}

async function bootOnce(browser, server, fromMemory) {
  const context = await browser.newContext();
  if (fromMemory) {
    const page = probedPage();
    await context.route((url) => [APP_PATH, `${APP_PATH}/`, `${APP_PATH}/index.html`].includes(url.pathname),
      (route) => route.fulfill({
        status: 200,
        headers: { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' },
        body: page,
      }));
  }
  const tab = await context.newPage();
  await tab.goto(`${server.url}/blank`);
  await tab.evaluate((token) => localStorage.setItem('cw_user_token', token), server.issueToken(SUBJECT));

  await tab.goto(`${server.url}${APP_PATH}/`);
  const network = await firstListDrawn(tab);
  // Wait for the cache entry of this boot, then start again: the cache road.
  await tab.waitForFunction(() => Object.keys(localStorage).some((k) => k.startsWith('tavrin.notes.cache.v1:')));
  await tab.reload();
  const cache = await firstListDrawn(tab);
  await context.close();
  return { network, cache };
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `${median.toFixed(1)} (min ${sorted[0].toFixed(1)})`;
}

async function main() {
  const server = await startPageServer();
  server.seedNotes(SUBJECT, datedNotes(NOTE_COUNT, (i) => ({
    title: `Заметка ${i}`,
    body: `# Заметка ${i}\n\nТекст заметки номер ${i}, с задачей:\n- [ ] сделать ${i}\n`,
    tags: [`тег${i % 40}`, 'работа'],
    folder: `Папка ${i % 25}/Подпапка ${i % 3}`,
  })));
  const browser = await launchBrowser();
  try {
    const results = {};
    for (const [label, fromMemory] of [['served from memory (as the shell does)', true], ['plain HTTP from the server', false]]) {
      await bootOnce(browser, server, fromMemory); // warm-up
      const runs = [];
      for (let i = 0; i < RUNS; i += 1) runs.push(await bootOnce(browser, server, fromMemory));
      results[label] = runs;
    }
    console.log(`page boot: time to the first note list drawn, ms from navigation start`);
    console.log(`${NOTE_COUNT} notes on the server (the list asks for 500), ${RUNS} runs, median (min)`);
    const width = Math.max(...Object.keys(results).map((k) => k.length));
    console.log(`${''.padEnd(width)}   ${'network road'.padEnd(22)}   cache road`);
    for (const [label, runs] of Object.entries(results)) {
      const network = summary(runs.map((r) => r.network));
      const cache = summary(runs.map((r) => r.cache));
      console.log(`${label.padEnd(width)}   ${network.padEnd(22)}   ${cache}`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
