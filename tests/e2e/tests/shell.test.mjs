// The page shell in the real application, with the real back end: creating
// a vault and confirming its recovery key, locking and unlocking, the lock
// that the back end asks for, and closing the window with the vault open.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { dataHome } from '../lib/app.mjs';
import { appSession, pageHelpers } from '../lib/diary.mjs';
import { requestClose, waitFor } from '../lib/x11.mjs';

const PASSWORD = 'длинный пароль 2024';
const WRONG_PASSWORD = 'совсем другой пароль';
const WRONG_KEY_TEXT = 'Неверный пароль или ключ. Возможно, хранилище повреждено.';
const CREATE_TITLE = 'Создать дневник';
const UNLOCK_TITLE = 'С возвращением.';
const RECOVERY_TITLE = 'Сохраните ключ. Он только ваш.';
// 64 hexadecimal digits in groups of eight.
const RECOVERY_KEY = /^[0-9a-f]{8}(-[0-9a-f]{8}){7}$/i;

// What a person does on the page, through the driver: the shared helpers and
// the start screens' own.
function pageOf(app) {
  const ui = pageHelpers(app.driver);
  const heading = async () => (await ui.texts('.welcome-inner h1')).join();
  const request = async (type, fields = {}) => {
    const reply = await app.invoke('dispatch', { request: { type, ...fields } });
    assert.ok(!('error' in reply), `${type}: ${reply.error}`);
    return reply.ok;
  };
  return {
    ...ui,
    heading,
    request,
    // Waits for the start screen whose heading is `title`.
    screen: (title) => ui.waitUntil(`the screen "${title}"`, async () => (await heading()) === title),
    formError: () => ui.texts('.welcome-inner > .form-error[role=alert]'),
    fieldValue: (css) => app.driver.executeScript('return document.querySelector(arguments[0]).value', css),
  };
}

// odl-automation with a fresh data folder (or `data`), once its window shows.
async function session(t, data = dataHome()) {
  const { app } = await appSession(t, { data });
  return { app, data, page: pageOf(app) };
}

// A vault made behind the page with its recovery key confirmed; the page is
// reloaded and, finding the vault open, goes straight to the journal.
async function openVault(app, page) {
  const { recoveryKey } = await page.request('create', { password: PASSWORD });
  await page.request('confirmRecovery', { key: recoveryKey });
  await app.driver.navigate().refresh();
  await page.find('.workspace');
  return recoveryKey;
}

test('a vault is created, its key confirmed, locked by the button and unlocked again', async (t) => {
  const { app, page } = await session(t);
  await page.screen(CREATE_TITLE);

  // Two different passwords: nothing is sent, both fields are kept.
  const [password, again] = await app.driver.findElements(By.css('.create-form input[type=password]'));
  await password.sendKeys(PASSWORD);
  await again.sendKeys(`${PASSWORD}!`);
  await page.click('.create-form button[type=submit]');
  await page.waitUntil('the mismatch', async () => (await page.texts('.create-form .form-error')).join() === 'Пароли не совпадают');
  assert.deepEqual(await page.request('status'), { exists: false, unlocked: false });
  assert.equal(await page.fieldValue('.create-form .field-label:nth-of-type(2) input'), `${PASSWORD}!`);

  // The same password twice creates the vault; the recovery screen shows its key.
  await again.sendKeys(Key.BACK_SPACE);  // the same password now
  await page.click('.create-form button[type=submit]');
  await page.screen(RECOVERY_TITLE);
  const key = await (await page.find('code.recovery-code')).getText();
  assert.match(key, RECOVERY_KEY);
  assert.deepEqual(await page.request('status'), { exists: true, unlocked: true });
  assert.deepEqual(await page.texts('.restore-link'), [], 'no restore on the recovery screen');

  // A lock behind the page, before the key is confirmed: the page resets
  // to the unlock screen and forgets the key it showed.
  assert.equal(await page.request('lock'), true);
  await page.screen(UNLOCK_TITLE);
  assert.deepEqual(await page.texts('code.recovery-code'), []);

  // A wrong password is refused with the back end's text; the field is emptied.
  await page.type('.credential-form input[type=password]', WRONG_PASSWORD);
  await page.click('.credential-form button[type=submit]');
  await page.waitUntil('the refusal', async () => (await page.formError()).join() === WRONG_KEY_TEXT);
  assert.equal(await page.heading(), UNLOCK_TITLE);
  assert.equal(await page.fieldValue('.credential-form input[type=password]'), '');
  assert.deepEqual(await page.request('status'), { exists: true, unlocked: false });

  // The right password: the unconfirmed key is shown again, the same one,
  // before any entry; a wrong key does not pass.
  await page.type('.credential-form input[type=password]', PASSWORD);
  await page.click('.credential-form button[type=submit]');
  await page.screen(RECOVERY_TITLE);
  assert.deepEqual(await page.formError(), [], 'the unlock clears the error');
  assert.equal(await (await page.find('code.recovery-code')).getText(), key);
  await page.type('.recovery-form input[type=password]', key.replace(/^./, (c) => (c === '0' ? '1' : '0')));
  await page.click('.recovery-form button[type=submit]');
  await page.waitUntil('the wrong key refused', async () => (await page.formError()).join() === WRONG_KEY_TEXT);
  assert.equal(await page.heading(), RECOVERY_TITLE);

  // The right key opens the journal.
  await page.type('.recovery-form input[type=password]', key);
  await page.click('.recovery-form button[type=submit]');
  await page.find('.workspace');
  assert.deepEqual(await page.texts('code.recovery-code'), []);

  // The sidebar's lock button.
  const lock = await app.driver.findElement(By.xpath('//aside//button[contains(@class,"nav-item")][.//span[text()="Заблокировать"]]'));
  await lock.click();
  await page.screen(UNLOCK_TITLE);
  assert.deepEqual(await page.request('status'), { exists: true, unlocked: false });
  assert.deepEqual(await page.texts('.workspace'), []);

  // The recovery key unlocks too, and the confirmed vault opens the journal at once.
  assert.deepEqual(await page.texts('.credential-form .field-label span'), ['Пароль']);
  await page.click('.credential-form .check-label input');
  await page.waitUntil('the key label', async () => (await page.texts('.credential-form .field-label span')).join() === 'Ключ восстановления');
  await page.type('.credential-form input[type=password]', key);
  await page.click('.credential-form button[type=submit]');
  await page.find('.workspace');
  assert.deepEqual(await page.request('status'), { exists: true, unlocked: true });
});

test('an idle lock asked by the back end hides the page, which then locks', async (t) => {
  const { app, page } = await session(t);
  await openVault(app, page);

  // Everything the page does about it, in order, as it happens.
  await app.driver.executeScript(`
    const root = document.documentElement;
    window.__seen = [];
    new MutationObserver(() => window.__seen.push(
      ['data-locking', root.getAttribute('data-locking'), getComputedStyle(document.body).display],
    )).observe(root, { attributes: true, attributeFilter: ['data-locking'] });
    for (const name of ['vault-lock-request', 'vault-locked']) {
      window.__odl.listen(name, ({ payload }) => window.__seen.push([name, payload]));
    }`);

  // The shortest idle lock; it runs from now, as nothing is typed or clicked.
  const settings = await page.request('settings');
  await page.request('setSettings', { value: { ...settings, idleLockMinutes: 1 } });
  const started = Date.now();
  await page.waitUntil('the idle lock', async () => (await page.request('status')).unlocked === false, 90000);
  assert.ok(Date.now() - started >= 59000, `locked after ${Date.now() - started} ms`);
  await page.screen(UNLOCK_TITLE);

  // The page hid its body at the request and locked by itself (a lock
  // forced by the back end would announce false), then showed itself again.
  const seen = await app.driver.executeScript('return window.__seen');
  assert.deepEqual(seen.slice(0, 3), [
    ['vault-lock-request', true],
    ['data-locking', 'true', 'none'],
    ['vault-locked', null],
  ]);
  assert.equal(seen.length, 4, JSON.stringify(seen));
  assert.deepEqual(seen[3].slice(0, 2), ['data-locking', null]);
  assert.notEqual(seen[3][2], 'none');
});

test('closing the window with the vault open saves the last edit, then the application ends', async (t) => {
  const data = dataHome();
  const title = 'Последняя мысль перед закрытием';
  {
    const { app, page } = await session(t, { ...data, remove: () => {} });
    await openVault(app, page);
    await page.click('.entry-list header button[title="Новая запись"]');
    await page.waitUntil('a new page', async () => (await page.texts('.save-indicator.draft')).length === 1);
    await page.type('.title-input', title);
    // At once, before the autosave's own pause has passed.
    await requestClose(app.wid);
    await waitFor('the application to end', async () => !app.running(), 15000);
  }

  // The edit is in the vault.
  const { page } = await session(t, data);
  await page.screen(UNLOCK_TITLE);
  await page.request('unlock', { credential: PASSWORD, recovery: false });
  const listed = await page.request('list', { query: '', filter: 'all', date: '', offset: 0 });
  assert.deepEqual(listed.map((entry) => entry.title), [title]);
});
