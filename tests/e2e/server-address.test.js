// The page and the shell agree on server addresses: an address that the page's normaliser makes in
// the shell's own engine is the one the shell's normaliser makes of the same typed text, where the
// two have no documented difference, and one the shell keeps unchanged, so a server chosen in the
// page's view dialog is the server the shell switches to. The engine reads some hosts otherwise
// than the URL Standard, which the shell follows (it takes the "xn--" labels of an ASCII host as
// they are, processes ß, ς and the joiners the old way, reads a full-width "%" as an escape and
// more forms inside an IPv6 address); the page gives the Standard's host there or refuses it.
// The page also refuses hosts that the engine percent-escapes (a space, "*"), which its own test
// lists.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { startNotesServer } from '../server/notes-server.js';
import { probedPage, APP_PATH } from '../page/harness.js';
import { NORMALISER_DIFFERENCES, NORMALISER_ALIKE, A_LABELS_REFUSED, STANDARD_HOSTS } from '../page/server-address-cases.js';
import { launchShell, shellUnavailable, waitFor, sendHtml, BUILD_DIR } from './shell-harness.js';

const skip = shellUnavailable() ?? false;
let server;

before(async () => {
  if (skip) return;
  server = await startNotesServer();
  // The page with its test probe, at a path of the server's origin that the shell does not answer
  // itself, so that the page's own functions can be called in the shell's engine.
  const page = probedPage();
  server.route('GET', '/probed/', (req, res) => sendHtml(res, page));
});

after(async () => {
  await server?.close();
});

// Typed addresses: internationalised names of symbols, emoji and letters, hosts already in their
// ASCII form, mixed scripts, the separators and widths that the mapping folds, hyphens and lengths
// that only DNS rules would refuse, joiners and right-to-left labels.
const ADDRESSES = [
  'https://☃.com',
  'https://😀.example',
  '☕.example',
  'https://♥.example/notes',
  'https://👍🏽.example',
  'https://%e2%98%83.com',
  'https://xn--n3h.com',
  'HTTPS://XN--N3H.COM/Tavrin//',
  'https://xn--ls8h.example',
  'xn--e1afmkfd.xn--p1ai',
  'https://xn--fa-hia.de',
  'https://www.xn--10cl1a0b660p.com',
  'https://xn--mgba3gch31f060k.com',
  'https://xn--ghb2gxqia7523a.example',
  'https://xn--ab-fsf604u.example',
  'https://\u00e4.xn--mgba3gch31f060k.example',
  'https://ς.example',
  'https://bücher.example',
  'https://例え.テスト',
  'https://中文.中国',
  'https://παράδειγμα.δοκιμή',
  'https://مثال.إختبار',
  'https://דוגמה.טעסט',
  'https://pаypal.com',
  'https://exampleпример.com',
  'https://αβc.example',
  'https://テストtest.example',
  'https://ＥＸＡＭＰＬＥ．ｃｏｍ',
  'https://例え。テスト',
  'https://Bücher.EXAMPLE.',
  'https://-ä.example',
  'https://ä-.example',
  'https://ab--ä.example',
  `https://${'a'.repeat(70)}ä.example`,
  `https://${'label.'.repeat(50)}ä.example`,
  'https://a\u200db.example',
  'https://\u0915\u094d\u200d\u0937.example',
  'https://1a.\u05d0',
  'https://a.\u05d0\u05d1',
  'https://ä*b.example',
  'http://127.1:3000/a/b//?q=1#top',
  'https://[0:0::1]',
  // The page tests' normaliser tables.
  ...[...NORMALISER_DIFFERENCES, ...NORMALISER_ALIKE].map(([input]) => input).filter((input) => input !== null),
  ...STANDARD_HOSTS.map(([input]) => input),
];
// The inputs that the page's normaliser reads otherwise than the shell's by design.
const DIFFERENT = new Set(NORMALISER_DIFFERENCES.map(([input]) => input));

// Hosts whose "xn--" labels the URL Standard refuses (no Punycode, nothing or only ASCII decoded,
// a disallowed or mapped character, a right-to-left label beside one that starts with a digit, a
// joiner without its context), typed in ASCII, where the engine does not check them, and beside a
// name the engine maps, where it checks all but the joiners.
const REFUSED_A_LABELS = [
  ...A_LABELS_REFUSED.map(([input]) => input),
  'https://\u00e4.xn--ab-m1t.example',
  'https://\u00e4.xn--cmba004q.example',
];

// The inputs of the public IDNA test data, from the shared data folder that the build names (its
// unit tests read the same file); null without it.
function idnaTestInputs() {
  const cache = path.join(BUILD_DIR, 'CMakeCache.txt');
  if (!existsSync(cache)) return null;
  const folder = readFileSync(cache, 'utf8').match(/^VELMORA_SHARED_DATA_DIR:PATH=(.*)$/m)?.[1];
  const file = folder && path.join(folder, 'IdnaTestV2.json');
  if (!file || !existsSync(file)) return null;
  return JSON.parse(readFileSync(file, 'utf8'))
    .filter((entry) => typeof entry === 'object')
    .map((entry) => entry.input);
}

// The shell's normaliser over each text, with the built-in application path.
function shellNormalize(texts) {
  const output = execFileSync(path.join(BUILD_DIR, 'normalize_server_urls'), [APP_PATH], {
    input: texts.map((text) => `${text}\n`).join(''),
    encoding: 'utf8',
  });
  return output.split('\n').slice(0, texts.length);
}

// The addresses the page makes that are not the shell's address for the same typed text.
function otherThanShell(inputs, pageAddresses) {
  const made = inputs.map((input, i) => [input, pageAddresses[i]]).filter(([, address]) => address !== '');
  const shellAddresses = shellNormalize(made.map(([input]) => input));
  return made
    .map(([input, address], i) => ({ input, page: address, shell: shellAddresses[i] || '(refused)' }))
    .filter((row) => row.page !== row.shell);
}

// The shell, showing the probed page, whose functions can then be called in the shell's engine.
async function launchWithProbedPage() {
  const shell = await launchShell({ server: server.url });
  await shell.waitForLog(`page load finished ${server.url}/tavrin/`);
  await shell.evaluate(`location.assign(${JSON.stringify(`${server.url}/probed/`)})`);
  await waitFor(() => shell.evaluate('!!window.__pageProbe'), { what: 'the probed page' });
  return shell;
}

// The page's normaliser over each text, in the shell's engine.
function pageNormalize(shell, texts) {
  return shell.evaluate(
    `${JSON.stringify(texts)}.map((text) => window.__pageProbe.call('normalizeServer', [text]))`,
  );
}

// The addresses the page makes that the shell does not keep as they are.
function changedByShell(inputs, pageAddresses) {
  const made = inputs.map((input, i) => [input, pageAddresses[i]]).filter(([, address]) => address !== '');
  const kept = shellNormalize(made.map(([, address]) => address));
  return made
    .map(([input, address], i) => ({ input, page: address, shell: kept[i] || '(refused)' }))
    .filter((row) => row.page !== row.shell);
}

test('the page makes the shell\'s address of what was typed, in the shell\'s engine, and switches to one through the bridge', { skip }, async () => {
  const shell = await launchWithProbedPage();
  try {
    const pageAddresses = await pageNormalize(shell, ADDRESSES);
    assert.deepEqual(changedByShell(ADDRESSES, pageAddresses), [], 'addresses the shell changes or refuses');
    const alike = ADDRESSES.filter((input) => !DIFFERENT.has(input));
    assert.deepEqual(
      otherThanShell(alike, alike.map((input) => pageAddresses[ADDRESSES.indexOf(input)])), [],
      'typed texts the page makes another address of than the shell',
    );
    // Where the engine alone would give another host than the URL Standard, the page and the shell
    // give the table's address, or both refuse the text.
    const hosts = STANDARD_HOSTS.map(([input]) => input);
    const answers = (addresses) => STANDARD_HOSTS
      .map(([input, expected, why], i) => ({ input, why, expected, got: addresses[i] }))
      .filter((row) => row.got !== row.expected);
    assert.deepEqual(answers(await pageNormalize(shell, hosts)), [], 'the page, in the shell\'s engine');
    assert.deepEqual(answers(shellNormalize(hosts)), [], 'the shell');
    // The engine gives these their ASCII forms, and the page keeps these A-labels; without them
    // the table would prove little.
    const pageAddress = (input) => pageAddresses[ADDRESSES.indexOf(input)];
    assert.equal(pageAddress('https://☃.com'), 'https://xn--n3h.com/tavrin/');
    assert.equal(pageAddress('https://😀.example'), 'https://xn--e28h.example/tavrin/');
    assert.equal(pageAddress('https://www.xn--10cl1a0b660p.com'), 'https://www.xn--10cl1a0b660p.com/tavrin/');
    assert.equal(pageAddress('https://xn--mgba3gch31f060k.com'), 'https://xn--mgba3gch31f060k.com/tavrin/');

    assert.deepEqual(await pageNormalize(shell, REFUSED_A_LABELS), REFUSED_A_LABELS.map(() => ''), 'the page refuses them');
    assert.deepEqual(shellNormalize(REFUSED_A_LABELS), REFUSED_A_LABELS.map(() => ''), 'as the shell does');

    // The whole road: the view dialog's field, the page's switch through the bridge and the
    // shell's switch. The engine resolves every name under localhost to the loopback address, where
    // the stand-in server listens.
    const typed = `http://☃.localhost:${server.port}`;
    const address = `http://xn--n3h.localhost:${server.port}/tavrin/`;
    await shell.evaluate(`(() => {
      document.getElementById('serverUrl').value = ${JSON.stringify(typed)};
      window.__pageProbe.call('applyServer', []);
    })()`);
    await shell.waitForLog(/^(server changed|ignored invalid server url): /);
    const lines = shell.logLines();
    assert.equal(lines.find((line) => /^(server changed|ignored invalid server url): /.test(line)), `server changed: ${address}`);
    await shell.waitForLog(`embedded ui served for ${address}`);
    await shell.waitForUrl((href) => href === address);
  } finally {
    await shell.stop();
  }
});

const IDNA_INPUTS = idnaTestInputs();

test('the page makes the shell\'s address of every host of the public IDNA test data, or refuses it', {
  skip: skip || (!IDNA_INPUTS && 'IdnaTestV2.json is not in the shared data folder'),
}, async () => {
  const shell = await launchWithProbedPage();
  try {
    const inputs = IDNA_INPUTS.map((input) => `https://${input}`);
    const pageAddresses = await pageNormalize(shell, inputs);
    assert.deepEqual(changedByShell(inputs, pageAddresses), [], 'addresses the shell changes or refuses');
    assert.deepEqual(otherThanShell(inputs, pageAddresses), [], 'hosts the page makes another address of than the shell');
    // A host typed in ASCII, where no mapping can differ, gets the same answer from both: the page
    // refuses no "xn--" label that the shell keeps.
    const ascii = inputs.map((input, i) => [input, pageAddresses[i]]).filter(([input]) => /^[\x00-\x7f]*$/.test(input));
    const shellAddresses = shellNormalize(ascii.map(([input]) => input));
    const differing = ascii
      .map(([input, page], i) => ({ input, page, shell: shellAddresses[i] }))
      .filter((row) => row.page !== row.shell);
    assert.deepEqual(differing, [], 'typed ASCII hosts the page and the shell answer differently');
    assert.ok(ascii.filter(([input, page]) => page !== '' && /xn--/i.test(input)).length > 100, 'A-labels the page keeps');
    // Nor does it refuse a host with ß, ς or a joiner that the shell keeps, where the engine alone
    // would give another host.
    const deviating = inputs.map((input, i) => [input, pageAddresses[i]]).filter(([input]) => /[\u00df\u03c2\u200c\u200d]/.test(input));
    const kept = shellNormalize(deviating.map(([input]) => input));
    assert.deepEqual(deviating.filter(([, page], i) => page === '' && kept[i] !== '').map(([input]) => input), [], 'hosts the page refuses');
    assert.ok(kept.filter((address) => address !== '').length > 50, 'hosts with ß, ς or a joiner that the shell keeps');
  } finally {
    await shell.stop();
  }
});
