// Shared harness of the page tests: the assembled page, chromium, the stand-in server and a
// probe into the page's private state.
//
//   const browser = await launchBrowser();
//   const server = await startPageServer({ accounts: [...] });     // serves the probed page
//   const { page } = await openPage(browser, server, { signedAs: 'alice', storage: {...} });
//   await probeGet(page, 'notes');                                  // any top-level name
//   await probeCall(page, 'refreshNotes', false);                   // any top-level function
//   await probeDraws(page);                                         // store drawing calls
//   const asked = answerDialog(page, 'text');                       // the next prompt or confirm
//
// The page file is `$VELMORA_BUILD_DIR/generated/notes.html` when that exists (`./dev test` builds
// it first); otherwise it is assembled from web/ into a temporary file with the build's script.
// The probe is test-only code inserted into the page's one function before its end: it exposes
// `window.__pageProbe` with get/set/call by name and records the calls of the store's drawing
// functions. Tests that check the page as shipped use `startPageServer({ probe: false })`.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { before, afterEach, after } from 'node:test';
import { chromium } from 'playwright-core';
import { startNotesServer } from '../server/notes-server.js';

export const REPO_ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const APP_PATH = '/tavrin';
export const CHROMIUM_PATH = '/usr/bin/chromium';
export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// The store's drawing functions whose calls the probe records, in the probe's own names.
const DRAW_FUNCTIONS = {
  drawSidebarViews: 'sidebar',
  drawNoteList: 'list',
  drawDetail: 'detail',
  drawEmptyDetail: 'empty',
};

function cmakeSetting(name) {
  const text = readFileSync(join(REPO_ROOT, 'CMakeLists.txt'), 'utf8');
  const match = text.match(new RegExp(`set\\(${name} "([^"]*)"`));
  if (!match) throw new Error(`CMakeLists.txt sets no ${name}`);
  return match[1];
}

const CLOCK_LEAD_MS = 60000;

let pageBytes = null;

// The assembled notes page, as the executable embeds it.
export function loadPage() {
  if (pageBytes) return pageBytes;
  const buildDir = process.env.VELMORA_BUILD_DIR;
  const built = buildDir && join(buildDir, 'generated', 'notes.html');
  if (built && existsSync(built)) {
    pageBytes = readFileSync(built);
    return pageBytes;
  }
  const dir = mkdtempSync(join(tmpdir(), 'notes-page-'));
  const output = join(dir, 'notes.html');
  try {
    execFileSync('cmake', [
      `-DWEB_DIR=${join(REPO_ROOT, 'web')}`,
      `-DOUTPUT=${output}`,
      `-DDEFAULT_SERVER=${cmakeSetting('VELMORA_DEFAULT_SERVER')}`,
      `-DAPP_PATH=${cmakeSetting('VELMORA_APP_PATH')}`,
      '-P', join(REPO_ROOT, 'cmake', 'assemble_page.cmake'),
    ], { stdio: 'pipe' });
    pageBytes = readFileSync(output);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  return pageBytes;
}

// The page with the probe inserted at the end of its one function.
export function probedPage() {
  const page = loadPage().toString('utf8');
  const end = page.lastIndexOf('})();');
  if (end < 0) throw new Error('the page script has no closing "})();"');
  const wrappers = Object.entries(DRAW_FUNCTIONS)
    .map(([fn, label]) => `  ${fn} = record(${JSON.stringify(label)}, ${fn});`)
    .join('\n');
  const probe = `
window.__pageProbe = (function () {
  const draws = [];
  function record(label, original) {
    return function () {
      const result = original.apply(this, arguments);
      draws.push({ name: label, at: performance.now() });
      return result;
    };
  }
${wrappers}
  return {
    draws,
    get(name) { return eval(name); },
    set(name, value) { eval(name + " = value"); },
    call(name, args) { return eval(name).apply(null, args); },
  };
})();
`;
  return page.slice(0, end) + probe + page.slice(end);
}

export async function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS, headless: true });
}

// The stand-in server serving the (probed, unless `probe: false`) page at the application path.
export async function startPageServer({ probe = true, ...options } = {}) {
  return startNotesServer({ appPage: probe ? probedPage() : loadPage(), ...options });
}

// Opens the page in a new browser context.
//   storage     local-storage items written into the origin before the page loads
//   signedAs    a subject: stores a signed token for it under cw_user_token
//   origin      the origin to load from (default the server's; "http://localhost:PORT" differs)
//   query       the page address's query string, e.g. "?user=bob"
//   clock       true or {time}: Playwright's fake clock, installed and paused before the page loads
//   init        a function (or script text) run in every document of the page before its own
//               scripts, after the fake clock is in place
//   wait        false: return before the boot has finished
export async function openPage(browser, server, options = {}) {
  const { storage = {}, signedAs, origin = server.url, query = '', clock, init, wait = true } = options;
  const context = await browser.newContext();
  const page = await context.newPage();
  const items = { ...storage };
  if (signedAs) items.cw_user_token = server.issueToken(signedAs);
  if (Object.keys(items).length) {
    await page.goto(`${origin}/blank`);
    await page.evaluate((entries) => {
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, items);
  }
  if (clock) {
    // Frozen until the test runs it on with runFor or fastForward.
    const time = (typeof clock === 'object' && clock.time) || Date.parse('2025-06-02T09:00:00Z');
    // Installed a minute early: the installed clock runs until paused, and pausing refuses to go
    // back in time, so installing at `time` itself fails whenever a moment passes in between.
    await page.clock.install({ time: time - CLOCK_LEAD_MS });
    await page.clock.pauseAt(time);
  }
  if (init) await page.addInitScript(init);
  await page.goto(`${origin}${APP_PATH}/${query}`);
  if (wait) await waitForBoot(page);
  return { context, page, token: items.cw_user_token };
}

// Waits until the boot has finished (the splash fades out); with a fake clock, runs it on.
// Registers the lifecycle of a suite of page tests (call it inside describe): one browser and
// one stand-in server for the suite, and after each test every page it opened is closed and the
// server's scripted failures and recorded requests are cleared. `ready(browser, server)` runs
// once both exist. Returns { open, openAccount }: open opens a page like openPage and tracks it;
// openAccount(list, options) seeds a new account with `list` (oldest first) and opens it signed
// in, giving { page, context, subject, seeded }.
export function usePageSuite(serverOptions = {}, ready = () => {}) {
  const contexts = [];
  let browser;
  let server;
  let accounts = 0;
  before(async () => {
    browser = await launchBrowser();
    server = await startPageServer(serverOptions);
    await ready(browser, server);
  });
  afterEach(async () => {
    // A context close that never settles must not stall the whole suite.
    const closing = Promise.all(contexts.splice(0).map((c) => c.close()));
    await Promise.race([closing, new Promise((resolve) => setTimeout(resolve, 15000).unref())]);
    server.reset();
    server.requests.length = 0;
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  const suite = {
    async open(options) {
      const opened = await openPage(browser, server, options);
      contexts.push(opened.context);
      return opened;
    },
    async openAccount(list = [], options = {}) {
      accounts += 1;
      const subject = `account-${accounts}`;
      const seeded = server.seedNotes(subject, list);
      const opened = await suite.open({ signedAs: subject, ...options });
      return { ...opened, subject, seeded };
    },
  };
  return suite;
}

export async function waitForBoot(page) {
  await page.waitForFunction(() => {
    const splash = document.getElementById('bootSplash');
    return !splash || splash.classList.contains('is-done');
  });
}

export async function probeGet(page, name) {
  return page.evaluate((n) => window.__pageProbe.get(n), name);
}

export async function probeSet(page, name, value) {
  return page.evaluate(([n, v]) => window.__pageProbe.set(n, v), [name, value]);
}

// Calls a page function by name; awaits a promise it returns. Thrown errors come back as
// {error: message} so that tests can compare the page's own texts.
export async function probeCall(page, name, ...args) {
  return page.evaluate(async ([n, a]) => {
    try {
      return { value: await window.__pageProbe.call(n, a) };
    } catch (err) {
      return { error: err && err.message };
    }
  }, [name, args]);
}

export async function probeDraws(page) {
  return page.evaluate(() => window.__pageProbe.draws.map((d) => d.name));
}

// Answers the next browser dialog: false dismisses it, true accepts it, a text accepts a prompt
// with that text. Resolves with the dialog's message.
export function answerDialog(page, answer) {
  return new Promise((resolve) => {
    page.once('dialog', async (dialog) => {
      const message = dialog.message();
      if (answer === false) await dialog.dismiss();
      else await dialog.accept(typeof answer === 'string' ? answer : undefined);
      resolve(message);
    });
  });
}

export async function readStorage(page) {
  return page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
}

// Polls `check` (sync or async) until it returns a truthy value, in real time.
export async function eventually(check, { timeout = 5000, interval = 20, message = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${message}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

// Opens the note editor by `action` and waits for its delayed focus on the title field, which
// would otherwise take what is being filled into another field.
export async function openEditorWith(page, action) {
  await action();
  await eventually(() => page.evaluate(() => document.activeElement?.id === 'editTitle'), { message: 'the title focus' });
}

// Resolves once the page has drawn `count` more frames.
export async function nextFrames(page, count = 1) {
  await page.evaluate(async (frames) => {
    for (let i = 0; i < frames; i++) await new Promise((resolve) => requestAnimationFrame(() => resolve()));
  }, count);
}

// Notes with strictly increasing update times, oldest first: note i is updated at base + i minutes.
export function datedNotes(count, fields = (i) => ({ title: `Заметка ${i}`, body: `Текст ${i}` })) {
  const base = Date.parse('2024-01-01T00:00:00.000Z');
  return Array.from({ length: count }, (_, i) => ({
    ...fields(i),
    updated_at: new Date(base + i * 60000).toISOString(),
  }));
}

// Where the input focus is, in the sidebar's words: "note <title>" for a note row of the list or a
// tree, "folder <label>" or "tag <label>" for a tree row's main button, "⋯ <title>" for a row's
// menu button, "item <label>" for a context menu item, "detail" for the note pane's scrolled part,
// "BODY" when no element has it; else the element's tag and the start of its text.
export async function focusAt(page) {
  return page.evaluate(() => {
    const active = document.activeElement;
    const label = (row) => row.querySelector('.note-title, .tree-note-title, .folder-label').textContent;
    if (active.closest('#ctxMenu')) return `item ${active.textContent}`;
    if (active.matches('.item-menu')) return `⋯ ${label(active.closest('.note-item, .tree-note, .folder-node'))}`;
    if (active.matches('.note-item, .tree-note')) return `note ${label(active)}`;
    if (active.matches('.folder-main')) return `${'tag' in active.dataset ? 'tag' : 'folder'} ${label(active)}`;
    if (active.matches('#detail .detail-scroll')) return 'detail';
    if (active === document.body) return 'BODY';
    return `${active.tagName} ${active.textContent.trim().slice(0, 40)}`.trim();
  });
}
