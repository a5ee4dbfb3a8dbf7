// Benchmark of the page's Markdown renderer in chromium: against markdown-it on the same texts,
// and its growth from 100 KB to 4 MB bodies, including bodies built to provoke backtracking.
// Run: node tests/bench/markdown.bench.js   (prints a report; asserts nothing)
import { createRequire } from "node:module";
import { markdownTestPage } from "../page/markdown-fixture.js";
import { launchBrowser } from "../page/harness.js";
import { noteText } from "./helpers.js";

const require = createRequire(import.meta.url);
const MARKDOWN_IT = require.resolve("markdown-it/dist/markdown-it.min.js");
const PAGE_URL = "http://markdown.bench/";

// Runs in the page: text generators and a timer. Texts are built there, by the benchmarks' note
// generator (noteText, given to the page as its source), so multi-megabyte bodies never cross the
// protocol.
function installBench() {
  const text = noteText(12345);
  const typicalNote = (i) => text.typicalBody(`Заметка ${i}`);
  const repeatTo = (unit, size) => unit.repeat(Math.ceil(size / unit.length)).slice(0, size);
  const typicalOfSize = (size) => text.ofSize(size, typicalNote);
  const KINDS = {
    "typical notes": typicalOfSize,
    "*": (size) => repeatTo("*", size),
    "**a": (size) => repeatTo("**a", size),
    "*a\\n": (size) => repeatTo("*a\n", size),
    "_": (size) => repeatTo("_", size),
    "__a": (size) => repeatTo("__a", size),
    "`": (size) => repeatTo("`", size),
    "~~a": (size) => repeatTo("~~a", size),
    "[": (size) => repeatTo("[", size),
    "[a": (size) => repeatTo("[a", size),
    "](": (size) => repeatTo("](", size),
    "[a](": (size) => repeatTo("[a](", size),
    "[a](http://": (size) => repeatTo("[a](http://", size),
    "[a](http://b ": (size) => repeatTo("[a](http://b ", size),
    "[ then text": (size) => "[" + repeatTo("a", size - 1),
    "```": (size) => repeatTo("```", size),
    "```x\\n": (size) => "``` x\n" + repeatTo("a", size - 6),
    "@due(": (size) => "- [ ] " + repeatTo("@due(2020-01-01", size - 6),
    "- [ ] lines": (size) => repeatTo("- [ ] a @due(2020-01-01)\n", size),
    "&<>\"'": (size) => repeatTo("&<>\"'", size),
    "mixed markers": (size) => repeatTo("*_`[~](**__~~", size),
  };
  // Best of several runs after one warm-up: the least disturbed by collections and by other
  // work on the machine. Short renders are repeated within a run so that one run lasts at least
  // 10 ms, well above the timer's resolution.
  function time(fn, runs) {
    let start = performance.now();
    fn();
    const repeat = Math.max(1, Math.ceil(10 / Math.max(performance.now() - start, 0.1)));
    let best = Infinity;
    for (let r = 0; r < runs; r++) {
      start = performance.now();
      for (let i = 0; i < repeat; i++) fn();
      best = Math.min(best, (performance.now() - start) / repeat);
    }
    return best;
  }
  const md = window.markdownit();
  const notes = Array.from({ length: 5000 }, (_, i) => typicalNote(i));
  const bigNote = typicalOfSize(1 << 20);
  window.bench = {
    kinds: Object.keys(KINDS),
    compare() {
      let sink = 0;
      const allNotes = (render) => () => {
        for (const note of notes) sink += render(note).length;
      };
      const result = {
        notesChars: notes.reduce((n, note) => n + note.length, 0),
        bigOurs: time(() => (sink += renderMarkdown(bigNote).length), 7),
        bigOther: time(() => (sink += md.render(bigNote).length), 7),
        notesOurs: time(allNotes(renderMarkdown), 7),
        notesOther: time(allNotes((note) => md.render(note)), 7),
      };
      result.sink = sink;
      return result;
    },
    growth(kind, size) {
      const text = KINDS[kind](size);
      return time(() => renderMarkdown(text), size > 2000000 ? 4 : 7);
    },
    // The engine's own growth for comparison: one global replace over the typical body.
    engineGrowth(size) {
      const text = typicalOfSize(size);
      return time(() => text.replace(/e/g, "E").length, size > 2000000 ? 4 : 7);
    },
  };
}

const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.route("**/*", (route) =>
    route.request().url() === PAGE_URL
      ? route.fulfill({ contentType: "text/html; charset=utf-8", body: markdownTestPage() })
      : route.abort(),
  );
  await page.goto(PAGE_URL);
  await page.addScriptTag({ path: MARKDOWN_IT });
  await page.evaluate(`window.noteText = ${noteText}`);
  await page.evaluate(installBench);
  const version = browser.version();

  const c = await page.evaluate(() => window.bench.compare());
  const ratio = (ours, other) => (ours / other).toFixed(2);
  console.log(`Markdown renderer benchmark, chromium ${version}, best of 7 runs`);
  console.log("renderMarkdown against markdown-it (ratio below 1: renderMarkdown is faster)");
  console.log(
    `  1 MB note       renderMarkdown ${c.bigOurs.toFixed(1)} ms, markdown-it ${c.bigOther.toFixed(1)} ms,` +
      ` ratio ${ratio(c.bigOurs, c.bigOther)}`,
  );
  console.log(
    `  5,000 notes     renderMarkdown ${c.notesOurs.toFixed(1)} ms, markdown-it ${c.notesOther.toFixed(1)} ms,` +
      ` ratio ${ratio(c.notesOurs, c.notesOther)} (${(c.notesChars / 1e6).toFixed(1)} M characters)`,
  );

  // Per-byte cost of a larger body against a smaller one: about 1 when the time grows linearly
  // (somewhat more from 1 MB on, where the strings outgrow the processor's caches), 4 from 1 MB
  // to 4 MB and 40 from 100 KB to 4 MB when it grows with the square of the size.
  const sizes = [100 * 1024, 1024 * 1024, 4 * 1024 * 1024];
  const perByte = (i, j, t) => t[j] / sizes[j] / (t[i] / sizes[i]);
  console.log("\nrenderMarkdown growth (ms), and per-byte cost ratios (about 1 when linear)");
  console.log(
    `  ${"body".padEnd(16)}${"100 KB".padStart(9)}${"1 MB".padStart(9)}${"4 MB".padStart(9)}` +
      `${"1MB/100KB".padStart(11)}${"4MB/1MB".padStart(9)}${"4MB/100KB".padStart(11)}`,
  );
  const row = (label, t) => {
    console.log(
      `  ${label.padEnd(16)}${t.map((ms) => ms.toFixed(1).padStart(9)).join("")}` +
        `${perByte(0, 1, t).toFixed(2).padStart(11)}${perByte(1, 2, t).toFixed(2).padStart(9)}` +
        `${perByte(0, 2, t).toFixed(2).padStart(11)}`,
    );
    return perByte(0, 2, t);
  };
  const kinds = await page.evaluate(() => window.bench.kinds);
  const nonLinear = [];
  for (const kind of kinds) {
    const t = [];
    for (const size of sizes) {
      t.push(await page.evaluate(([k, s]) => window.bench.growth(k, s), [kind, size]));
    }
    if (row(kind, t) > 8) nonLinear.push(kind);
  }
  const engine = [];
  for (const size of sizes) engine.push(await page.evaluate((s) => window.bench.engineGrowth(s), size));
  row("(one replace)", engine);
  console.log("  (one replace): String.prototype.replace over the typical body, for the engine's own growth");
  console.log(
    nonLinear.length
      ? `\nNOT LINEAR (4MB/100KB above 8): ${nonLinear.join(", ")}`
      : "\nall bodies grow linearly (4MB/100KB at most 8)",
  );
} finally {
  await browser.close();
}
