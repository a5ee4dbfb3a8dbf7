// The server setting of the view dialog: the page's address normaliser, the saved address, and
// the switch through the desktop bridge or by navigation. Also the service worker, which the page
// registers in a browser only, and only where the origin is secure.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSuite, probedPage, probeGet, probeCall, readStorage, eventually } from './harness.js';
import {
  NORMALISER_DIFFERENCES, NORMALISER_ALIKE, A_LABELS_KEPT, A_LABELS_REFUSED, STANDARD_HOSTS,
} from './server-address-cases.js';

const SERVER_KEY = 'tavrin_server';

const toastText = (page) => page.$eval('#toast', (t) => (t.classList.contains('show') ? t.textContent : ''));
const isViewOpen = (page) => page.$eval('#viewModal', (m) => !m.classList.contains('hidden'));

describe('server setting', () => {
  let browser;
  let server;
  let defaultAddress;
  const { open } = usePageSuite({}, (b, s) => {
    browser = b;
    server = s;
  });

  async function openBlank(options) {
    const opened = await open(options);
    defaultAddress = `${await probeGet(opened.page, 'DEFAULT_SERVER')}/tavrin/`;
    return opened;
  }

  it('normalises addresses, differing from the shell normaliser exactly where it should', async () => {
    const { page } = await openBlank();
    for (const [input, expected, shell] of [...NORMALISER_DIFFERENCES, ...NORMALISER_ALIKE.map(([i, e]) => [i, e, 'the same'])]) {
      const result = (await probeCall(page, 'normalizeServer', input)).value;
      assert.equal(result, expected === 'DEFAULT' ? defaultAddress : expected, `${JSON.stringify(input)} (shell: ${shell})`);
    }
  });

  // The engine takes the "xn--" labels of an ASCII host as they are; the URL Standard, and the
  // shell with it, decodes and checks them.
  it('refuses a host whose "xn--" labels the URL Standard refuses, and keeps the valid ones as they are', async () => {
    const { page } = await openBlank();
    for (const [input, expected, why] of A_LABELS_KEPT) {
      assert.equal((await probeCall(page, 'normalizeServer', input)).value, expected, `${input}: ${why}`);
    }
    for (const [input, why] of A_LABELS_REFUSED) {
      assert.equal((await probeCall(page, 'normalizeServer', input)).value, '', `${input}: ${why}`);
    }
  });

  // Where this engine reads a host otherwise than the URL Standard (the old processing of ß, ς and
  // the joiners, a "%" read as an escape, the forms it reads inside an IPv6 address), the page
  // gives the Standard's host or refuses the address.
  it('gives the URL Standard\'s host where the engine would give another', async () => {
    const { page } = await openBlank();
    for (const [input, expected, why] of STANDARD_HOSTS) {
      assert.equal((await probeCall(page, 'normalizeServer', input)).value, expected, `${JSON.stringify(input)}: ${why}`);
    }
  });

  // The engine of the desktop shell maps joiners away instead of checking them, so the page checks
  // them itself, on the decoded label.
  it('checks the joiner rules on a decoded label', async () => {
    const { page } = await openBlank();
    const cases = [
      ['\u0915\u094D\u200D\u0937', true, 'a joiner after a virama'],
      ['a\u{11046}\u200Cb', true, 'a non-joiner after a virama beyond the first plane'],
      ['\u0628\u200C\u0627', true, 'a dual-joining letter, a non-joiner, a right-joining letter'],
      ['\u0644\u0670\u200C\u06ED\u0628', true, 'transparent marks on either side'],
      ['\u{1E900}\u200C\u{1E901}', true, 'Adlam letters beyond the first plane'],
      ['\u1820\u200C\u1821', true, 'Mongolian letters'],
      ['\uA872\u200C\uA840', true, 'a left-joining letter before'],
      ['\u0627\u200C\u0628', false, 'a right-joining letter before'],
      ['\u0628\u200C\uA872', false, 'a left-joining letter after'],
      ['\u0628\u200C', false, 'nothing after'],
      ['\u200C\u0628', false, 'nothing before'],
      ['\u0628\u0670\u200C\u0670', false, 'only a mark after'],
      ['\u0628\u200D\u200C\u0628', false, 'a joiner beside a non-joiner'],
      ['\u0915\u200D\u0937', false, 'a joiner after a letter'],
      ['\u0628\u200D\u0628', false, 'a joiner between joining letters'],
      ['\u0915\u093C\u200D', false, 'a joiner after a nukta, of class 7'],
      ['\u05D0\u05B0\u200D', false, 'a joiner after a mark of class 10'],
      ['\u3042\u3099\u200D', false, 'a joiner after a mark of class 8'],
      ['abc', true, 'no joiner'],
      [null, false, 'a label that did not decode'],
    ];
    for (const [label, expected, why] of cases) {
      assert.equal((await probeCall(page, 'joinersInContext', label)).value, expected, why);
    }
  });

  it('decodes and encodes Punycode as RFC 3492 does, and refuses what is not Punycode', async () => {
    const { page } = await openBlank();
    const decoded = [
      ['egbpdaj6bu4bxfgehfvwxn', '\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F'],
      ['ihqwcrb4cv8a8dqg056pqjye', '他们为什么不说中文'],
      ['b1abfaaepdrnnbgefbadotcwatmq2g4l', 'почемужеонинеговорятпорусски'],
      ['3B-ww4c5e180e575a65lsy2b', '3年B組金八先生'],
      ['-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n', '安室奈美恵-with-SUPER-MONKEYS'],
      ['ls8h', '\u{1F4A9}'],
      ['dn32g', '\u{10FFFF}'],
      ['abc-', 'abc'],
      ['', ''],
    ];
    for (const [input, expected] of decoded) {
      assert.equal((await probeCall(page, 'decodePunycode', input)).value, expected, input);
      assert.equal((await probeCall(page, 'encodePunycode', expected)).value, input, expected);
    }
    const refused = [
      ['-', 'a digit that is no digit'],
      ['-abc', 'a delimiter with no letters before it'],
      ['ab!', 'a character that is no digit'],
      ['a-\u00E4', 'a character that is no digit'],
      ['\u00E4-a', 'a letter that is not ASCII'],
      ['b', 'a digit sequence that ends too soon'],
      ['ib9b', 'a surrogate'],
      ['dn32h', 'beyond U+10FFFF'],
      ['99999999999999a', 'beyond the integer limit'],
    ];
    for (const [input, why] of refused) {
      assert.equal((await probeCall(page, 'decodePunycode', input)).value, null, `${input}: ${why}`);
    }
  });

  it('shows the saved address in the field each time the dialog opens', async () => {
    const { page } = await openBlank();
    const shown = async () => {
      await probeCall(page, 'openViewSettings');
      const value = await page.$eval('#serverUrl', (f) => f.value);
      await probeCall(page, 'closeViewSettings');
      return value;
    };
    assert.equal(await shown(), defaultAddress);
    await page.evaluate((key) => localStorage.setItem(key, 'https://example.com/notes/'), SERVER_KEY);
    assert.equal(await shown(), 'https://example.com/notes/');
    await page.evaluate((key) => localStorage.setItem(key, ''), SERVER_KEY);
    assert.equal(await shown(), defaultAddress);
    await page.evaluate((key) => localStorage.setItem(key, 'http://'), SERVER_KEY);
    assert.equal(await shown(), '', 'a stored address that no longer normalises');
  });

  it('falls back to the default address when the storage cannot be read', async () => {
    const { page } = await open({
      init: () => Object.defineProperty(window, 'localStorage', { get() { throw new Error('storage denied'); } }),
    });
    assert.equal((await probeCall(page, 'savedServer')).value, `${await probeGet(page, 'DEFAULT_SERVER')}/tavrin/`);
  });

  it('refuses an address it cannot normalise, with the dialog left open and nothing stored', async () => {
    const { page } = await openBlank();
    await page.click('#loginServerLink');
    for (const typed of ['http://', 'https://exa mple.com', 'https://xn--ab-m1t.example', 'http://％４１.com']) {
      await page.fill('#serverUrl', typed);
      await page.click('#serverApply');
      assert.equal(await toastText(page), 'Некорректный адрес сервера');
      assert.equal(await isViewOpen(page), true);
      assert.equal((await readStorage(page))[SERVER_KEY], undefined);
    }
  });

  it('switches through the desktop bridge when there is one; Enter in the field applies', async () => {
    const bridge = () => {
      window.bridgeCalls = [];
      window.TavrinDesktop = { setServer: (url) => window.bridgeCalls.push(url) };
    };
    const { page } = await openBlank({ init: bridge });
    const address = page.url();
    await page.click('#loginServerLink');
    await page.fill('#serverUrl', '  Example.org/notes// ');
    await page.click('#serverApply');
    assert.deepEqual(await page.evaluate(() => window.bridgeCalls), ['https://example.org/notes/']);
    assert.equal(await isViewOpen(page), false);
    assert.equal((await readStorage(page))[SERVER_KEY], 'https://example.org/notes/');
    assert.equal(page.url(), address, 'the page itself does not move');

    // Enter applies, and its default action does not take place; the empty field gives the default.
    await page.click('#loginServerLink');
    await page.fill('#serverUrl', '');
    await page.evaluate(() => {
      window.enterPrevented = null;
      document.addEventListener('keydown', (e) => { if (e.key === 'Enter') window.enterPrevented = e.defaultPrevented; });
    });
    await page.press('#serverUrl', 'Enter');
    assert.deepEqual(await page.evaluate(() => [window.bridgeCalls, window.enterPrevented]), [
      ['https://example.org/notes/', defaultAddress], true,
    ]);
    await page.press('#search', 'a');
    assert.equal((await page.evaluate(() => window.bridgeCalls)).length, 2, 'other keys do nothing');
  });

  // The page answered for a foreign origin's application path; every other request is recorded
  // and gets a 404.
  async function openRouted(origin, path, init) {
    const context = await browser.newContext();
    const requested = [];
    await context.route(`${origin}/**`, (route) => {
      const { pathname } = new URL(route.request().url());
      if (pathname === '/tavrin' || pathname === '/tavrin/') {
        return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: probedPage() });
      }
      requested.push(pathname);
      return route.fulfill({ status: 404, body: 'not found' });
    });
    const page = await context.newPage();
    if (init) await page.addInitScript(init);
    await page.goto(`${origin}${path}`);
    await page.waitForFunction(() => window.__pageProbe !== undefined);
    return { context, page, requested };
  }

  describe('in a browser at https://example.com', () => {
    const openAt = (path) => openRouted('https://example.com', path);

    async function apply(page, typed) {
      await page.click('#loginServerLink');
      await page.fill('#serverUrl', typed);
      await page.click('#serverApply');
    }

    it('at its own address only closes the dialog', async () => {
      const { context, page } = await openAt('/tavrin/');
      try {
        await apply(page, 'example.com');
        assert.equal(await isViewOpen(page), false);
        await page.waitForTimeout(300);
        assert.equal(page.url(), 'https://example.com/tavrin/');
        assert.equal((await readStorage(page))[SERVER_KEY], 'https://example.com/tavrin/');
      } finally {
        await context.close();
      }
    });

    it('without the final "/" navigates to the normalised address', async () => {
      const { context, page } = await openAt('/tavrin');
      try {
        await Promise.all([page.waitForURL('https://example.com/tavrin/'), apply(page, 'example.com')]);
      } finally {
        await context.close();
      }
    });
  });

  describe('service worker', () => {
    // Records each registration with what the page had done by then.
    const recordRegistrations = () => {
      window.registrations = [];
      const container = navigator.serviceWorker;
      const register = container.register.bind(container);
      container.register = (script, ...rest) => {
        window.registrations.push({
          script, loading: document.readyState === 'loading', progress: document.getElementById('bootPct')?.textContent,
        });
        return register(script, ...rest);
      };
    };

    it('registers "sw.js" beside the page at 127.0.0.1 and localhost, before the boot', async () => {
      for (const origin of [server.url, server.url.replace('127.0.0.1', 'localhost')]) {
        server.requests.length = 0;
        const { page } = await open({ origin, signedAs: 'sw-user', init: recordRegistrations });
        assert.deepEqual(await page.evaluate(() => window.registrations), [{ script: 'sw.js', loading: true, progress: '0%' }]);
        const scope = await page.evaluate(async () => (await navigator.serviceWorker.ready).scope);
        assert.equal(scope, `${origin}/tavrin/`);
        assert.deepEqual(server.serviceWorkerRequests().map((r) => r.path), ['/tavrin/sw.js']);
      }
    });

    it('registers nothing inside the desktop shell', async () => {
      const { page } = await open({
        signedAs: 'sw-user',
        init: () => {
          window.__VELMORA_DESKTOP__ = true;
          window.registerCalls = 0;
          const container = navigator.serviceWorker;
          container.register = () => { window.registerCalls += 1; return new Promise(() => {}); };
        },
      });
      await page.waitForTimeout(500);
      assert.equal(await page.evaluate(() => window.registerCalls), 0);
      assert.deepEqual(server.serviceWorkerRequests(), []);
    });

    it('registers over https, and nothing over plain http from another host', async () => {
      const secure = await openRouted('https://example.com', '/tavrin/', recordRegistrations);
      const plain = await openRouted('http://notes.example', '/tavrin/', recordRegistrations);
      try {
        assert.deepEqual((await secure.page.evaluate(() => window.registrations)).map((r) => r.script), ['sw.js']);
        assert.deepEqual(await plain.page.evaluate(() => window.registrations), []);
        await eventually(() => secure.requested.includes('/tavrin/sw.js'), { message: 'the https registration' });
        await plain.page.waitForTimeout(300);
        assert.ok(!plain.requested.some((p) => p.endsWith('sw.js')), plain.requested.join());
      } finally {
        await secure.context.close();
        await plain.context.close();
      }
    });
  });
});
