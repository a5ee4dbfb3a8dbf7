// The sign-in gate and the account flows: providers, the pop-up message, password sign-in, the
// anonymous-notes claim and sign-out.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  usePageSuite, probeGet, probeCall, probeDraws, readStorage, eventually, waitForBoot,
} from './harness.js';

const gateShown = (page) => page.$eval('#loginGate', (g) => !g.classList.contains('hidden'));
const providerBox = (page) => page.$eval('#loginProviders', (box) =>
  [...box.children].map((c) => `${c.tagName.toLowerCase()}.${c.className}: ${c.textContent}`));

async function submitPassword(page, username, password) {
  await page.evaluate(() => {
    document.querySelector('.login-more').open = true;
  });
  await page.fill('#loginUser', username);
  await page.fill('#loginPass', password);
  await page.click('#loginPasswordForm button[type=submit]');
}

describe('sign-in gate and account flows', () => {
  let browser;
  let server;
  const { open } = usePageSuite({
      accounts: [
        { username: 'alice', password: 'secret', userId: 'alice' },
        { username: 'spacey', password: '  ', userId: 'spacey' },
      ],
      providers: [{ name: 'yandex', userId: 'ya-user' }, 'github'],
    }, (b, s) => {
    browser = b;
    server = s;
  });

  it('offers the server\'s providers, loading them once per page life', async () => {
    const { page } = await open();
    await eventually(async () => (await providerBox(page)).length === 2, { message: 'the provider buttons' });
    assert.deepEqual(await providerBox(page), [
      'button.btn primary login-provider: Войти через Яндекс',
      'button.btn primary login-provider: Войти через github',
    ]);
    await probeCall(page, 'showLoginGate');
    await probeCall(page, 'showLoginGate');
    assert.equal(server.requests.filter((r) => r.path === '/v1/login/methods').length, 1);
    // The gate's link leads nowhere by itself.
    await page.click('#loginServerLink');
    assert.equal(await page.evaluate(() => location.hash), '');
  });

  it('shows a hint when the server names no providers or cannot be asked', async () => {
    const OIDC = 'div.login-hint: OIDC-вход не настроен на сервере. Используйте пароль.';
    const FAILED = 'div.login-hint: Не удалось получить способы входа.';
    const cases = [
      [{ body: { providers: [] } }, OIDC],
      [{ body: { methods: ['yandex'] } }, OIDC],
      [{ status: 500, body: { providers: ['yandex'] } }, FAILED],
      [{ malformed: true }, FAILED],
    ];
    for (const [rule, hint] of cases) {
      server.fail({ path: '/v1/login/methods', times: 1, ...rule });
      const { page } = await open();
      await eventually(async () => (await providerBox(page))[0] !== 'div.login-hint: Загрузка…', { message: 'the hint' });
      assert.deepEqual(await providerBox(page), [hint], JSON.stringify(rule));
      // A failed attempt is not repeated.
      await probeCall(page, 'showLoginGate');
      assert.equal(server.requests.filter((r) => r.path === '/v1/login/methods').length, 1);
      server.requests.length = 0;
    }
  });

  it('signs in through the provider pop-up and boots signed in', async () => {
    const { page, context } = await open({ query: '?user=visitor' });
    await eventually(async () => (await providerBox(page)).length === 2, { message: 'the provider buttons' });
    const popupOpened = context.waitForEvent('page');
    await page.click('text=Войти через Яндекс');
    const popup = await popupOpened;
    assert.equal(new URL(popup.url()).pathname, '/v1/login/widget/yandex');
    assert.equal(new URL(popup.url()).search, '?model=secretary&user_id=visitor');

    await eventually(() => server.notesRequests('list').length, { message: 'the boot after the sign-in' });
    await waitForBoot(page);
    const storage = await readStorage(page);
    assert.equal(server.verifyToken(storage.cw_user_token), 'ya-user');
    assert.deepEqual(JSON.parse(storage.cw_auth), { user_id: 'ya-user', token: storage.cw_user_token });
    assert.equal(storage.velmora_user_id, 'ya-user');
    assert.equal(await gateShown(page), false);
  });

  it('ignores login messages from other origins and messages without a token', async () => {
    const { page, context } = await open();
    const token = server.issueToken('alice');
    // A real window of another origin (localhost is not 127.0.0.1) posting to its opener.
    const otherOrigin = server.url.replace('127.0.0.1', 'localhost');
    const popupOpened = context.waitForEvent('page');
    await page.evaluate((url) => window.open(url, 'other'), `${otherOrigin}/blank`);
    const other = await popupOpened;
    await other.waitForLoadState();
    await other.evaluate((t) => window.opener.postMessage({ type: 'velmora:login', token: t }, '*'), token);
    // Same origin, but not a sign-in.
    await page.evaluate((t) => {
      window.postMessage({ type: 'velmora:login', token: '' }, location.origin);
      window.postMessage({ type: 'velmora:other', token: t }, location.origin);
      window.postMessage('velmora:login', location.origin);
    }, token);
    await page.waitForTimeout(300);
    await other.close();
    assert.equal((await readStorage(page)).cw_user_token, undefined);
    assert.equal(await gateShown(page), true);

    // The same message from the page's own origin signs in.
    await page.evaluate((t) => window.postMessage({ type: 'velmora:login', token: t }, location.origin), token);
    await eventually(async () => (await readStorage(page).catch(() => ({}))).cw_user_token === token, { message: 'the sign-in' });
  });

  it('checks the password form before sending and shows why a sign-in failed', async () => {
    const { page } = await open();
    const errorLine = () => page.$eval('#loginError', (e) => e.textContent);
    const passwordRequests = () => server.requests.filter((r) => r.path === '/v1/login/widget/password');

    await submitPassword(page, '   ', 'secret');
    assert.equal(await errorLine(), 'Введите логин и пароль');
    await submitPassword(page, 'alice', '');
    assert.equal(await errorLine(), 'Введите логин и пароль');
    assert.equal(passwordRequests().length, 0);

    await submitPassword(page, ' alice ', 'wrong');
    await eventually(async () => (await errorLine()) === 'Неверный логин или пароль', { message: 'the refusal' });
    assert.deepEqual(passwordRequests()[0].body, { username: 'alice', password: 'wrong', user_id: 'me' });
    assert.equal(passwordRequests()[0].headers['x-user-id'], 'me');

    const cases = [
      [{ body: { user_id: 'alice' } }, 'Сервер не выдал токен'],
      [{ body: { token: '' } }, 'Сервер не выдал токен'],
      [{ status: 403, body: { token: 'a.1.s' } }, 'Неверный логин или пароль'],
    ];
    for (const [rule, message] of cases) {
      server.fail({ path: '/v1/login/widget/password', times: 1, ...rule });
      await submitPassword(page, 'alice', 'secret');
      await eventually(async () => (await errorLine()) === message, { message });
      await page.$eval('#loginError', (e) => { e.textContent = ''; });
    }
    // A reply that is not JSON shows the parser's own message.
    server.fail({ path: '/v1/login/widget/password', times: 1, malformed: true });
    await submitPassword(page, 'alice', 'secret');
    const parserMessage = await eventually(async () => (await errorLine()) || null, { message: 'the parser message' });
    assert.ok(!['Ошибка входа', 'Сервер не выдал токен'].includes(parserMessage), parserMessage);
  });

  it('ignores an anonymous token offered by the password reply', async () => {
    const { page } = await open();
    server.fail({ path: '/v1/login/widget/password', times: 1, body: { token: server.issueToken('anon:x') } });
    await submitPassword(page, 'alice', 'secret');
    await eventually(() => server.requests.some((r) => r.path === '/v1/login/widget/password'), { message: 'the request' });
    await page.waitForTimeout(300);
    assert.equal(await gateShown(page), true);
    assert.equal((await readStorage(page)).cw_user_token, undefined);
    assert.equal(await page.$eval('#loginError', (e) => e.textContent), '');
  });

  it('stores the password sign-in and reloads signed in; a password of blanks is sent as typed', async () => {
    const { page } = await open({ storage: { velmora_user_token: 'old.ticket' } });
    await submitPassword(page, 'spacey', '  ');
    await eventually(() => server.notesRequests('list').length, { message: 'the boot after the sign-in' });
    await waitForBoot(page);
    const storage = await readStorage(page);
    assert.equal(server.verifyToken(storage.cw_user_token), 'spacey');
    assert.deepEqual(JSON.parse(storage.cw_auth), { user_id: 'spacey', token: storage.cw_user_token });
    assert.equal(storage.velmora_user_token, undefined);
    assert.equal(storage.velmora_user_id, 'spacey');
    assert.equal(await gateShown(page), false);
  });

  describe('claim of the anonymous notes', () => {
    const anonNotes = [
      { title: 'первая', body: 'тело 1', tags: ['a', 'b'], folder: 'Дом' },
      { title: '', body: 'тело 2', tags: [], folder: '' },
    ];

    async function signInWithOldToken(oldToken, { answer = true } = {}) {
      const { page } = await open({ storage: { velmora_user_token: oldToken } });
      const dialogs = [];
      page.on('dialog', (dialog) => {
        dialogs.push(dialog.message());
        if (answer) dialog.accept();
        else dialog.dismiss();
      });
      server.requests.length = 0;
      probeCall(page, 'passwordLogin', 'alice', 'secret').catch(() => {});
      await eventually(() => server.notesRequests('list').some(
        (r) => r.body.limit === 500 && server.verifyToken(r.headers['x-user-token']) === 'alice'), { message: 'the reload' });
      return { page, dialogs };
    }

    it('offers to copy the anonymous notes and copies each as a new note of the account', async () => {
      const subject = `anon:${Math.random()}`;
      const seeded = server.seedNotes(subject, anonNotes);
      const before = server.notesOf('alice').length;
      const { dialogs } = await signInWithOldToken(server.issueToken(subject));
      assert.deepEqual(dialogs, ['Перенести заметки этого устройства в аккаунт? Найдено: 2.']);

      const saves = server.notesRequests('save');
      assert.equal(saves.length, 2);
      for (const save of saves) {
        assert.equal(server.verifyToken(save.headers['x-user-token']), 'alice');
        assert.equal(save.headers['x-user-id'], 'alice');
        assert.equal(save.body.source, 'import');
        assert.equal('id' in save.body, false);
      }
      const copies = server.notesOf('alice').slice(before);
      // The list comes newest first; each copy keeps its content, an empty title gets one.
      assert.deepEqual(copies.map((n) => [n.title, n.body, n.tags, n.folder, n.source]), [
        ['Без названия', 'тело 2', [], '', 'import'],
        ['первая', 'тело 1', ['a', 'b'], 'Дом', 'import'],
      ]);
      assert.equal(server.notesOf(subject).length, seeded.length);
      const listCall = server.notesRequests('list')[0];
      assert.equal(listCall.body.limit, 200);
      assert.equal(server.verifyToken(listCall.headers['x-user-token']), subject);
    });

    it('skips a note that cannot be read, or whose reply lacks it, and copies the rest', async () => {
      const failures = [
        { status: 500 },
        { body: { ok: true } }, // no note: its copy would be empty
      ];
      for (const failure of failures) {
        const subject = `anon:${Math.random()}`;
        server.seedNotes(subject, anonNotes);
        // Only the claim's reads: a late request of the previous test's page must not use it up.
        server.fail({ action: 'get', times: 1, subject, ...failure });
        const before = server.notesOf('alice').length;
        await signInWithOldToken(server.issueToken(subject));
        const saves = server.notesRequests('save');
        assert.equal(saves.length, 1, JSON.stringify(failure));
        assert.notEqual(saves[0].body.body, '', JSON.stringify(failure));
        assert.equal(server.notesOf('alice').length, before + 1, JSON.stringify(failure));
      }
    });

    it('copies nothing when declined, and the sign-in still holds', async () => {
      const subject = `anon:${Math.random()}`;
      server.seedNotes(subject, anonNotes);
      const { page, dialogs } = await signInWithOldToken(server.issueToken(subject), { answer: false });
      assert.equal(dialogs.length, 1);
      assert.equal(server.notesRequests('save').length, 0);
      assert.equal(server.verifyToken((await readStorage(page)).cw_user_token), 'alice');
    });

    it('is not offered after a signed identity, for an anonymous identity without notes, or for the same token', async () => {
      const cases = [
        server.issueToken('bob'),
        server.issueToken(`anon:${Math.random()}`),
      ];
      for (const oldToken of cases) {
        const { dialogs } = await signInWithOldToken(oldToken);
        assert.deepEqual(dialogs, [], oldToken);
        assert.equal(server.notesRequests('save').length, 0);
      }
      // Signing in with the very token already stored reloads without a claim.
      const { page, token } = await open({ signedAs: 'alice' });
      page.on('dialog', () => assert.fail('no claim is offered'));
      server.requests.length = 0;
      const reloaded = page.waitForEvent('load');
      probeCall(page, 'finishLogin', token, '').catch(() => {});
      await reloaded;
      assert.equal(server.notesRequests('list').filter((r) => r.body.limit === 200).length, 0);
    });
  });

  it('signs out: forgets the identity, keeps the cache and settings, and shows the gate', async () => {
    server.seedNotes('alice', [{ title: 'кэш', body: '' }]);
    const { page } = await open({ signedAs: 'alice', storage: { notes_view_v1: '{"density":"cozy"}', velmora_user_id: 'alice' } });
    const cacheKey = `tavrin.notes.cache.v1:${server.url}:alice`;
    await eventually(async () => (await readStorage(page))[cacheKey], { message: 'the cache entry' });
    const reloaded = page.waitForEvent('load');
    await page.$eval('#signOutBtn', (b) => b.click());
    await reloaded;
    await waitForBoot(page);
    const keys = Object.keys(await readStorage(page)).sort();
    // The boot stores the sidebar mode it starts in.
    assert.deepEqual(keys, ['cw_browser_id', 'notes_left_mode', 'notes_view_v1', cacheKey].sort());
    assert.equal(await gateShown(page), true);
    assert.deepEqual(await probeGet(page, 'notes'), []);
    assert.deepEqual(await probeDraws(page), []);
  });
});
