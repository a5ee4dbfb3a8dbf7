// The chat panel: the widget's frame started late, texts handed to it through sendChat, the quick
// actions that send their texts, the adaptation of the widget's banner and the photo lightbox.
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

const widgetFrame = (page) => page.frame({ url: /\/widget\?/ });

// The widget's banner as the page left it.
const banner = (page) => widgetFrame(page).evaluate(() => {
  const buttons = [...document.querySelectorAll('#chatDockBtn')];
  const button = buttons[0];
  const icon = button && button.querySelector('svg');
  return {
    name: document.querySelector('.banner .name')?.textContent ?? null,
    title: document.title,
    buttons: buttons.length,
    last: Boolean(button) && button.parentElement.matches('.banner .actions') && !button.nextElementSibling,
    button: button && {
      type: button.type, className: button.className, title: button.title, label: button.getAttribute('aria-label'),
      icon: Object.fromEntries([...icon.attributes].map((a) => [a.name, a.value])),
      path: [...icon.children].map((c) => [c.tagName, c.getAttribute('d')]),
    },
  };
});

const lightbox = (page) => page.evaluate(() => {
  const box = document.getElementById('photoLightbox');
  const image = document.getElementById('photoLightboxImg');
  return { open: !box.classList.contains('hidden'), src: image.getAttribute('src'), alt: image.alt };
});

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

  it('sends nothing to a widget frame that has gone to another origin', async () => {
    const { page } = await openAccount(datedNotes(1));
    await chatLoaded(page);
    // The same stand-in server under another name: another origin.
    const elsewhere = server.url.replace('127.0.0.1', 'localhost');
    await widgetFrame(page).evaluate((address) => { location.href = `${address}/widget?model=secretary&lang=ru`; }, elsewhere);
    const foreign = await eventually(() => page.frame({ url: (url) => url.href.startsWith(`${elsewhere}/widget`) }),
      { message: 'the widget on the other origin' });
    await foreign.waitForFunction(() => Array.isArray(window.received));
    await probeCall(page, 'sendChat', 'секретный текст');
    assert.deepEqual(await toastState(page), { text: 'Отправлено в чат', shown: true });
    await page.waitForTimeout(300);
    assert.deepEqual(await foreign.evaluate(() => window.received), []);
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

  describe('the widget, adapted from outside', () => {
    const DOCK_BUTTON = {
      type: 'button', className: 'icon-btn', title: 'Скрыть чат', label: 'Скрыть чат',
      icon: {
        viewBox: '0 0 24 24', fill: 'none', stroke: 'currentColor', 'stroke-width': '2',
        'stroke-linecap': 'round', 'stroke-linejoin': 'round', 'aria-hidden': 'true',
      },
      path: [['path', 'm9 18 6-6-6-6']],
    };

    it('is named "Секретарь" and gets one hide button at its load', async () => {
      const { page } = await openAccount(datedNotes(1));
      await chatLoaded(page);
      await eventually(async () => (await banner(page)).buttons === 1, { message: 'the hide button' });
      // The runs 600 and 1600 ms later find the button in place.
      await page.waitForTimeout(1800);
      assert.deepEqual(await banner(page), { name: 'Секретарь', title: 'Секретарь', buttons: 1, last: true, button: DOCK_BUTTON });
    });

    it('whose banner comes a second after its load still gets the name and exactly one button', async () => {
      server.setWidget({ bannerDelayMs: 1000 });
      const { page } = await openAccount(datedNotes(1));
      await chatLoaded(page);
      assert.deepEqual(await banner(page), { name: null, title: 'Секретарь', buttons: 0, last: false, button: undefined });
      await page.waitForTimeout(1900);
      assert.deepEqual(await banner(page), { name: 'Секретарь', title: 'Секретарь', buttons: 1, last: true, button: DOCK_BUTTON });
    });

    it('hides the chat panel by its button; a reloaded widget gets its own button and picture viewer', async () => {
      const { page } = await openAccount(datedNotes(1));
      await chatLoaded(page);
      await eventually(async () => (await banner(page)).buttons === 1, { message: 'the hide button' });
      await widgetFrame(page).click('#chatDockBtn');
      assert.equal(await page.$eval('#app', (a) => a.classList.contains('right-hidden')), true);
      assert.equal(await page.$eval('#toast', (t) => t.textContent), 'Чат скрыт. Вернуть — кнопка у края экрана.');
      assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('notes_layout_v1'))).rightHidden, true);
      await page.click('#showRight');
      assert.equal(await page.$eval('#app', (a) => a.classList.contains('right-hidden')), false);

      await widgetFrame(page).evaluate(() => { window.reloadedMark = true; location.reload(); });
      await eventually(async () => {
        const state = await widgetFrame(page).evaluate(() => ({
          fresh: window.reloadedMark === undefined, viewer: document.__tavrinPhotoViewer === true,
          buttons: document.querySelectorAll('#chatDockBtn').length,
        })).catch(() => null);
        return state && state.fresh && state.viewer && state.buttons === 1;
      }, { message: 'the reloaded widget adapted again' });
      await page.waitForTimeout(1800);
      assert.equal((await banner(page)).buttons, 1);
    });

    it('opens its pictures in the page lightbox instead of its own handlers; a click or Escape closes it', async () => {
      const { page } = await openAccount(datedNotes(1));
      await chatLoaded(page);
      const frame = widgetFrame(page);
      await eventually(() => frame.evaluate(() => document.__tavrinPhotoViewer === true), { message: 'the viewer' });
      const pictures = await frame.$$eval('img', (list) => list.map((i) => i.src));

      await frame.click('img.cw-image-block');
      assert.deepEqual(await lightbox(page), { open: true, src: pictures[0], alt: 'Пример' });
      const onTop = await page.evaluate(() => document.elementFromPoint(innerWidth / 2, innerHeight / 2).closest('#photoLightbox') !== null);
      assert.equal(onTop, true);
      await page.mouse.click(640, 360);
      assert.deepEqual(await lightbox(page), { open: false, src: null, alt: 'Пример' });

      // The attached picture has no alternative text: its title stands in.
      await frame.click('img.cw-user-attach-img');
      assert.deepEqual(await lightbox(page), { open: true, src: pictures[1], alt: 'Вложение' });
      await page.keyboard.press('Escape');
      assert.equal((await lightbox(page)).open, false);
      assert.deepEqual(await frame.evaluate(() => window.widgetClicks), [], "the widget's own handlers never ran");

      // Other clicks in the widget pass untouched; without a source nothing opens.
      await frame.click('.cw-new-chat');
      await probeCall(page, 'openPhotoLightbox', '', 'x');
      await probeCall(page, 'closePhotoLightbox');
      assert.equal((await lightbox(page)).open, false);
    });
  });
});
