// The renderer's parts and their reuse while a body changes, and the due badges' texts and
// overdue marks, which a rendering now takes from one reading of the clock and a cache of
// formatted dates.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadMarkdown, seededRandom } from "./markdown-fixture.js";

// The section with a clock the test sets: `clock.now` is the local time `new Date()` gives.
function withClock(start) {
  const clock = { now: start };
  class ClockDate extends Date {
    constructor(...args) {
      if (args.length) super(...args);
      else super(clock.now);
    }
  }
  return { md: loadMarkdown({}, { Date: ClockDate }), clock };
}

const md = loadMarkdown();

// Pieces that end and start runs, cross them (fences over blank lines, CR LF) and shift the
// checklist numbering, with the inline markers that nest badly.
const PIECES = [
  "a", "слово", " ", "\n", "\n\n", "\r\n", "  \n", "*", "**", "_", "__", "~~", "`", "```", "```js\n",
  "[l](http://x)", "[", "](", "# ", "---", "- ", "1. ", "> ", "- [ ] ", "[x] ", "@due(2024-01-02)",
  "<b>", "&", "\u0000", "\u0001",
];

function randomBody(next, length) {
  let body = "";
  for (let i = 0; i < length; i++) body += PIECES[next(PIECES.length)];
  return body;
}

function randomEdit(next, body) {
  const at = next(body.length + 1);
  switch (next(3)) {
    case 0:
      return body.slice(0, at) + PIECES[next(PIECES.length)] + body.slice(at);
    case 1:
      return body.slice(0, at) + body.slice(at + 1 + next(6));
    default:
      return body.slice(0, at) + randomBody(next, 1 + next(4)) + body.slice(at + next(3));
  }
}

test("renderMarkdownParts: the parts joined with line feeds are renderMarkdown's HTML", () => {
  const cases = [
    [undefined, []],
    ["", []],
    [" \n\t\n", []],
    ["a", ["<p>a</p>"]],
    ["a\n\n\n# h\nb", ["<p>a</p>", "<h1>h</h1>", "<p>b</p>"]],
    ["```\nx\n\ny\n```\n\nz", ["<pre><code>x\n\ny</code></pre>", "<p>z</p>"]],
    // A heading, a rule or a fenced block alone on its line ends a run; written close, without
    // blank lines, a note still comes in short parts.
    ["a\n  ## h  \n- b\n---\n> c", ["<p>a</p>\n<h2>h</h2>", "<ul><li>b</li></ul>\n<hr>", "<blockquote>c</blockquote>"]],
    ["a\n| x | y |\n```js\nk\n```\n- [ ] t", ['<p>a<br>| x | y |</p>\n<pre><code class="language-js">k</code></pre>',
      '<ul class="task-list"><li class="task-item"><input type="checkbox" disabled data-task-index="0"> <span>t</span></li></ul>']],
    // Not closing lines: a heading without text or with seven "#", "--", a marker amid text.
    ["a\n##\n####### b\n--\nc ```\nk\n``` d\ne", ["<p>a<br>##<br>####### b<br>--<br>c <pre><code>k</code></pre> d<br>e</p>"]],
  ];
  for (const [body, parts] of cases) {
    assert.deepEqual([...md.renderMarkdownParts(body)], parts, JSON.stringify(body));
    assert.equal(md.renderMarkdownParts(body).join("\n"), md.renderMarkdown(body));
  }
  const next = seededRandom(11);
  for (let i = 0; i < 2000; i++) {
    const body = randomBody(next, 1 + next(30));
    assert.equal(md.renderMarkdownParts(body).join("\n"), md.renderMarkdown(body), JSON.stringify(body));
  }
});

test("renderMarkdownParts with reuse follows a changing body exactly", () => {
  const next = seededRandom(29);
  for (let session = 0; session < 300; session++) {
    const reuse = {};
    let body = randomBody(next, next(20));
    for (let step = 0; step < 25; step++) {
      body = randomEdit(next, body);
      const parts = md.renderMarkdownParts(body, reuse);
      assert.equal(parts.join("\n"), md.renderMarkdown(body), JSON.stringify(body));
    }
  }
});

test("a walk with reuse follows typing in a long body exactly, run by run and line by line", () => {
  // The runs in front of a change and behind it are taken from the last walk unread: long bodies
  // of many runs, changed mostly near the end and anywhere, blank lines and fences included.
  const paragraphs = ["\n\nабзац", "\n\n- [ ] дело", "\n\n```\nкод\n```", "\n \n", "\n\n## раздел"];
  const next = seededRandom(41);
  for (let session = 0; session < 60; session++) {
    const reuse = {};
    let body = "";
    for (let i = 0; i < 150; i++) body += next(3) ? paragraphs[next(paragraphs.length)] : PIECES[next(PIECES.length)];
    for (let step = 0; step < 40; step++) {
      const at = next(4) ? body.length - next(12) : next(body.length + 1);
      const piece = next(3) ? PIECES[next(PIECES.length)] : paragraphs[next(paragraphs.length)];
      body = next(4) ? body.slice(0, at) + piece + body.slice(at) : body.slice(0, at) + body.slice(at + 1 + next(4));
      // Each run's HTML with the number of its first line, as a walk without reuse gives them.
      const walk = (given) => {
        const runs = [];
        md.forEachRun(body, given, (run, from, cut) => {
          runs.push([from, run.html.replace(/\u0000CODE(\d+)\u0000/g, (marker, n) => cut.blocks[n].html)]);
        });
        return runs;
      };
      const runs = walk(reuse);
      assert.deepEqual(runs, walk(null), JSON.stringify(body));
      assert.equal(runs.map(([, html]) => html).join("\n"), md.renderMarkdown(body));
    }
  }
});

test("a long note written close: an edit in a table, a fence or a heading renders as a whole rendering does, and reads only the runs around it", () => {
  // Short sections without blank lines: a heading, a line, a small table, a fenced block, at
  // times a checklist or a rule.
  const section = (i) => [`### Раздел ${i}`, `текст ${i} с *выделением*`, "| поле | число |", "|---|---|", `| a${i} | ${i} |`,
    "```js", `let a = ${i};`, "return a;", "```", ...(i % 3 ? [] : [`- [ ] дело ${i}`]), ...(i % 5 ? [] : ["---"])].join("\n");
  const note = Array.from({ length: 120 }, (_, i) => section(i)).join("\n");
  // Each run's HTML with the number of its first line, as a walk without reuse gives them.
  const walk = (body) => {
    const runs = [];
    md.forEachRun(body, null, (run, from, cut) => {
      runs.push([from, run.html.replace(/\u0000CODE(\d+)\u0000/g, (marker, n) => cut.blocks[n].html)]);
    });
    return runs;
  };
  // What moves the HTML of every run behind an edit: the checklist numbering and the fences' pairing.
  const numbering = (body) => [md.renderMarkdown(body).split("data-task-index").length,
    md.forEachRun(body, null, () => {}).blocks.map((block) => block.lineFeeds).join()];
  assert.ok(md.renderMarkdownParts(note).length > 240, "two parts or more per section");
  const next = seededRandom(53);
  const pieces = ["x", " ", "|", "-", "#", "\n", "`", "```", "\n\n", "- [ ] ", "## "];
  for (let session = 0; session < 20; session++) {
    const reuse = {};
    let body = note;
    let known = new Set();
    md.forEachRun(body, reuse, (run) => known.add(run));
    for (let step = 0; step < 30; step++) {
      // Mostly in a table row, a fenced line or a heading, the rest anywhere.
      const anchors = ["| a", "let a", "### ", "```", "- [ ]", "---"];
      const anchor = body.indexOf(anchors[next(anchors.length)], next(body.length));
      const at = next(4) && anchor >= 0 ? anchor + next(4) : next(body.length + 1);
      const piece = pieces[next(pieces.length)];
      const before = numbering(body);
      body = next(4) ? body.slice(0, at) + piece + body.slice(at) : body.slice(0, at) + body.slice(at + 1 + next(3));
      const runs = [];
      const fresh = [];
      const seen = new Set();
      md.forEachRun(body, reuse, (run, from, cut) => {
        runs.push([from, run.html.replace(/\u0000CODE(\d+)\u0000/g, (marker, n) => cut.blocks[n].html)]);
        seen.add(run);
        if (!known.has(run)) fresh.push(run.html);
      });
      known = seen;
      assert.deepEqual(runs, walk(body), JSON.stringify(body.slice(Math.max(0, at - 80), at + 80)));
      assert.equal(runs.map(([, html]) => html).join("\n"), md.renderMarkdown(body));
      // Unless the edit numbered the checklist items or paired the fences anew, the runs around it
      // are all that is rendered again.
      if (JSON.stringify(numbering(body)) === JSON.stringify(before)) {
        assert.ok(fresh.length <= 2, `step ${step}: ${fresh.length} runs rendered anew after ${JSON.stringify(piece)}: ${JSON.stringify(fresh).slice(0, 2000)}`);
      }
    }
  }
});

test("reused runs keep their checklist numbers right when items come and go above them", () => {
  const reuse = {};
  const below = "- [ ] b\n\n- [x] c";
  const steps = ["- [ ] a\n\n" + below, below, "[ ] x\n[ ] y\n\n" + below, "- [ ] b\n\n" + below];
  for (const body of steps) {
    assert.equal(md.renderMarkdownParts(body, reuse).join("\n"), md.renderMarkdown(body), JSON.stringify(body));
  }
  // The same run twice in one body: each keeps its own number.
  const twice = "- [ ] same\n\n- [ ] same";
  md.renderMarkdownParts(twice, reuse);
  assert.deepEqual([...md.renderMarkdownParts(twice, reuse)], [...md.renderMarkdownParts(twice)]);
  assert.match(md.renderMarkdownParts(twice, reuse)[1], /data-task-index="1"/);
});

test("reused runs take the new day's overdue marks", () => {
  const { md: clocked, clock } = withClock(new Date(2030, 0, 2, 23, 59).getTime());
  const reuse = {};
  const body = "- [ ] due @due(2030-01-02)\n\ntext";
  assert.doesNotMatch(clocked.renderMarkdownParts(body, reuse)[0], /overdue/);
  clock.now = new Date(2030, 0, 3, 0, 1).getTime();
  assert.match(clocked.renderMarkdownParts(body, reuse)[0], /due-badge overdue/);
  assert.equal(clocked.renderMarkdownParts(body, reuse).join("\n"), clocked.renderMarkdown(body));
});

function localIso(date) {
  const pad = (n) => String(n).padStart(2, "0");
  return `${String(date.getFullYear()).padStart(4, "0")}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

test("fmtDueDate gives the ru-RU day, short month and year of every date, first and again", () => {
  const format = new Intl.DateTimeFormat("ru-RU", { day: "2-digit", month: "short", year: "numeric" });
  const expected = (year, month, day) => {
    const date = new Date(2000, 0, 1);
    date.setFullYear(year, month - 1, day);
    return format.format(date);
  };
  // Two years of days, more than the cache holds, each formatted twice.
  for (let pass = 0; pass < 2; pass++) {
    for (let day = new Date(2023, 11, 1); day < new Date(2025, 11, 31); day.setDate(day.getDate() + 1)) {
      const text = localIso(day);
      assert.equal(md.fmtDueDate(text), expected(day.getFullYear(), day.getMonth() + 1, day.getDate()), text);
    }
  }
  const rolled = [
    ["2024-02-29", 2024, 2, 29],
    ["2023-02-29", 2023, 2, 29],
    ["2024-13-01", 2024, 13, 1],
    ["2024-00-00", 2024, 0, 0],
    ["0045-01-01", 45, 1, 1],
    ["9999-12-31", 9999, 12, 31],
  ];
  for (const [text, year, month, day] of rolled) {
    assert.equal(md.fmtDueDate(text), expected(year, month, day), text);
    assert.equal(md.fmtDueDate(text), expected(year, month, day), `${text} again`);
  }
  for (const text of ["", "soon", "2024-1-01", " 2024-01-01"]) assert.equal(md.fmtDueDate(text), text);
});

test("the badges of one body: every date shown, overdue before today only", () => {
  const { md: clocked } = withClock(new Date(2030, 5, 15, 12).getTime());
  const dates = ["2030-06-14", "2030-06-15", "2030-06-16", "2029-12-31", "2031-01-01", "2030-06-14"];
  const body = dates.map((date, i) => `- [ ] item ${i} @due(${date})`).join("\n");
  const badges = [...clocked.renderMarkdown(body).matchAll(/<span class="(due-badge[^"]*)">\u{1F4C5} ([^<]*)</gu)];
  assert.deepEqual(
    badges.map((match) => [match[1], match[2]]),
    dates.map((date) => [date < "2030-06-15" ? "due-badge overdue" : "due-badge", clocked.fmtDueDate(date)]),
  );
  assert.equal(clocked.isDueOverdue("2030-06-14"), true);
  assert.equal(clocked.isDueOverdue("2030-06-15"), false);
  assert.equal(clocked.isDueOverdue("2030-06-15", "2030-06-16"), true);
});
