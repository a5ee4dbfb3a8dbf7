// The stand-in notes server that the page and shell tests run against: its notes API, identities
// and scripted failures. It must be as strict as the service about what clients send.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startNotesServer, NOTES_API_PATH } from '../server/notes-server.js';

describe('stand-in notes server', () => {
  let server;
  let subjectCounter = 0;
  const newSubject = () => `s${(subjectCounter += 1)}`;

  async function post(path, body, headers = {}) {
    const res = await fetch(`${server.url}${path}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...headers },
      body: typeof body === 'string' ? body : JSON.stringify(body),
    });
    const text = await res.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      json = undefined;
    }
    return { status: res.status, json, text };
  }
  const api = (subject, body, headers = {}) => post(NOTES_API_PATH, body, {
    'X-User-Id': 'me',
    ...(subject ? { 'X-User-Token': server.issueToken(subject) } : {}),
    ...headers,
  });

  before(async () => {
    server = await startNotesServer({
      accounts: [{ username: 'alice', password: 'pw', userId: 'alice' }],
      providers: [{ name: 'yandex', userId: 'ya' }],
    });
  });
  afterEach(() => server.reset());
  after(() => server.close());

  it('refuses requests that lack what the page must send, and records them', async () => {
    const cases = [
      [api('u', { action: 'list', limit: 5, owner_id: 'u' }), 400, 'owner_id must not be sent'],
      [api(null, { action: 'list', limit: 5 }), 401, 'unauthorized'],
      [api('u', { action: 'list', limit: 5 }, { 'X-User-Token': 'u.9999999999.forged' }), 401, 'unauthorized'],
      [api('u', { action: 'list', limit: 5 }, { 'X-User-Id': '' }), 400, 'X-User-Id is required'],
      [api('u', { action: 'list', limit: 5 }, { 'Content-Type': 'text/plain' }), 415, 'Content-Type must be application/json'],
      [api('u', { action: 'list' }), 400, 'limit must be a whole number from 1 to 1000'],
      [api('u', { action: 'dance' }), 400, 'unknown action: dance'],
      [api('u', { action: 'constructor' }), 400, 'unknown action: constructor'],
    ];
    for (const [request, status, error] of cases) {
      const reply = await request;
      assert.deepEqual([reply.status, reply.json], [status, { ok: false, error }]);
    }
    const recorded = server.requests.find((r) => r.body && r.body.owner_id);
    assert.deepEqual(recorded.body, { action: 'list', limit: 5, owner_id: 'u' });
    assert.equal(recorded.method, 'POST');
    assert.equal(recorded.path, NOTES_API_PATH);
  });

  it('refuses expired tokens and reads subjects that contain dots', async () => {
    const expired = server.issueToken('u', { lifetimeSeconds: -1 });
    assert.equal((await api(null, { action: 'version' }, { 'X-User-Token': expired })).status, 401);
    const dotted = server.issueToken('first.last');
    assert.equal(server.verifyToken(dotted), 'first.last');
    assert.equal((await api(null, { action: 'version' }, { 'X-User-Token': dotted })).status, 200);
  });

  it('keeps revisions: saves with the revision last seen, refuses outdated ones', async () => {
    const subject = newSubject();
    const created = await api(subject, { action: 'save', title: 'T', body: '- [ ] a', tags: ['x'], folder: 'A/B', source: 'page' });
    assert.equal(created.json.ok, true);
    const { id } = created.json;
    const version1 = (await api(subject, { action: 'version' })).json.version;

    // A checklist toggle sends only the body: the rest stays.
    const toggled = await api(subject, { action: 'save', id, body: '- [x] a', expected_revision: 1, source: 'page' });
    assert.equal(toggled.status, 200);
    const { note } = (await api(subject, { action: 'get', id })).json;
    assert.deepEqual([note.title, note.body, note.tags, note.folder, note.revision, note.owner_id, note.todos_open],
      ['T', '- [x] a', ['x'], 'A/B', 2, subject, 0]);
    assert.ok((await api(subject, { action: 'version' })).json.version > version1);

    const stale = await api(subject, { action: 'save', id, body: 'z', expected_revision: 1, source: 'page' });
    assert.equal(stale.status, 409);
    assert.equal(stale.json.ok, false);
    const missing = await api(subject, { action: 'save', id, body: 'z', source: 'page' });
    assert.equal(missing.status, 400);
    // Another identity does not see the note.
    assert.equal((await api(newSubject(), { action: 'get', id })).status, 404);
  });

  it('deletes, keeps history and restores a version', async () => {
    const subject = newSubject();
    const { id } = (await api(subject, { action: 'save', title: 'v1', body: 'one', source: 'page' })).json;
    await api(subject, { action: 'save', id, title: 'v2', body: 'two', expected_revision: 1, source: 'page' });
    await api(subject, { action: 'delete', id });
    assert.deepEqual((await api(subject, { action: 'list', limit: 10 })).json.notes, []);

    const history = (await api(subject, { action: 'history', id })).json;
    assert.deepEqual(history.revisions.map((r) => [r.revision, r.title, r.size, r.deleted, r.event]),
      [[3, 'v2', 3, true, 'delete'], [2, 'v2', 3, false, 'update'], [1, 'v1', 3, false, 'create']]);
    assert.deepEqual(history.events.map((e) => [e.event, e.revision]), [['delete', 3], ['update', 2], ['create', 1]]);

    assert.equal((await api(subject, { action: 'restore', id, revision: 1 })).status, 200);
    const [restored] = (await api(subject, { action: 'list', limit: 10 })).json.notes;
    assert.deepEqual([restored.title, restored.revision], ['v1', 4]);
    assert.equal((await api(subject, { action: 'restore', id, revision: 99 })).status, 404);
  });

  it('lists newest first with folders, unfiled count and tag icons; searches oldest first', async () => {
    const subject = newSubject();
    server.seedNotes(subject, [
      { title: 'alpha', body: 'x', tags: ['work'], folder: 'A' },
      { title: 'beta', body: 'alpha inside', tags: ['home'], folder: '' },
      { title: 'gamma', body: '', tags: ['work'], folder: 'A/B' },
    ]);
    await api(subject, { action: 'folder_create', folder: 'Empty' });
    await api(subject, { action: 'tag_set_icon', tag: 'work', icon: ' 💼 ' });
    await api(subject, { action: 'tag_icons_backfill' });
    const list = (await api(subject, { action: 'list', limit: 2 })).json;
    assert.deepEqual(list.notes.map((n) => n.title), ['gamma', 'beta']);
    assert.deepEqual(list.folders, [{ name: 'A' }, { name: 'A/B' }, { name: 'Empty' }]);
    assert.equal(list.unfiled, 1);
    assert.deepEqual(list.tag_meta, { work: { icon: '💼' }, home: { icon: '🔖' } });

    const search = (await api(subject, { action: 'search', query: ' ALPHA ', limit: 200 })).json;
    assert.deepEqual(search.results.map((n) => n.title), ['alpha', 'beta']);

    // Deleting a folder keeps its notes, without a folder.
    await api(subject, { action: 'folder_delete', folder: 'A' });
    const after = (await api(subject, { action: 'list', limit: 10 })).json;
    assert.deepEqual(after.folders, [{ name: 'Empty' }]);
    assert.equal(after.unfiled, 3);
    assert.equal((await api(subject, { action: 'folder_delete', folder: 'A' })).status, 404);
  });

  it('gives user tickets and password sign-ins', async () => {
    const seeded = await post('/v1/user-ticket', '{}', { 'x-user-token': server.issueToken('alice') });
    assert.equal(server.verifyToken(seeded.json.token), 'alice');
    assert.equal(seeded.json.user_id, 'alice');
    const anonymous = await post('/v1/user-ticket', '{}', { 'x-user-id': 'me' });
    assert.match(server.verifyToken(anonymous.json.token), /^anon:/);
    assert.equal((await post('/v1/user-ticket', '{}', { 'x-user-token': 'bad.1.sig' })).status, 401);

    const login = (password) => post('/v1/login/widget/password', { username: 'alice', password, user_id: 'me' }, { 'x-user-id': 'me' });
    const ok = await login('pw');
    assert.deepEqual([ok.status, server.verifyToken(ok.json.token), ok.json.user_id], [200, 'alice', 'alice']);
    assert.equal((await login('PW')).status, 401);

    const methods = await (await fetch(`${server.url}/v1/login/methods`)).json();
    assert.deepEqual(methods, { providers: ['yandex'] });
    const popup = await (await fetch(`${server.url}/v1/login/widget/yandex?model=secretary&user_id=me`)).text();
    assert.match(popup, /window\.opener\.postMessage\(message, location\.origin\)/);
    assert.match(popup, /"velmora:login"/);
    assert.equal((await fetch(`${server.url}/v1/login/widget/nobody`)).status, 404);
  });

  it('plays scripted failures: status, one identity only, malformed reply, delay, hold, replay and count', async () => {
    const subject = newSubject();
    server.fail({ action: 'version', status: 503, times: 1 });
    assert.deepEqual((await api(subject, { action: 'version' })).json, { ok: false, error: 'stand-in failure' });
    assert.equal((await api(subject, { action: 'version' })).status, 200);

    const other = newSubject();
    server.fail({ action: 'version', status: 500, times: 1, subject: other });
    assert.equal((await api(subject, { action: 'version' })).status, 200);
    assert.equal((await api(other, { action: 'version' })).status, 500);
    assert.equal((await api(other, { action: 'version' })).status, 200);

    server.fail({ action: 'list', malformed: true, times: 1 });
    const malformed = await api(subject, { action: 'list', limit: 1 });
    assert.deepEqual([malformed.status, malformed.json], [200, undefined]);

    server.fail({ action: 'version', delayMs: 150, times: 1 });
    const started = Date.now();
    assert.equal((await api(subject, { action: 'version' })).status, 200);
    assert.ok(Date.now() - started >= 140);

    // Carried out with its answer lost, then again: the answer is the second one's refusal.
    const [note] = server.seedNotes(subject, [{ title: 't', body: 'a' }]);
    server.fail({ action: 'save', replay: true, times: 1 });
    const replayed = await api(subject, { action: 'save', id: note.id, body: 'b', expected_revision: 1, source: 'page' });
    assert.deepEqual([replayed.status, replayed.json.error], [409, 'Заметка изменилась: версия 2, а не 1']);
    assert.deepEqual(server.notesOf(subject).map((n) => [n.body, n.revision]), [['b', 2]]);

    const held = server.fail({ path: '/v1/login/methods', hang: true });
    let answered = false;
    const pending = fetch(`${server.url}/v1/login/methods`).then((r) => { answered = true; return r.json(); });
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.equal(answered, false);
    held.release();
    assert.deepEqual(await pending, { providers: ['yandex'] });
  });

  it('changes a reply, picks requests by their body and drops a connection', async () => {
    const subject = newSubject();
    const [a, b] = server.seedNotes(subject, [{ title: 'a' }, { title: 'b' }]);
    server.fail({
      action: 'get',
      where: (body) => body.id !== a.id,
      rewrite: (reply) => ({ ...reply, note: { ...reply.note, body: null } }),
    });
    assert.equal((await api(subject, { action: 'get', id: a.id })).json.note.body, '');
    assert.deepEqual((await api(subject, { action: 'get', id: b.id })).json.note, { ...b, body: null });
    // An answer that is a failure is not changed.
    assert.equal((await api(subject, { action: 'get', id: `${b.id}x` })).status, 404);

    const dropped = server.fail({ action: 'version', disconnect: true });
    await assert.rejects(api(subject, { action: 'version' }));
    assert.ok(dropped.hits >= 1);
    dropped.times = 0;
    assert.equal((await api(subject, { action: 'version' })).status, 200);
  });
});
