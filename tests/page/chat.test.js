// The chat panel: the widget's frame started late, texts handed to it through sendChat, and the
// quick actions that send their texts.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSuite, probeGet, probeCall, eventually, datedNotes } from './harness.js';

// The quick actions are off by default; these tests click them.
const QUICK_ACTIONS_ON = { notes_view_v1: JSON.stringify({ quickActions: true }) };

const toastState = (page) => page.$eval('#toast', (t) => ({ text: t.textContent, shown: t.classList.contains('show') }));
const clearToast = (page) => page.$eval('#toast', (t) => { t.textContent = ''; t.classList.remove('show'); });

// The widget's own record of the messages it received.
async function widgetReceived(page) {
  const frame = page.frame({ url: /\/widget\?/ });
  return frame ? frame.evaluate(() => window.received) : null;
}

async function chatLoaded(page) {
  await eventually(() => probeGet(page, 'chatReady'), { message: 'the chat frame to load' });
}

describe('chat panel', () => {
  let server;
  const { open, openAccount } = usePageSuite({}, (browser, started) => {
    server = started;
  });

  it('shows the placeholder, then builds the frame on an idle callback limited to 1200 ms', async () => {
    // The idle callbacks are held, to look at the placeholder and run them by hand.
    const holdIdleCallbacks = () => {
      window.idleCalls = [];
      window.requestIdleCallback = (callback, options) => window.idleCalls.push({ callback, options });
    };
    const { page } = await openAccount(datedNotes(1), { init: holdIdleCallbacks });
    await page.waitForFunction(() => window.idleCalls.length === 1);
    assert.deepEqual(await page.evaluate(() => window.idleCalls.map((c) => c.options)), [{ timeout: 1200 }]);
    const placeholder = await page.$eval('#chatHost', (h) => [...h.children].map((c) => [c.className, c.innerHTML]));
    assert.deepEqual(placeholder, [['chat-loading', '<div class="spinner"></div><div>Чат загружается…</div>']]);
    assert.equal(server.requests.some((r) => r.path === '/widget'), false);

    await page.evaluate(() => window.idleCalls[0].callback());
    const frame = await page.$eval('#chatHost', (h) => [...h.children].map((c) => ({
      tag: c.tagName, id: c.id, title: c.title, allow: c.getAttribute('allow'), src: c.getAttribute('src'), url: c.src,
    })));
    assert.deepEqual(frame, [{
      tag: 'IFRAME', id: 'chat', title: 'Чат с секретарём', allow: 'clipboard-write; camera; display-capture; autoplay',
      src: '/widget?model=secretary&lang=ru', url: `${server.url}/widget?model=secretary&lang=ru`,
    }]);
    await chatLoaded(page);
  });

  it('after a cached boot shows the placeholder 400 ms later; without idle callbacks the frame 250 ms after that', async () => {
    const subject = 'cached-chat';
    const [note] = server.seedNotes(subject, datedNotes(1));
    const cache = { savedAt: Date.parse('2025-06-01T09:00:00Z'), notes: [note], selectedId: null, selectedNote: null };
    const { page } = await open({
      signedAs: subject,
      clock: true,
      storage: { [`tavrin.notes.cache.v1:${server.url}:${subject}`]: JSON.stringify(cache) },
      init: () => { window.requestIdleCallback = undefined; },
    });
    const host = () => page.$eval('#chatHost', (h) => [...h.children].map((c) => c.id || c.className));
    assert.deepEqual(await host(), []);
    await page.clock.runFor(399);
    assert.deepEqual(await host(), []);
    await page.clock.runFor(1);
    assert.deepEqual(await host(), ['chat-loading']);
    await page.clock.runFor(249);
    assert.deepEqual(await host(), ['chat-loading']);
    await page.clock.runFor(1);
    assert.deepEqual(await host(), ['chat']);
  });

  it('refuses to send before the widget has loaded, then posts to it with the page origin', async () => {
    const held = server.fail({ path: '/widget', hang: true });
    const { page } = await openAccount(datedNotes(1), { storage: QUICK_ACTIONS_ON });
    await eventually(() => held.hits === 1, { message: 'the widget request' });
    assert.equal(await page.$eval('#chatHost', (h) => h.firstElementChild.id), 'chat');
    assert.equal(await probeGet(page, 'chatReady'), false);

    await page.click('.chip[data-msg="Что ты обо мне помнишь?"]');
    assert.deepEqual(await toastState(page), { text: 'Чат ещё загружается, попробуйте через секунду', shown: true });

    held.release();
    await chatLoaded(page);
    assert.deepEqual(await widgetReceived(page), [], 'nothing was sent before the load');

    await clearToast(page);
    await probeCall(page, 'sendChat', ' \t\n ');
    await probeCall(page, 'sendChat', null);
    assert.deepEqual(await toastState(page), { text: '', shown: false }, 'blank texts do nothing at all');

    await page.click('.chip[data-msg="Что ты обо мне помнишь?"]');
    assert.deepEqual(await toastState(page), { text: 'Отправлено в чат', shown: true });
    await probeCall(page, 'sendChat', '  две строки\nвторая  ');
    const received = await eventually(async () => {
      const list = await widgetReceived(page);
      return list.length === 2 && list;
    }, { message: 'the two messages' });
    assert.deepEqual(received, [
      { origin: server.url, data: { type: 'velmora:send', text: 'Что ты обо мне помнишь?' } },
      { origin: server.url, data: { type: 'velmora:send', text: 'две строки\nвторая' } },
    ]);
  });

  it('sends every quick action chip its own text', async () => {
    const { page } = await openAccount(datedNotes(1), { storage: QUICK_ACTIONS_ON });
    await chatLoaded(page);
    const chips = await page.$$eval('.chip[data-msg]', (list) => list.map((c) => [c.textContent, c.dataset.msg]));
    for (const [label] of chips) await page.click(`.chip:text-is("${label}")`);
    const received = await eventually(async () => {
      const list = await widgetReceived(page);
      return list.length === chips.length && list;
    }, { message: 'the chip texts' });
    assert.deepEqual(received.map((m) => m.data.text), [
      'Покажи последние 10 заметок.',
      'Покажи все открытые todo.',
      'Покажи просроченные и ближайшие дедлайны.',
      'Что ты обо мне помнишь?',
      'Помоги мне сформулировать заметку.',
    ]);
  });

  it('asks the agent with the trimmed search text, leaving the search as it is', async () => {
    const { page } = await openAccount(datedNotes(2), { storage: QUICK_ACTIONS_ON });
    await chatLoaded(page);
    await page.click('#askSearch');
    assert.deepEqual(await toastState(page), { text: 'Введите запрос в поиск', shown: true });

    const listsBefore = server.notesRequests('list').length;
    // Set without an input event: typing would run a search of its own.
    await page.$eval('#search', (s) => { s.value = '  молоко и хлеб '; });
    await page.click('#askSearch');
    const received = await eventually(async () => {
      const list = await widgetReceived(page);
      return list.length === 1 && list;
    }, { message: 'the question' });
    assert.equal(received[0].data.text, 'Найди в заметках: молоко и хлеб');
    assert.equal(await page.$eval('#search', (s) => s.value), '  молоко и хлеб ');
    await page.waitForTimeout(400);
    assert.equal(server.notesRequests('list').length, listsBefore, 'no search was run');
  });
});
