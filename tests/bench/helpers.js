// What the benchmarks share: the command line's options, a free local port, the statistics they
// print and the synthetic notes of every benchmark.
//
//   const RUNS = option('--runs', 7);          // a number when the fallback is one
//   const COMPARE = option('--compare', null); // else the text given
//   if (flag('--no-bus')) ...
import { availableParallelism, loadavg } from 'node:os';

export { freePort } from '../e2e/shell-harness.js';

// The value given after `name` on the command line, or `fallback`; a number when `fallback` is
// one.
export function option(name, fallback) {
  const index = process.argv.indexOf(name);
  if (index < 0) return fallback;
  const value = process.argv[index + 1];
  if (typeof fallback !== 'number') return value;
  const number = Number(value);
  if (value === undefined || Number.isNaN(number)) throw new Error(`${name} takes a number, not ${value}`);
  return number;
}

export const flag = (name) => process.argv.includes(name);

// The value at the share `q` of the sorted values.
export const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];

// The median of the values that are numbers (the mean of the two middle ones for an even count),
// or NaN when none is.
export function median(values) {
  const sorted = values.filter((v) => typeof v === 'number' && !Number.isNaN(v)).sort((a, b) => a - b);
  if (!sorted.length) return NaN;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// The machine's load averages over 1, 5 and 15 minutes and its processor count, for the report:
// other work on the machine moves every figure.
export function machineLoad() {
  return `load ${loadavg().map((load) => load.toFixed(1)).join(', ')} on ${availableParallelism()} processors`;
}

// The benchmarks' synthetic notes, all from one seeded source: `noteText(seed)` gives
//   next(n)            a pseudo-random whole number from 0 to n - 1
//   summaries(count)   summaries as the list action sends them (list and gutter benchmarks)
//   notes(count)       whole notes of a long-used account: short bodies in plain words with
//                      checklists, quotes and code; tags and nested folders
//   typicalBody(title) a typical note: its title as heading, paragraphs, and at random a list, a
//                      checklist with due dates, a quote, a code block and a numbered list
//   block(i)           one block of a long note: a heading, a list, a checklist, a quote, code or
//                      a paragraph
//   section(i)         a short section written close (no blank line): a heading, a sentence, a
//                      small table, a short code block of many short lines, at random a checklist
//   ofSize(size, piece, between)
//                      the pieces piece(0), piece(1), ... joined with `between` (a blank line
//                      unless given), cut to size
// Each benchmark keeps its own seed, so its texts do not change when another asks for more.
// The function refers to nothing outside itself, so that a benchmark can also build its texts
// inside a page from its source, `page.evaluate(`window.noteText = ${noteText}`)`.
export function noteText(seed) {
  let state = seed;
  // The high bits (16 to 30) of a linear congruential generator: its low bits repeat with a short
  // period, and the product, computed in doubles beyond their 53 bits, loses the lowest bits
  // outright (the remainder by 4 is then nearly always the same).
  const next = (n) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return Math.floor(state / 65536) % n;
  };
  const pick = (list) => list[next(list.length)];
  const times = (count, make) => Array.from({ length: count }, () => make());

  // Plain words for titles and snippets; the words of bodies also hold some that the inline rules
  // must leave alone.
  const PLAIN = ['план', 'встреча', 'проект', 'купить', 'молоко', 'отчёт', 'идея', 'review', 'deploy', 'завтра'];
  const WORDS = ['заметка', 'план', 'встреча', 'проект', 'купить', 'молоко', 'отчёт', 'идея', 'code',
    'review', 'deploy', 'server', 'client', 'задача', 'сегодня', 'завтра', 'snake_case', 'a<b'];
  const NAMED_TAGS = ['идея', 'работа', 'дом', 'задачи', 'книги', 'спорт', 'ai', 'проект', 'семья', 'почта'];
  const TAGS = Array.from({ length: 60 }, (_, i) => (i < NAMED_TAGS.length ? NAMED_TAGS[i] : `тег-${i}`));
  const FOLDERS = ['', '', 'Работа', 'Работа/Клиенты', 'Дом', 'Дом/Кухня', 'Учёба', 'Архив/2023'];
  const CODE = ['const total = items.reduce((a, b) => a + b, 0);', 'console.log(total);'];
  const SHORT_CODE = ['let n = 0;', 'n += 1;', 'if (!ok) return;', 'x = y * 2;', 'done();', '}', 'for (const a of b) {',
    'return n;', 'log(n);', '// ok'];

  const plainSentence = () => times(6 + next(10), () => pick(PLAIN)).join(' ') + '.';
  const word = () => {
    const w = pick(WORDS);
    switch (next(24)) {
      case 0: return `**${w}**`;
      case 1: return `*${w}*`;
      case 2: return `\`${w}\``;
      case 3: return `[${w}](https://example.com/${w})`;
      case 4: return `~~${w}~~`;
      case 5: return `_${w}_`;
      default: return w;
    }
  };
  const sentence = () => times(4 + next(10), word).join(' ') + '.';
  const two = (n) => String(n).padStart(2, '0');
  const due = () => (next(3) ? '' : ` @due(2025-${two(1 + next(12))}-${two(1 + next(28))})`);
  const list = () => times(2 + next(4), () => `- ${sentence()}`).join('\n');
  const checklist = (say = sentence) => times(2 + next(5), () => `- [${next(3) ? ' ' : 'x'}] ${say()}${due()}`).join('\n');
  const quote = () => `> ${sentence()}\n> ${sentence()}`;
  const code = () => '```js\n' + CODE.join('\n') + '\n```';
  const paragraph = () => times(1 + next(3), sentence).join('\n');
  const table = () => {
    const rows = times(2 + next(3), () => `| ${pick(WORDS)} | ${1 + next(99)} | ${next(2) ? `\`${pick(WORDS)}\`` : pick(PLAIN)} |`);
    return ['| Поле | Число | Значение |', '|---|---|---|', ...rows].join('\n');
  };
  const shortCode = () => '```\n' + times(4 + next(6), () => pick(SHORT_CODE)).join('\n') + '\n```';

  function typicalBody(title) {
    const parts = [`# ${title}`];
    for (let p = 1 + next(3); p > 0; p--) parts.push(paragraph());
    if (next(2)) parts.push(list());
    if (next(2)) parts.push(checklist());
    if (next(4) === 0) parts.push(quote());
    if (next(4) === 0) parts.push(code());
    if (next(4) === 0) parts.push(`1. ${sentence()}\n2. ${sentence()}`);
    return parts.join('\n\n');
  }

  function block(i) {
    switch (next(7)) {
      case 0: return `## Раздел ${i}`;
      case 1: return list();
      case 2: return checklist();
      case 3: return quote();
      case 4: return code();
      default: return paragraph();
    }
  }

  // Written close, as one writes short blocks: a line feed between them and no blank line.
  function section(i) {
    const parts = [`### Раздел ${i}`, sentence(), table(), shortCode()];
    if (next(3) === 0) parts.push(checklist());
    return parts.join('\n');
  }

  function ofSize(size, piece, between = '\n\n') {
    const pieces = [];
    let length = 0;
    for (let i = 0; length < size; i++) {
      const text = piece(i);
      pieces.push(text);
      length += text.length + between.length;
    }
    return pieces.join(between).slice(0, size);
  }

  // Summaries: a few tags each from a pool of 60, nested folders, open tasks on some, a snippet
  // of one or two sentences.
  function summaries(count) {
    const base = Date.parse('2024-01-01T00:00:00Z');
    return Array.from({ length: count }, (_, i) => ({
      id: `n${i.toString(36).padStart(5, '0')}`,
      title: next(20) ? `Заметка ${i}: ${pick(PLAIN)}` : '',
      updated_at: new Date(base + i * 60000).toISOString(),
      revision: 1 + next(5),
      tags: Array.from(new Set(times(next(5), () => pick(TAGS)))),
      snippet: `${plainSentence()} ${next(2) ? plainSentence() : ''}`.trim(),
      folder: pick(FOLDERS),
      todos_open: next(3) ? 0 : 1 + next(4),
    }));
  }

  // Short notes in plain words: a heading, two sentences, at random a checklist, a quote and code.
  function notes(count) {
    const base = Date.parse('2024-01-01T00:00:00Z');
    return Array.from({ length: count }, (_, i) => {
      const title = `Заметка ${i}: ${pick(PLAIN)}`;
      const parts = [`# ${title}`, `${plainSentence()} ${plainSentence()}`];
      if (next(2)) parts.push(checklist(plainSentence));
      if (next(3) === 0) parts.push(`> ${plainSentence()}`);
      if (next(4) === 0) parts.push(code());
      parts.push(plainSentence());
      return {
        title,
        body: parts.join('\n\n'),
        tags: Array.from(new Set(times(next(5), () => pick(TAGS)))),
        folder: pick(FOLDERS),
        updated_at: new Date(base + i * 60000).toISOString(),
      };
    });
  }

  return { next, summaries, notes, typicalBody, block, section, ofSize };
}

// The summaries of the sidebar and gutter benchmarks.
export const noteSummaries = (count) => noteText(2024).summaries(count);
