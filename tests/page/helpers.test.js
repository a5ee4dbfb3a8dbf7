// The shared helpers: the pure ones straight from their source file, the DOM ones in chromium.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';
import { REPO_ROOT, usePageSuite, probeCall } from './harness.js';

function loadPureHelpers() {
  const source = readFileSync(join(REPO_ROOT, 'web', 'script', '10-helpers.js'), 'utf8');
  const context = vm.createContext({});
  return vm.runInContext(`${source}\n({ collapse, snippet, deriveTitle, parseTags, plural });`, context);
}

describe('text helpers', () => {
  const { collapse, snippet, deriveTitle, parseTags, plural } = loadPureHelpers();
  // Arrays made in the script's own realm: compare their contents.
  const list = (value) => [...value];

  it('collapse makes every run of white space one blank and trims', () => {
    assert.equal(collapse('  a\n\tb   c \r\n'), 'a b c');
    assert.equal(collapse(undefined), '');
    assert.equal(collapse(null), '');
    assert.equal(collapse(42), '42');
  });

  it('snippet keeps max characters and marks a cut with an ellipsis', () => {
    const exact = 'x'.repeat(160);
    assert.equal(snippet(exact, 160), exact);
    const longer = 'y'.repeat(161);
    assert.equal(snippet(longer, 160), `${'y'.repeat(159)}…`);
    assert.equal(snippet(longer, 160).length, 160);
    assert.equal(snippet('a\n\nb\tc', 160), 'a b c');
  });

  it('deriveTitle takes the first line without its heading marks', () => {
    const cases = [
      ['## Слово\nещё', 'Слово'],
      ['#Заголовок', 'Заголовок'],
      ['  простая строка  \nвторая', 'простая строка'],
      ['\nтекст ниже', 'Без названия'],
      ['###\nтекст ниже', 'Без названия'],
      ['', 'Без названия'],
      [undefined, 'Без названия'],
      ['a'.repeat(80), 'a'.repeat(80)],
      ['b'.repeat(81), `${'b'.repeat(77)}…`],
    ];
    for (const [body, title] of cases) assert.equal(deriveTitle(body), title, JSON.stringify(body));
  });

  it('parseTags trims, drops empty pieces and case-insensitive repeats, keeps 30', () => {
    assert.deepEqual(list(parseTags('Работа, ,работа,,  идея ')), ['Работа', 'идея']);
    assert.deepEqual(list(parseTags('')), []);
    const many = Array.from({ length: 31 }, (_, i) => `t${i}`);
    assert.deepEqual(list(parseTags(many.join(','))), many.slice(0, 30));
  });

  it('plural follows the Russian rule', () => {
    const word = (n) => plural(n, 'one', 'few', 'many');
    for (const n of [1, 21, 101, -1]) assert.equal(word(n), 'one', String(n));
    for (const n of [2, 3, 4, 22, 104]) assert.equal(word(n), 'few', String(n));
    for (const n of [0, 5, 11, 12, 14, 19, 20, 111, 112]) assert.equal(word(n), 'many', String(n));
  });
});

describe('DOM helpers in the page', () => {
  let browser;
  let server;
  const { open } = usePageSuite({}, (b, s) => {
    browser = b;
    server = s;
  });

  it('el sets text 0 and leaves an empty class unset', async () => {
    const { page } = await open();
    const made = await page.evaluate(() => {
      const probe = window.__pageProbe;
      const zero = probe.call('el', ['span', '', 0]);
      const blank = probe.call('el', ['b', 'x y', '']);
      const bare = probe.call('el', ['i', null, null]);
      const markup = probe.call('el', ['p', 'c', '<b>no</b>']);
      return [
        [zero.textContent, zero.hasAttribute('class')],
        [blank.textContent, blank.className, blank.childNodes.length],
        [bare.textContent, bare.hasAttribute('class')],
        [markup.textContent, markup.children.length],
      ];
    });
    assert.deepEqual(made, [['0', false], ['', 'x y', 0], ['', false], ['<b>no</b>', 0]]);
  });

  it('fmtDate formats in ru-RU local time and passes non-dates through', async () => {
    const context = await browser.newContext({ timezoneId: 'Europe/Moscow' });
    const page = await context.newPage();
    await page.goto(`${server.url}/tavrin/`);
    const out = await page.evaluate(() => {
      const f = (v) => window.__pageProbe.call('fmtDate', [v]);
      return [f('2024-03-05T07:09:00Z'), f(Date.parse('2024-03-05T07:09:00Z')), f(''), f(0), f(null), f('вчера')];
    });
    assert.deepEqual(out, ['05 мар. 2024 г., 10:09', '05 мар. 2024 г., 10:09', '', '', '', 'вчера']);
    await context.close();
  });

  it('a second toast keeps its text for 2400 ms after it was shown', async () => {
    const { page } = await open({ clock: true });
    const state = () => page.$eval('#toast', (t) => [t.textContent, t.classList.contains('show')]);
    await probeCall(page, 'toast', 'первый');
    await page.clock.runFor(2000);
    await probeCall(page, 'toast', 'второй');
    await page.clock.runFor(2399);
    assert.deepEqual(await state(), ['второй', true]);
    await page.clock.runFor(2);
    assert.deepEqual(await state(), ['второй', false]);
  });

  it('copyId copies through the clipboard and reports by toast', async () => {
    const context = await browser.newContext();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    const page = await context.newPage();
    await page.goto(`${server.url}/tavrin/`);
    await page.bringToFront();
    await probeCall(page, 'copyId', 'note-42');
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'ID скопирован');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'note-42');

    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new Error('denied'));
    });
    await probeCall(page, 'copyId', 'note-43');
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'Не удалось скопировать');
    await context.close();
  });

  it('copyId falls back to a text area and the copy command', async () => {
    const { page } = await open();
    const result = await page.evaluate(() => {
      Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
      let copied = null;
      document.execCommand = (command) => {
        if (command === 'copy') copied = document.activeElement.value;
        return true;
      };
      window.__pageProbe.call('copyId', [undefined]);
      const first = [copied, document.getElementById('toast').textContent];
      document.execCommand = () => {
        throw new Error('no copy');
      };
      window.__pageProbe.call('copyId', ['x']);
      return [first, document.getElementById('toast').textContent, document.querySelectorAll('textarea').length];
    });
    // The editor's own text area stays; the temporary one is gone in both cases.
    assert.deepEqual(result, [['', 'ID скопирован'], 'Не удалось скопировать', 1]);
  });

  it('showError words the banner and clearError hides it, keeping the text', async () => {
    const { page } = await open();
    const banner = () => page.$eval('#error', (e) => [e.textContent, e.classList.contains('show')]);
    const prefix = 'Не удалось прочитать заметки: ';
    await page.evaluate(() => window.__pageProbe.call('showError', [new Error('сбой')]));
    assert.deepEqual(await banner(), [`${prefix}сбой`, true]);
    await page.evaluate(() => window.__pageProbe.call('showError', ['просто текст']));
    assert.deepEqual(await banner(), [`${prefix}просто текст`, true]);
    await page.evaluate(() => window.__pageProbe.call('showError', [null]));
    assert.deepEqual(await banner(), [`${prefix}Ошибка`, true]);
    await probeCall(page, 'clearError');
    assert.deepEqual(await banner(), [`${prefix}Ошибка`, false]);
  });

  it("drops the engine's report of remembered sizes before other listeners, and no thrown error", async () => {
    const { page } = await open();
    const seen = await page.evaluate(async () => {
      const seen = [];
      window.addEventListener('error', (event) => {
        seen.push([event.message.replace(/^Uncaught (Error: )?/, ''), event.defaultPrevented]);
        event.preventDefault();
      });
      const text = 'ResizeObserver loop limit exceeded';
      // As the engine reports it: a window error event without an error object.
      const report = new ErrorEvent('error', { message: text, cancelable: true });
      window.dispatchEvent(report);
      window.dispatchEvent(new ErrorEvent('error', { message: 'something else', cancelable: true }));
      setTimeout(() => { throw new Error(text); });
      await new Promise((resolve) => setTimeout(resolve, 50));
      return [report.defaultPrevented, seen];
    });
    assert.deepEqual(seen, [true, [['something else', false], ['ResizeObserver loop limit exceeded', false]]]);
  });
});
