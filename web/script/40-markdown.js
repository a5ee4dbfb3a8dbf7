// ---- Markdown renderer and checklists -----------------------------------------------------------
// A small line-based dialect. All note text is escaped before any rule adds markup, so the
// only elements in the output are the renderer's own. While rendering, fenced blocks stand in
// the text as U+0000 "CODE" n U+0000, inline code spans as U+0001 "IC" n U+0001 and the opening
// tags of links as U+0002 "A" n U+0002; note text never holds these characters (they are turned
// into U+FFFD first), so a note cannot forge a marker.

// fmtDueDate's texts by the date text given: formatting is the dear part of a badge, and a body
// repeats few dates; emptied when it reaches its limit.
const dueDateTexts = new Map();
const DUE_DATE_TEXTS_LIMIT = 1000;

// One pass instead of five chained replaces: a body of many special characters would otherwise
// be copied five times.
function escapeHtml(s) {
  const text = String(s);
  let out = "";
  let copied = 0;
  for (let i = 0; i < text.length; i++) {
    let entity;
    switch (text.charCodeAt(i)) {
      case 38: entity = "&amp;"; break;
      case 60: entity = "&lt;"; break;
      case 62: entity = "&gt;"; break;
      case 34: entity = "&quot;"; break;
      case 39: entity = "&#39;"; break;
      default: continue;
    }
    out += text.slice(copied, i) + entity;
    copied = i + 1;
  }
  return copied === 0 ? text : out + text.slice(copied);
}

function isoToday() {
  const now = new Date();
  const month = String(now.getMonth() + 1).padStart(2, "0");
  const day = String(now.getDate()).padStart(2, "0");
  return now.getFullYear() + "-" + month + "-" + day;
}

function fmtDueDate(iso) {
  const text = textOf(iso);
  return keptText(dueDateTexts, DUE_DATE_TEXTS_LIMIT, text, () => formatDueDate(text));
}

function formatDueDate(text) {
  const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!parts) return text;
  try {
    // setFullYear keeps years below 100 as written (the Date constructor would add 1900) and
    // rolls out-of-range months and days over.
    const date = new Date(2000, 0, 1);
    date.setFullYear(Number(parts[1]), Number(parts[2]) - 1, Number(parts[3]));
    return dueDateFormat().format(date);
  } catch (err) {
    return text;
  }
}

// Building the formatter costs far more than formatting, and a body may hold many badges.
function dueDateFormat() {
  if (!dueDateFormat.cached) {
    const options = { day: "2-digit", month: "short", year: "numeric" };
    dueDateFormat.cached = new Intl.DateTimeFormat("ru-RU", options);
  }
  return dueDateFormat.cached;
}

// `today` (isoToday's text) may be given by a caller that tests many dates at once.
function isDueOverdue(iso, today) {
  return Boolean(iso) && String(iso) < (today === undefined ? isoToday() : today);
}

function dueBadgeHtml(iso, today) {
  const cls = isDueOverdue(iso, today) ? "due-badge overdue" : "due-badge";
  return '<span class="' + cls + '">\u{1F4C5} ' + escapeHtml(fmtDueDate(iso)) + "</span>";
}

// A rendering gives the `today` of its start to every item, so that one body asks the clock once.
function taskTextHtml(raw, today) {
  const text = textOf(raw);
  const due = text.indexOf("@") < 0 ? null : /@due\((\d{4}-\d{2}-\d{2})\)/i.exec(text);
  const rest = (due ? text.replace(/@due\(\d{4}-\d{2}-\d{2}\)/gi, "") : text).trim() || "(пустой пункт)";
  const html = renderInline(rest);
  return due ? html + " " + dueBadgeHtml(due[1], today) : html;
}

// Replaces every link "[label](address)" by a link marker, the label and "</a>"; the opening
// tags go into openingTags. Keeping the tags out of the text shields the address and the
// "_blank" of target from the emphasis rules. An address holding a marker is not taken: a
// fenced block's HTML inside the href would end the attribute. The scan is linear: every "["
// before the same "]" shares that label end, and address ends found once are reused.
function markLinks(text, openingTags) {
  if (text.indexOf("](") < 0) return text;
  const addressStop = /[\s)\u0000\u0001\u0002]/g;
  let out = "";
  let copied = 0;
  let searchFrom = 0;
  let stopSearchedFrom = -1;
  let stopAt = -1;
  for (;;) {
    const open = text.indexOf("[", searchFrom);
    if (open < 0) break;
    const close = text.indexOf("]", open + 1);
    if (close < 0) break;
    searchFrom = close + 1;
    if (close === open + 1 || text.charCodeAt(close + 1) !== 40 /* ( */) continue;
    const addressStart = close + 2;
    let schemeLength = 0;
    if (text.startsWith("http://", addressStart)) schemeLength = 7;
    else if (text.startsWith("https://", addressStart)) schemeLength = 8;
    else if (text.startsWith("mailto:", addressStart)) schemeLength = 7;
    else continue;
    if (addressStart < stopSearchedFrom || addressStart > stopAt) {
      addressStop.lastIndex = addressStart;
      const found = addressStop.exec(text);
      stopSearchedFrom = addressStart;
      stopAt = found ? found.index : text.length;
    }
    const end = stopAt;
    if (end <= addressStart + schemeLength || text.charCodeAt(end) !== 41 /* ) */) continue;
    openingTags.push(
      '<a href="' + text.slice(addressStart, end) + '" target="_blank" rel="noopener noreferrer">',
    );
    const marker = "\u0002A" + (openingTags.length - 1) + "\u0002";
    out += text.slice(copied, open) + marker + text.slice(open + 1, close) + "</a>";
    copied = end + 1;
    searchFrom = end + 1;
  }
  return out + text.slice(copied);
}

// Each rule runs only when its marker character is in the text: most lines of a note hold none,
// and every rule is a pass over the whole text.
function renderInline(text) {
  let html = textOf(text);
  if (!/[`*_~[\u0001\u0002]/.test(html)) return html;
  if (/[\u0001\u0002]/.test(html)) html = html.replace(/[\u0001\u0002]/g, "\uFFFD");
  const codeSpans = [];
  const openingTags = [];
  if (html.indexOf("`") >= 0) {
    html = html.replace(/`([^`]+)`/g, (span, code) => {
      codeSpans.push("<code>" + code + "</code>");
      return "\u0001IC" + (codeSpans.length - 1) + "\u0001";
    });
  }
  html = markLinks(html, openingTags);
  if (html.indexOf("*") >= 0) html = html.replace(/\*\*([^*]+)\*\*/g, "<strong>$1</strong>");
  if (html.indexOf("_") >= 0) html = html.replace(/__([^_]+)__/g, "<strong>$1</strong>");
  if (html.indexOf("*") >= 0) html = html.replace(/\*([^*]+)\*/g, "<em>$1</em>");
  if (html.indexOf("_") >= 0) html = html.replace(/_([^_]+)_/g, "<em>$1</em>");
  if (html.indexOf("~") >= 0) html = html.replace(/~~([^~]+)~~/g, "<del>$1</del>");
  if (openingTags.length) html = html.replace(/\u0002A(\d+)\u0002/g, (m, n) => openingTags[n]);
  if (codeSpans.length) html = html.replace(/\u0001IC(\d+)\u0001/g, (m, n) => codeSpans[n]);
  return html;
}

// Cuts the fenced code blocks out of text (CR LF already replaced). Each block keeps its HTML
// and the number of line feeds it swallowed, so that lines after it can be traced back to the
// body's own line numbers. `known`, when given, is the map of the last cut's blocks by their text
// (the info and content between the backticks): a block of the same text is taken from there, the
// same object, and the cut's own map (`known` of the result) holds its blocks.
function cutFencedBlocks(text, known) {
  const blocks = [];
  const kept = known ? new Map() : null;
  let out = "";
  let copied = 0;
  for (;;) {
    const open = text.indexOf("```", copied);
    if (open < 0) break;
    const infoEnd = text.indexOf("\n", open + 3);
    if (infoEnd < 0) break;
    const close = text.indexOf("```", infoEnd + 1);
    // Without a closer here no later opener finds one either.
    if (close < 0) break;
    const key = known ? text.slice(open + 3, close) : null;
    let block = known ? known.get(key) : undefined;
    if (!block) block = fencedBlock(text, open, infoEnd, close);
    if (kept) kept.set(key, block);
    blocks.push(block);
    out += text.slice(copied, open) + "\u0000CODE" + (blocks.length - 1) + "\u0000";
    copied = close + 3;
  }
  return { text: out + text.slice(copied), blocks, known: kept };
}

function fencedBlock(text, open, infoEnd, close) {
  const info = text.slice(open + 3, infoEnd).trim();
  let content = text.slice(infoEnd + 1, close);
  if (content.endsWith("\n")) content = content.slice(0, -1);
  let lineFeeds = 1;
  for (let at = text.indexOf("\n", infoEnd + 1); at >= 0 && at < close; ) {
    lineFeeds += 1;
    at = text.indexOf("\n", at + 1);
  }
  const cls = info ? ' class="language-' + escapeHtml(info) + '"' : "";
  return { html: "<pre><code" + cls + ">" + escapeHtml(content) + "</code></pre>", lineFeeds };
}

function checklistItemHtml(item, today) {
  const cls = item.checked ? "task-item done" : "task-item";
  const checked = item.checked ? " checked" : "";
  return (
    '<li class="' + cls + '"><input type="checkbox" disabled' + checked +
    ' data-task-index="' + item.index + '"> <span>' + taskTextHtml(item.text, today) + "</span></li>"
  );
}

function markdownListHtml(list, today) {
  if (list.kind === "task") {
    const items = list.items.map((item) => checklistItemHtml(item, today)).join("");
    return '<ul class="task-list">' + items + "</ul>";
  }
  const tag = list.kind === "numbered" ? "ol" : "ul";
  const items = list.items.map((item) => "<li>" + renderInline(item) + "</li>").join("");
  return "<" + tag + ">" + items + "</" + tag + ">";
}

// A blank line closes everything open, and so does a line that is a fenced block's marker alone, a
// heading or a rule, which also leaves nothing open behind it. So a body renders as runs of lines,
// each on its own: a run ends before a blank line or with such a closing line, and its HTML
// depends only on its lines, on the number of checklist items before it and on today's date. The
// blocks of a run are joined with line feeds, and so are the runs. A note written close, with no
// blank line between its headings, paragraphs and code blocks, still renders as short runs.
const BLOCK_MARKER_LINE = /^\u0000CODE\d+\u0000$/;
const HEADING_LINE = /^(#{1,6})\s+([\s\S]+)$/;
const RULE_LINE = /^-{3,}$/;

// What the line from `start` to `end` of `text` is to the runs; a first character from "!" to "~"
// other than "#" and "-" (most lines) decides it without copying the line.
const LINE_IN_RUN = 0;
const LINE_BLANK = 1;
const LINE_CLOSING = 2;

function runLineKind(text, start, end) {
  const first = start < end ? text.charCodeAt(start) : 32;
  if (first > 32 && first < 127 && first !== 35 /* # */ && first !== 45 /* - */) return LINE_IN_RUN;
  // A list item, the most frequent line beginning with "-", is not a rule.
  if (first === 45 && text.charCodeAt(start + 1) !== 45) return LINE_IN_RUN;
  const trimmed = text.slice(start, end).trim();
  if (trimmed === "") return LINE_BLANK;
  const head = trimmed.charAt(0);
  const closing =
    (head === "\u0000" && BLOCK_MARKER_LINE.test(trimmed)) ||
    (head === "#" && HEADING_LINE.test(trimmed)) ||
    (head === "-" && RULE_LINE.test(trimmed));
  return closing ? LINE_CLOSING : LINE_IN_RUN;
}

// Renders one run: `lines` are its escaped lines (fenced blocks still markers), none blank, and
// none but the last a closing line.
// Gives its HTML, its number of checklist items, numbered from taskStart on, and for each item
// the index of its line in the run.
function renderRun(lines, taskStart, today) {
  const out = [];
  const taskRows = [];
  let paragraph = null;
  let list = null;
  let quote = null;

  function closeParagraph() {
    if (paragraph) out.push("<p>" + renderInline(paragraph.join("<br>")) + "</p>");
    paragraph = null;
  }
  function closeList() {
    if (list) out.push(markdownListHtml(list, today));
    list = null;
  }
  function closeQuote() {
    if (quote) out.push("<blockquote>" + renderInline(quote.join("<br>")) + "</blockquote>");
    quote = null;
  }
  function closeAll() {
    closeParagraph();
    closeList();
    closeQuote();
  }
  function addListItem(kind, item) {
    closeParagraph();
    closeQuote();
    if (list && list.kind !== kind) closeList();
    if (!list) list = { kind, items: [] };
    list.items.push(item);
  }

  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const trimmed = line.trim();
    const first = trimmed.charAt(0);
    const isBullet = first === "-" || first === "*" || first === "+";
    let match = null;
    if (first === "\u0000" && BLOCK_MARKER_LINE.test(trimmed)) {
      closeAll();
      out.push(trimmed);
    } else if (first === "#" && (match = HEADING_LINE.exec(trimmed))) {
      closeAll();
      const level = match[1].length;
      out.push("<h" + level + ">" + renderInline(match[2]) + "</h" + level + ">");
    } else if (first === "-" && RULE_LINE.test(trimmed)) {
      closeAll();
      out.push("<hr>");
    } else if (first === "&" && (match = /^&gt;\s?([\s\S]*)$/.exec(trimmed))) {
      closeParagraph();
      closeList();
      if (!quote) quote = [];
      quote.push(match[1]);
    } else if (
      (first === "[" || isBullet) &&
      (match = /^(?:[-*+]\s+)?\[([ xX]*)\]\s*([\s\S]*)$/.exec(trimmed))
    ) {
      const checked = /[xX]/.test(match[1]);
      addListItem("task", { checked, text: match[2], index: taskStart + taskRows.length });
      taskRows.push(i);
    } else if (isBullet && (match = /^[-*+]\s+([\s\S]*)$/.exec(trimmed))) {
      addListItem("bullet", match[1]);
    } else if (first >= "0" && first <= "9" && (match = /^\d+\.\s+([\s\S]*)$/.exec(trimmed))) {
      addListItem("numbered", match[1]);
    } else {
      closeList();
      closeQuote();
      if (!paragraph) paragraph = [];
      paragraph.push(line);
    }
  }
  closeAll();
  const html = out.join("\n");
  return { html, hasFencedBlocks: html.indexOf("\u0000") >= 0, tasks: taskRows.length, taskRows };
}

// Walks a body's runs: calls visit(run, from, cut) for each, with `from` the number of the
// run's first line in `cut`, the body with its fenced blocks cut out. `reuse` is an object the
// caller keeps between renderings of one changing body: a run whose lines it holds from the same
// day is taken from there (a run with checklist items only after as many items as then), and
// afterwards it holds the runs of this rendering only. Escaping leaves line feeds, white space,
// "#", "-" and the markers alone, so runs are found and compared in the unescaped text, and only
// the runs rendered anew are escaped.
//
// `reuse` also holds the text last walked and its runs in order. A walk reads the same as the last
// one in front of the first change of the text, and behind the last change once it is between
// runs: so the runs in front, up to the last one whose ending line (the blank line after it, or
// its closing line) ends in front of the change, are taken unread, the walk reads on from the line
// after that, and from an ending line behind the change on it takes the last walk's runs that
// follow (when as many checklist items precede them). Typing in a long body reads the runs around
// the caret only.
function forEachRun(md, reuse, visit) {
  let text = textOf(md);
  if (text === "") return null;
  if (/[\r\u0000-\u0002]/.test(text)) {
    text = text.replace(/\r\n/g, "\n").replace(/[\u0000-\u0002]/g, "\uFFFD");
  }
  const cut = cutFencedBlocks(text, reuse ? reuse.blocks || new Map() : null);
  const source = cut.text;
  const today = isoToday();
  const last = reuse && reuse.today === today && reuse.walked ? reuse : null;
  // The last rendering's runs stay in its map, less those this rendering no longer has.
  const used = last ? last.runs : reuse ? new Map() : null;
  // Per run in order: its key in the map, the run, where it starts and its first line, where the
  // line after its ending line starts and its number (-1 for a run the body ends in), and the
  // checklist items in front of it.
  let walked = reuse ? [] : null;
  let taskCount = 0;
  let runStart = -1; // offset of the open run's first line; -1 between runs
  let runLine = 0;
  let at = 0;
  let line = 0;
  let head = 0; // runs of the last walk taken from the front
  let tail = null; // where the text is the last walk's from the end: its start, and the shift
  if (last) {
    const same = sharedPrefixLength(last.source, source);
    head = unchangedRuns(last.walked, same);
    walked = last.walked.slice(0, head);
    for (const entry of walked) {
      visit(entry.run, entry.line, cut);
      taskCount += entry.run.tasks;
    }
    if (head) {
      at = walked[head - 1].nextAt;
      line = walked[head - 1].nextLine;
    }
    const shift = source.length - last.source.length;
    tail = { start: source.length - sharedSuffixLength(last.source, source, same), shift };
  }
  // A run without checklist items is kept under its text, one with items under the number of
  // items before it and its text (U+0001 cannot be in the text).
  const closeRun = (end, nextAt, nextLine) => {
    const runText = source.slice(runStart, end);
    let run = reuse ? used.get(runText) || used.get(taskCount + "\u0001" + runText) : null;
    if (!run) run = renderRun(escapeHtml(runText).split("\n"), taskCount, today);
    if (used) {
      const key = run.tasks ? taskCount + "\u0001" + runText : runText;
      used.set(key, run);
      walked.push({ key, run, start: runStart, line: runLine, nextAt, nextLine, tasksBefore: taskCount });
    }
    visit(run, runLine, cut);
    taskCount += run.tasks;
    runStart = -1;
  };
  let rest = -1; // the first of the last walk's runs taken from the end, or -1
  for (; at <= source.length; line++) {
    let end = source.indexOf("\n", at);
    if (end < 0) end = source.length;
    const kind = runLineKind(source, at, end);
    if (kind === LINE_BLANK) {
      if (runStart >= 0) closeRun(at - 1, end + 1, line + 1);
    } else {
      if (runStart < 0) {
        runStart = at;
        runLine = line;
      }
      if (kind === LINE_CLOSING) closeRun(end, end + 1, line + 1);
    }
    // An ending line whose line feed in front lies behind the last change: the walk is between
    // runs from the next line on, as the last one was there.
    if (kind !== LINE_IN_RUN && tail && at > tail.start) {
      rest = runsAfter(last.walked, end + 1 - tail.shift, taskCount);
      if (rest >= 0) {
        at = end + 1;
        line++;
        break;
      }
      tail = null;
    }
    at = end + 1;
  }
  if (rest >= 0) {
    // The lines from here to the first run taken are blank: count them in the last walk's text.
    const first = last.walked[rest];
    let lineShift = line - first.line;
    for (let i = at - tail.shift; i < first.start; i = last.source.indexOf("\n", i) + 1) lineShift++;
    // The last walk's entries are this one's, moved.
    for (let i = rest; i < last.walked.length; i++) {
      const entry = last.walked[i];
      entry.start += tail.shift;
      entry.line += lineShift;
      if (entry.nextAt >= 0) {
        entry.nextAt += tail.shift;
        entry.nextLine += lineShift;
      }
      walked.push(entry);
      visit(entry.run, entry.line, cut);
    }
  } else if (runStart >= 0) closeRun(source.length, -1, -1);
  if (last) {
    // The runs of the last walk between those taken that this one did not read again (a run
    // taken with the same text may lose its entry too; it is then rendered anew when needed).
    const end = rest >= 0 ? rest : last.walked.length;
    const anew = new Set(walked.slice(head, walked.length - (last.walked.length - end)).map((entry) => entry.key));
    for (let i = head; i < end; i++) if (!anew.has(last.walked[i].key)) used.delete(last.walked[i].key);
  }
  if (reuse) {
    reuse.today = today;
    reuse.blocks = cut.known;
    reuse.runs = used;
    reuse.source = source;
    reuse.walked = walked;
  }
  return cut;
}

// How many of the runs `walked` holds the text begins with, each with its ending line, when its
// first `same` characters are those the runs were walked in.
function unchangedRuns(walked, same) {
  let low = 0;
  let high = walked.length;
  // The first run whose ending line reaches the change, or that has none.
  while (low < high) {
    const mid = (low + high) >> 1;
    const nextAt = walked[mid].nextAt;
    if (nextAt >= 0 && nextAt <= same) low = mid + 1;
    else high = mid;
  }
  return low;
}

// The first of the runs `walked` holds that starts at `from` or behind it, a line's start in the
// text they were walked in, when as many checklist items as `taskCount` precede it; else -1.
function runsAfter(walked, from, taskCount) {
  let low = 0;
  let high = walked.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (walked[mid].start < from) low = mid + 1;
    else high = mid;
  }
  if (low === walked.length || walked[low].tasksBefore !== taskCount) return -1;
  return low;
}

// The length of the text that a and b begin with alike; blocks are compared first, which the
// engine does faster than characters one by one.
function sharedPrefixLength(a, b) {
  const length = Math.min(a.length, b.length);
  let same = 0;
  for (let block = 4096; block >= 1; block >>= 4) {
    while (same + block <= length && a.slice(same, same + block) === b.slice(same, same + block)) same += block;
  }
  return same;
}

// The length of the text that a and b end with alike, at most as much as is left of both behind
// their first `head` characters.
function sharedSuffixLength(a, b, head) {
  const length = Math.min(a.length, b.length) - head;
  let same = 0;
  for (let block = 4096; block >= 1; block >>= 4) {
    while (same + block <= length && a.slice(a.length - same - block, a.length - same) === b.slice(b.length - same - block, b.length - same)) {
      same += block;
    }
  }
  return same;
}

// The run's HTML with its fenced blocks in place of their markers. With `keep`, the run keeps
// the result and the blocks it was made of, and gives the same text again (the same string, which
// a caller compares at once) while its markers stand for the same blocks.
function withFencedBlocks(run, cut, keep) {
  if (!run.hasFencedBlocks) return run.html;
  const filled = run.filled;
  if (filled && filled.numbers.every((n, i) => cut.blocks[n] === filled.blocks[i])) return filled.html;
  const numbers = [];
  const html = run.html.replace(/\u0000CODE(\d+)\u0000/g, (marker, n) => {
    numbers.push(n);
    return cut.blocks[n].html;
  });
  if (keep) run.filled = { numbers, blocks: numbers.map((n) => cut.blocks[n]), html };
  return html;
}

// The HTML of a body as the list of its runs' HTML: renderMarkdown's text is this list joined
// with line feeds. `reuse` (see forEachRun) lets a body changed in one place render that place
// only.
function renderMarkdownParts(md, reuse) {
  const parts = [];
  forEachRun(md, reuse, (run, from, cut) => parts.push(withFencedBlocks(run, cut, Boolean(reuse))));
  return parts;
}

function renderMarkdown(md) {
  return renderMarkdownParts(md).join("\n");
}

// For every checklist item in drawing order, the 0-based number of the body line its box was
// drawn from.
function renderedTaskLines(md) {
  const runs = [];
  const cut = forEachRun(md, null, (run, from) => runs.push({ run, from }));
  const taskLines = [];
  if (!cut) return taskLines;
  const lines = cut.text.split("\n");
  // The body's number of the line `line` of the cut text: a fenced block stands for its lines.
  let line = 0;
  let bodyLine = 0;
  for (const { run, from } of runs) {
    for (const row of run.taskRows) {
      for (; line < from + row; line++) bodyLine += 1 + fencedLineFeeds(lines[line], cut);
      taskLines.push(bodyLine);
    }
  }
  return taskLines;
}

function fencedLineFeeds(line, cut) {
  if (!cut.blocks.length || line.indexOf("\u0000") < 0) return 0;
  let count = 0;
  for (const marker of line.matchAll(/\u0000CODE(\d+)\u0000/g)) count += cut.blocks[marker[1]].lineFeeds;
  return count;
}

function taskLineIndexes(md) {
  const indexes = [];
  let inFence = false;
  const lines = textOf(md).split("\n");
  for (let i = 0; i < lines.length; i++) {
    if (/^\s*```/.test(lines[i])) inFence = !inFence;
    else if (!inFence && /^\s*(?:[-*+]\s+)?\[[ xX]*\]/.test(lines[i])) indexes.push(i);
  }
  return indexes;
}

// Saves a tick of the note as drawn and reads the note again. A tick that is not saved is drawn
// back at once, from the note the page holds: the reading may fail too (the network is down), and
// a poll redraws only a note that changed on the server.
async function toggleTask(note, index, checked) {
  const body = note ? textOf(note.body) : "";
  const id = note ? note.id : undefined;
  const lineNumber = taskLineIndexes(body)[index];
  // The line scan and the renderer disagree only around fences that do not stand on lines of
  // their own; a box is ticked only when both name the same line, so no other line can change.
  if (lineNumber === undefined || renderedTaskLines(body)[index] !== lineNumber) {
    toast("Пункт чек-листа не найден");
    redrawNote(id);
    return;
  }
  const lines = body.split("\n");
  lines[lineNumber] = lines[lineNumber].replace(/\[[ xX]*\]/, checked ? "[x]" : "[ ]");
  try {
    await notesCall({
      action: "save",
      id,
      body: lines.join("\n"),
      expected_revision: note.revision,
      source: "page",
    });
  } catch (err) {
    toast("Не удалось обновить чек-лист: " + failureText(err));
    redrawNote(id);
    // The stored note may be newer than the one drawn (the tick was refused as outdated).
    await reloadNote(id, true);
    return;
  }
  await reloadNote(id);
}
