// The page inside the real application, driven through WebKitWebDriver: the
// bridge to the back end, the content-security policy, the theme.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { dataHome, drive } from '../lib/app.mjs';
import { hex, holds, pixel, requestClose, size, visibleWindowsTitled, waitFor } from '../lib/x11.mjs';

const DARK = '#17171d';
const LIGHT = '#eeeff3';

// odl-automation in a fresh data folder, or in `data` (with `appearance` as
// appearance.json when given), once its window shows.
async function session(t, appearance, data = dataHome()) {
  if (appearance !== undefined) {
    mkdirSync(data.appData, { recursive: true });
    writeFileSync(path.join(data.appData, 'appearance.json'), appearance);
  }
  const app = await drive(data.home);
  t.after(async () => {
    await app.close();
    data.remove();
  });
  return { app, data, wid: app.wid };
}

// Swaps the page for an empty document without styles or colour scheme, so
// that the web view's own background shows (the real page paints its own
// background of the same colour over it). Replacing the root resets what
// WebKit paints behind it, so themes are chosen after this.
const blankPage = (app) =>
  app.page((done) => {
    const html = document.createElement('html');
    html.append(document.createElement('body'));
    document.documentElement.replaceWith(html);
    requestAnimationFrame(() => requestAnimationFrame(() => done()));
  });

// The colour in the middle of the window once the last change is painted.
async function backgroundOf(app, wid) {
  await app.page((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
  const { width, height } = await size(wid);
  // The window's pixels follow the page's paint a little later: the colour
  // counts once two readings in a row agree.
  let last = '';
  return waitFor('the colour to settle', async () => {
    const now = hex(await pixel(wid, Math.floor(width / 2), Math.floor(height / 2)));
    const settled = now === last;
    last = now;
    return settled && now;
  });
}

const prefersDark = (app) => app.driver.executeScript('return matchMedia("(prefers-color-scheme: dark)").matches');

test('the page reaches the back end through the bridge', async (t) => {
  const { app } = await session(t);
  assert.equal(await app.driver.executeScript('return window.__odlInApp'), true);

  assert.deepEqual(await app.invoke('dispatch', { request: { type: 'status' } }), {
    ok: { exists: false, unlocked: false },
  });
  // Errors arrive as the plain text.
  const refused = await app.invoke('dispatch', { request: { type: 'noSuchRequest' } });
  assert.equal(typeof refused.error, 'string');
  assert.match(refused.error, /^invalid args `request` for command `dispatch`: /);
  assert.deepEqual(await app.invoke('plugin:fs|read', {}), { error: 'command plugin:fs|read not found' });
  // keyboard_state has a command of its own: the active window reads the
  // keyboard's layout, its keys in their own order.
  execFileSync('xdotool', ['windowactivate', '--sync', String(app.wid)]);
  assert.equal(JSON.stringify(await app.invoke('keyboard_state', {})),
    '{"ok":{"layout":"en-US","id":"04090409","capsLock":false}}');
});

test('events reach the page before the reply that follows them', async (t) => {
  const { app } = await session(t);
  const seen = await app.page((done) => {
    const order = [];
    window.__odl
      .listen('vault-locked', ({ payload }) => order.push(['vault-locked', payload]))
      .then(() => window.__odl.invoke('dispatch', { request: { type: 'lock' } }))
      .then((reply) => {
        order.push(['reply', reply]);
        done(order);
      }, (error) => done(['error', error]));
  });
  assert.deepEqual(seen, [['vault-locked', null], ['reply', true]]);

  // After unlisten the handler hears nothing more.
  const after = await app.page((done) => {
    let heard = 0;
    window.__odl.listen('vault-locked', () => { heard += 1; }).then((unlisten) => {
      unlisten();
      return window.__odl.invoke('dispatch', { request: { type: 'lock' } });
    }).then(() => setTimeout(() => done(heard), 200));
  });
  assert.equal(after, 0);
});

test('the content-security policy blocks inline scripts and requests', async (t) => {
  const { app } = await session(t);
  const result = await app.page((done) => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
    const script = document.createElement('script');
    script.textContent = 'window.__inlineRan = true;';
    document.head.append(script);
    fetch('/index.html').then(() => 'fetched', () => 'refused').then((fetched) =>
      setTimeout(() => done({ ran: window.__inlineRan === true, fetched, violations }), 100));
  });
  assert.equal(result.ran, false, 'an inline script ran');
  assert.equal(result.fetched, 'refused');
  assert.ok(result.violations.includes('script-src-elem'), `violations: ${result.violations}`);
  assert.ok(result.violations.includes('connect-src'), `violations: ${result.violations}`);
});

test('the page cannot navigate away from the application or open windows', async (t) => {
  const { app } = await session(t);
  const url = await app.driver.getCurrentUrl();
  await app.driver.executeScript('location.href = "file:///etc/passwd"');
  await holds('the page where it was', async () => (await app.driver.getCurrentUrl()) === url, 300);
  assert.equal(await app.driver.executeScript('return window.open("odl://app/index.html")'), null);
  assert.equal((await app.driver.getAllWindowHandles()).length, 1);
});

test('the file dialog of a request shows natively and its outcome reaches the page', async (t) => {
  const { app } = await session(t);
  // The save dialog of backup, once it has painted.
  const dialog = async () => {
    const wid = await waitFor('the save dialog', async () => (await visibleWindowsTitled('Зашифрованная резервная копия'))[0]);
    const { width, height } = await size(wid);
    await waitFor('the dialog to paint', async () => hex(await pixel(wid, width - 20, height - 20)) !== '#000000');
    return wid;
  };

  // Cancelled: the request answers null.
  let reply = app.invoke('dispatch', { request: { type: 'backup' } });
  await requestClose(await dialog());
  assert.deepEqual(await reply, { ok: null });

  // Accepted with the proposed name: the vault is locked, so nothing is written.
  reply = app.invoke('dispatch', { request: { type: 'backup' } });
  const wid = await dialog();
  execFileSync('xdotool', ['windowactivate', '--sync', String(wid), 'key', '--clearmodifiers', 'Return']);
  assert.deepEqual(await reply, { error: 'Дневник заблокирован' });
  assert.ok(!readdirSync(process.cwd()).some((file) => /^odl-.*\.odlbackup$/.test(file)));
});

// A handler for https links in the data folder, as the user's default: it
// writes the link it was given to `opened`.
function linkHandler(home) {
  const opened = path.join(home, 'opened');
  const opener = path.join(home, 'opener.sh');
  writeFileSync(opener, `#!/bin/sh\nprintf '%s' "$1" > "${opened}.tmp" && mv "${opened}.tmp" "${opened}"\n`);
  chmodSync(opener, 0o755);
  mkdirSync(path.join(home, 'applications'), { recursive: true });
  writeFileSync(path.join(home, 'applications', 'odl-e2e-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=odl e2e opener\nExec=${opener} %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n`);
  mkdirSync(path.join(home, '.config'), { recursive: true });
  writeFileSync(path.join(home, '.config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=odl-e2e-opener.desktop\n');
  return opened;
}

// A 1 × 1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');

test('links go to the default handler and copied image files are read from the clipboard', async (t) => {
  const data = dataHome();
  const opened = linkHandler(data.home);
  const image = path.join(data.home, 'копия 1.png');
  writeFileSync(image, PNG);
  const { app } = await session(t, undefined, data);
  const request = async (type, fields = {}) => (await app.invoke('dispatch', { request: { type, ...fields } }));
  const { ok: { recoveryKey } } = await request('create', { password: 'длинный пароль 2024' });
  assert.deepEqual(await request('confirmRecovery', { key: recoveryKey }), { ok: true });

  assert.deepEqual(await request('openLink', { url: '  https://example.org/путь?q=1#x ' }), { ok: true });
  await waitFor('the handler to get the link', async () => existsSync(opened));
  assert.equal(readFileSync(opened, 'utf8'), 'https://example.org/%D0%BF%D1%83%D1%82%D1%8C?q=1#x');

  // Nothing on the clipboard yet: no file list.
  assert.deepEqual(await request('clipboardImageFiles'), { ok: [] });
  // A file list copied by another program.
  const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'text/uri-list', '-i'],
    { stdio: ['pipe', 'ignore', 'ignore'] });
  t.after(() => owner.kill());
  owner.stdin.end(`${pathToFileURL(image).href}\r\n`);
  const targets = () => {
    try {
      return execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], { encoding: 'utf8', stdio: 'pipe' });
    } catch {
      return '';  // no owner yet
    }
  };
  await waitFor('the clipboard to hold the list', () => targets().includes('text/uri-list'));
  assert.deepEqual(await request('clipboardImageFiles'), { ok: [{ data: PNG.toString('base64'), mime: 'image/png' }] });
});

test('the page keeps nothing on disk', async (t) => {
  const data = dataHome();
  t.after(data.remove);
  const app = await drive(data.home);
  try {
    const stored = await app.page((done) => {
      localStorage.setItem('draft', 'secret text');
      sessionStorage.setItem('draft', 'secret text');
      const open = indexedDB.open('odl-test');
      open.onupgradeneeded = () => open.result.createObjectStore('s').put('secret text', 'k');
      open.onsuccess = () => done(localStorage.getItem('draft'));
      open.onerror = () => done('indexedDB: ' + open.error);
    });
    assert.equal(stored, 'secret text');
  } finally {
    await app.close();
  }
  // Only the application's own folder, and nothing of WebKit's anywhere.
  const written = readdirSync(data.home, { recursive: true }).map(String);
  assert.ok(written.every((name) => !/webkit|odl\/|^odl$|storage|indexeddb|localstorage/i.test(name)), written.join(', '));
  assert.ok(!written.some((name) => name.startsWith('.cache/odl') || name.startsWith('.config/odl')), written.join(', '));
});

test('the stored theme is applied at start, dark unless the file holds light', async (t) => {
  for (const [file, theme] of [
    [undefined, 'dark'],
    ['{"theme":"light"}', 'light'],
    ['  ["light"]\n', 'light'],
    ['{"theme":"Light"}', 'dark'],
    ['{"theme":"light","x":1}', 'dark'],
    ['', 'dark'],
  ]) {
    await t.test(`appearance.json ${JSON.stringify(file)} gives ${theme}`, async (t) => {
      const { app } = await session(t, file);
      assert.deepEqual(await app.invoke('dispatch', { request: { type: 'appearance' } }), { ok: { theme } });
      assert.equal(await prefersDark(app), theme === 'dark');
    });
  }
});

test('setAppearance changes the window and writes appearance.json byte for byte', async (t) => {
  const { app, data, wid } = await session(t);
  const file = path.join(data.appData, 'appearance.json');
  await blankPage(app);

  const light = await app.invoke('dispatch', { request: { type: 'setAppearance', value: { theme: 'light' } } });
  assert.deepEqual(light, { ok: { theme: 'light' } });
  assert.equal(readFileSync(file, 'latin1'), '{"theme":"light"}');
  assert.equal(await prefersDark(app), false);
  assert.equal(await backgroundOf(app, wid), LIGHT);

  const dark = await app.invoke('dispatch', { request: { type: 'setAppearance', value: ['dark'] } });
  assert.deepEqual(dark, { ok: { theme: 'dark' } });
  assert.equal(readFileSync(file, 'latin1'), '{"theme":"dark"}');
  assert.equal(await prefersDark(app), true);
  assert.equal(await backgroundOf(app, wid), DARK);
});
