// The page as shipped: one self-contained file that an ordinary browser loads from the server.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { usePageSuite, loadPage, APP_PATH, eventually, waitForBoot } from './harness.js';
import { startNotesServer } from '../server/notes-server.js';

describe('the page as shipped', () => {
  let browser;
  let server;

  usePageSuite({ probe: false, accounts: [{ username: 'demo', password: 'pw', userId: 'demo' }] }, (b, s) => {
    browser = b;
    server = s;
    server.seedNotes('demo', [{ title: 'первая', body: 'текст' }]);
  });

  it('is one document with one style sheet in the head and one strict-mode script at the end', () => {
    const html = loadPage().toString('utf8');
    assert.equal((html.match(/<style[\s>]/g) || []).length, 1);
    assert.equal((html.match(/<script[\s>]/g) || []).length, 1);
    assert.match(html, /<head>[\s\S]*<style>[\s\S]*<\/style>[\s\S]*<\/head>/);
    assert.match(html, /<script>\n\(function \(\) \{\n"use strict";\n[\s\S]*\n\}\)\(\);\n\n<\/script>\n<\/body>/);
    assert.doesNotMatch(html, /<(link|iframe|img|script)\b[^>]*\b(src|href)=/i);
    // The style sheet fetches nothing (the script may well name object URLs).
    const styles = html.match(/<style>([\s\S]*?)<\/style>/)[1];
    assert.doesNotMatch(styles, /url\(|@import/i);
  });

  it('carries the build settings that the built-in manifest carries', (t) => {
    const buildDir = process.env.VELMORA_BUILD_DIR;
    const manifestPath = buildDir && join(buildDir, 'generated', 'app.json');
    if (!manifestPath || !existsSync(manifestPath)) {
      t.skip('no built manifest: set VELMORA_BUILD_DIR to a build directory');
      return;
    }
    const manifest = JSON.parse(readFileSync(manifestPath, 'utf8'));
    const html = loadPage().toString('utf8');
    assert.equal(html.match(/const DEFAULT_SERVER = "([^"]*)";/)[1], manifest.default_server);
    assert.equal(html.match(/const APP_PATH = "([^"]*)";/)[1], manifest.app_path);
    assert.match(html, new RegExp(`id="serverUrl"[^>]*placeholder="${manifest.default_server}"`));
  });

  it('works in an ordinary browser: no globals, no foreign requests, sign-in and notes', async () => {
    const context = await browser.newContext();
    const blank = await context.newPage();
    await blank.goto(`${server.url}/blank`);
    const builtIn = new Set(await blank.evaluate(() => Object.getOwnPropertyNames(window)));
    const page = await context.newPage();
    const errors = [];
    const requested = [];
    page.on('pageerror', (err) => errors.push(err.message));
    page.on('console', (msg) => {
      if (msg.type() === 'error' && !/favicon/.test(msg.location().url)) errors.push(msg.text());
    });
    page.on('request', (req) => requested.push(req.url()));

    await page.goto(`${server.url}${APP_PATH}/`);
    await waitForBoot(page);
    const added = (await page.evaluate(() => Object.getOwnPropertyNames(window))).filter((name) => !builtIn.has(name));
    assert.deepEqual(added, []);
    assert.equal(await page.$eval('#loginGate', (g) => g.classList.contains('hidden')), false);

    await page.click('.login-more summary');
    await page.fill('#loginUser', 'demo');
    await page.fill('#loginPass', 'pw');
    await page.click('#loginPasswordForm button[type=submit]');
    await eventually(() => server.notesRequests('get').length === 1, { message: 'the signed boot' });
    await waitForBoot(page);
    assert.equal(await page.$eval('#loginGate', (g) => g.classList.contains('hidden')), true);
    assert.equal(await page.evaluate(() => document.getElementById('bootSplash')?.classList.contains('is-done') ?? true), true);

    assert.deepEqual(requested.filter((url) => !url.startsWith(`${server.url}/`)), []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('the server answers the application path with a page of its own unless given one', async () => {
    const own = await startNotesServer();
    try {
      for (const path of [APP_PATH, `${APP_PATH}/`, `${APP_PATH}/index.html`]) {
        const res = await fetch(`${own.url}${path}`);
        const text = await res.text();
        assert.equal(res.status, 200);
        assert.match(text, /<title>stand-in server page<\/title>/);
        assert.match(text, /data-stand-in=/);
      }
      const shipped = await fetch(`${server.url}${APP_PATH}/`);
      assert.equal(shipped.headers.get('content-type'), 'text/html; charset=utf-8');
      assert.deepEqual(Buffer.from(await shipped.arrayBuffer()), loadPage());
    } finally {
      await own.close();
    }
  });
});
