// What the benchmarks share: the command line's options, a free local port, the statistics they
// print and the synthetic note summaries of the sidebar and gutter benchmarks.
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

// Summaries as the list action sends them: a few tags each from a pool of 60, nested folders,
// open tasks on some, a snippet of one or two sentences.
export function noteSummaries(count) {
  let seed = 2024;
  // The high bits: the low bits of this generator repeat with a short period.
  const rand = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.floor(seed / 65536) % n;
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
