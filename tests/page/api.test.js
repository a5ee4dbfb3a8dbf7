// The identity and the notes API client: tokens, user ids, tickets, the order of checks, 401
// handling and the error texts.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSuite, probeGet, probeCall, readStorage, eventually } from './harness.js';

const NOT_SIGNED = 'Войдите в аккаунт';
const EXPIRED = 'Сессия истекла — войдите снова';

describe('identity and notes API client', () => {
  let browser;
  let server;
  const { open } = usePageSuite({}, (b, s) => {
    browser = b;
    server = s;
    server.seedNotes('alice', [{ title: 'одна', body: 'текст' }]);
  });
  const gateShown = (page) => page.$eval('#loginGate', (g) => !g.classList.contains('hidden'));

  it('reads the subject of a token and counts only signed, non-anonymous ones', async () => {
    const { page } = await open();
    const cases = [
      ['alice.123.sig', 'alice', true],
      ['user.name.123.sig', 'user.name', true],
      ['anon:xyz.1.sig', 'anon:xyz', false],
      ['one.two', '', false],
      ['single', '', false],
      ['', '', false],
      ['..', '', false],
    ];
    for (const [token, subject, signed] of cases) {
      const result = await page.evaluate((t) => {
        localStorage.clear();
        if (t) localStorage.setItem('cw_user_token', t);
        const probe = window.__pageProbe;
        return [probe.call('tokenSubject', [t]), probe.call('hasSignedIdentity', [])];
      }, token);
      assert.deepEqual(result, [subject, signed], token);
    }
    assert.equal((await probeCall(page, 'tokenSubject')).value, '');
  });

  it('prefers cw_user_token over velmora_user_token as the stored token', async () => {
    const { page } = await open();
    const stored = (items) => page.evaluate((entries) => {
      localStorage.clear();
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      return window.__pageProbe.call('storedToken', []);
    }, items);
    assert.equal(await stored({ cw_user_token: 'a.1.s', velmora_user_token: 'b.1.s' }), 'a.1.s');
    assert.equal(await stored({ cw_user_token: '', velmora_user_token: 'b.1.s' }), 'b.1.s');
    assert.equal(await stored({}), '');
  });

  it('sends the user id from the address, else from storage, else "me"', async () => {
    const cases = [
      [{ query: '?user=bob', storage: { velmora_user_id: 'carol' } }, 'bob'],
      [{ query: '?user=', storage: { velmora_user_id: 'carol' } }, 'carol'],
      [{}, 'me'],
    ];
    for (const [options, expected] of cases) {
      server.requests.length = 0;
      await open({ signedAs: 'alice', ...options });
      await eventually(() => server.notesRequests('list').length, { message: 'the list request' });
      assert.equal(server.notesRequests('list')[0].headers['x-user-id'], expected, JSON.stringify(options));
    }
  });

  it('without a signed identity shows the gate and sends nothing', async () => {
    const { page } = await open({ storage: { velmora_user_token: server.issueToken('anon:d') } });
    await page.evaluate(() => document.getElementById('loginGate').classList.add('hidden'));
    server.requests.length = 0;
    assert.deepEqual(await probeCall(page, 'notesCall', { action: 'list', limit: 5 }), { error: NOT_SIGNED });
    assert.equal(await gateShown(page), true);
    assert.deepEqual(server.requests.filter((r) => r.method === 'POST'), []);
  });

  it('never sends owner_id and leaves the caller\'s object alone', async () => {
    const { page, token } = await open({ signedAs: 'alice' });
    const result = await page.evaluate(async () => {
      const args = { action: 'list', limit: 3, owner_id: 'mallory' };
      const reply = await window.__pageProbe.call('notesCall', [args]);
      return { args, ok: reply.ok };
    });
    assert.deepEqual(result, { args: { action: 'list', limit: 3, owner_id: 'mallory' }, ok: true });
    const sent = server.notesRequests('list').at(-1);
    assert.deepEqual(sent.body, { action: 'list', limit: 3 });
    assert.equal(sent.headers['x-user-token'], token);
    assert.equal(sent.headers['content-type'], 'application/json');
  });

  it('on 401 forgets exactly the three token keys and asks to sign in again', async () => {
    const cacheKey = `tavrin.notes.cache.v1:${server.url}:alice`;
    const { page } = await open({
      signedAs: 'alice',
      storage: { velmora_user_token: 'x.1.s', cw_auth: '{}', velmora_user_id: 'alice', notes_view_v1: '{"density":"cozy"}' },
    });
    await eventually(async () => (await readStorage(page))[cacheKey], { message: 'the cache entry' });
    server.fail({ action: 'list', status: 401, times: 1 });
    assert.deepEqual(await probeCall(page, 'notesCall', { action: 'list', limit: 1 }), { error: EXPIRED });
    const keys = Object.keys(await readStorage(page)).sort();
    // The boot stores the sidebar mode it starts in.
    assert.deepEqual(keys, ['cw_browser_id', 'notes_left_mode', 'notes_view_v1', cacheKey, 'velmora_user_id'].sort());
    assert.equal(await probeGet(page, 'userToken'), '');
    assert.equal(await gateShown(page), true);

    const before = server.requests.length;
    assert.deepEqual(await probeCall(page, 'notesCall', { action: 'version' }), { error: NOT_SIGNED });
    assert.equal(server.requests.filter((r, i) => i >= before && r.method === 'POST').length, 0);
  });

  it('words every failure of a reply as the page shows it', async () => {
    const { page } = await open({ signedAs: 'alice' });
    const long = `<html>${'ж'.repeat(300)}</html>`;
    const cases = [
      [{ malformed: true, body: long }, `Некорректный ответ notes: ${long.slice(0, 200)}`],
      [{ malformed: true, body: '' }, 'Некорректный ответ notes: '],
      [{ malformed: true, status: 503, body: 'Service Unavailable' }, 'Некорректный ответ notes: Service Unavailable'],
      [{ body: { ok: false } }, 'notes error: HTTP 200'],
      [{ body: { ok: false, error: '' } }, 'notes error: HTTP 200'],
      [{ status: 409, body: { ok: false, error: 'конфликт версий' } }, 'конфликт версий'],
      [{ status: 500, body: { error: 'сломалось' } }, 'сломалось'],
      [{ status: 404, body: { ok: true } }, 'notes error: HTTP 404'],
    ];
    for (const [rule, message] of cases) {
      server.fail({ action: 'version', times: 1, ...rule });
      assert.deepEqual(await probeCall(page, 'notesCall', { action: 'version' }), { error: message }, JSON.stringify(rule));
    }
    // A reply of 200 without `ok` is a success.
    server.fail({ action: 'version', times: 1, body: { version: 7 } });
    assert.deepEqual(await probeCall(page, 'notesCall', { action: 'version' }), { value: { version: 7 } });
  });

  it('passes a network failure on with the browser\'s own message', async () => {
    const { page } = await open({ signedAs: 'alice' });
    const unroute = server.route('POST', '/ext/secretary/api', (req) => req.socket.destroy());
    const result = await probeCall(page, 'notesCall', { action: 'version' });
    unroute();
    assert.equal(result.error, 'Failed to fetch');
  });

  it('fetches a user ticket only while no token is held in memory', async () => {
    // Signed in by another tab after this page loaded: storage holds a token, memory does not.
    const { page } = await open();
    const seed = server.issueToken('alice');
    await page.evaluate((t) => localStorage.setItem('cw_user_token', t), seed);
    server.requests.length = 0;
    assert.equal((await probeCall(page, 'notesCall', { action: 'version' })).value.ok, true);
    const [ticket, call] = server.requests.filter((r) => r.method === 'POST');
    assert.equal(ticket.path, '/v1/user-ticket');
    assert.equal(ticket.headers['x-user-token'], seed);
    assert.equal(ticket.headers['x-user-id'], undefined);
    assert.deepEqual(ticket.body, {});
    const storage = await readStorage(page);
    assert.equal(call.headers['x-user-token'], storage.velmora_user_token);
    assert.equal(server.verifyToken(storage.velmora_user_token), 'alice');
    assert.equal(storage.velmora_user_id, 'alice');

    // Now a token is held: no more tickets, whatever storage says.
    await page.evaluate((t) => localStorage.setItem('cw_user_token', t), server.issueToken('bob'));
    server.requests.length = 0;
    await probeCall(page, 'notesCall', { action: 'version' });
    assert.deepEqual(server.requests.map((r) => r.path), ['/ext/secretary/api']);
  });

  it('goes on without a token when the ticket fails', async () => {
    const { page } = await open();
    await page.evaluate((t) => localStorage.setItem('cw_user_token', t), server.issueToken('alice'));
    server.fail({ path: '/v1/user-ticket', status: 500 });
    server.requests.length = 0;
    assert.deepEqual(await probeCall(page, 'notesCall', { action: 'version' }), { error: EXPIRED });
    const call = server.notesRequests('version')[0];
    assert.equal(call.headers['x-user-token'], undefined);
    assert.equal(call.headers['x-user-id'], 'me');
  });

  it('apiWithToken sends as given and tests its failures in its own order', async () => {
    const { page } = await open({ storage: { cw_user_token: 'keep.me' } });
    const token = server.issueToken('anon:old');
    const call = (body) => probeCall(page, 'apiWithToken', token, body);
    assert.equal((await call({ action: 'version' })).value.ok, true);
    assert.equal(server.notesRequests('version').at(-1).headers['x-user-token'], token);

    const cases = [
      [{ malformed: true, status: 401 }, 'bad response'],
      [{ status: 401 }, 'unauthorized'],
      [{ status: 500, body: { error: 'нет' } }, 'нет'],
      [{ body: { ok: false } }, 'HTTP 200'],
      [{ status: 502, body: {} }, 'HTTP 502'],
    ];
    for (const [rule, message] of cases) {
      server.fail({ action: 'version', times: 1, ...rule });
      assert.deepEqual(await call({ action: 'version' }), { error: message }, JSON.stringify(rule));
    }
    assert.equal((await readStorage(page)).cw_user_token, 'keep.me');
    assert.equal(await gateShown(page), true);

    // No copy and no deletion: the server sees the object as it was given.
    await call({ action: 'version', owner_id: 'x' });
    assert.deepEqual(server.notesRequests('version').at(-1).body, { action: 'version', owner_id: 'x' });
  });
});
