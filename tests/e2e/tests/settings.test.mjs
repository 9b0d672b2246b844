// The settings modal in the real application: the theme, the idle lock, a
// backup through the native save dialog, the way into the restore modal, and
// a password change after which only the new password unlocks.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { dispatch, journalSession, PASSWORD } from '../lib/diary.mjs';
import { chooseInDialog } from '../lib/x11.mjs';

const NEW_PASSWORD = 'новый пароль для дневника';

// Chooses an option of a select as its user would, through the change event the page listens to.
const choose = (driver, css, value) => driver.executeScript(`
  const select = document.querySelector(arguments[0]);
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, arguments[1]);
  select.dispatchEvent(new Event('change', { bubbles: true }));`, css, value);

test('the settings modal changes the theme, the idle lock and the password, makes a backup and opens the restore modal', async (t) => {
  const session = await journalSession(t);
  const { app, data, driver, ui } = session;
  const notice = (text) => ui.waitUntil(`the notice ${text}`, async () => (await ui.texts('.toast[role=status]')).join().includes(text));
  // The modal's button whose text begins with `text`.
  const inModal = (text) => driver.findElement(By.xpath(`//dialog//button[starts-with(normalize-space(), '${text}')]`));
  await (await ui.button('Настройки')).click();
  await ui.find('.modal .settings-section');

  await choose(driver, '.appearance-setting select', 'light');
  await ui.waitUntil('the light theme', async () =>
    (await driver.executeScript('return document.documentElement.dataset.theme')) === 'light')
    .catch(async (error) => {
      // Seen once in a full run and never alone: say what the row showed.
      const row = await driver.executeScript(`
        const row = document.querySelector('.appearance-setting');
        const select = row?.querySelector('select');
        return JSON.stringify({ text: row?.textContent, value: select?.value, disabled: select?.disabled,
          theme: document.documentElement.dataset.theme, modals: document.querySelectorAll('.modal').length });`);
      throw new Error(`${error.message}; the theme row: ${row}`);
    });
  assert.deepEqual(await dispatch(app, { type: 'appearance' }), { theme: 'light' });

  await choose(driver, '.idle-lock-settings select', '5');
  await notice('Настройка сохранена');
  assert.equal((await dispatch(app, { type: 'settings' })).idleLockMinutes, 5);
  await choose(driver, '.idle-lock-settings select', 'custom');
  const minutes = await ui.find('.idle-lock-custom input[type=number]');
  assert.equal(await minutes.getAttribute('value'), '5');
  await minutes.clear();
  await minutes.sendKeys('45');
  await ui.click('.idle-lock-custom button[type=submit]');
  await ui.waitUntil('45 minutes stored', async () => (await dispatch(app, { type: 'settings' })).idleLockMinutes === 45);

  const archive = path.join(data.home, 'settings.odlbackup');
  await (await inModal('Создать резервную копию')).click();
  await chooseInDialog('Зашифрованная резервная копия', 'ctrl+a', archive);
  await notice('Резервная копия сохранена');
  assert.ok(existsSync(archive));

  const [newPassword, again] = await driver.findElements(By.css('.modal input[type=password]'));
  await newPassword.sendKeys(NEW_PASSWORD);
  await again.sendKeys(NEW_PASSWORD.slice(0, -1));
  const changeButton = await inModal('Сменить пароль');
  assert.equal(await changeButton.isEnabled(), false, 'disabled while the fields differ');
  await again.sendKeys(NEW_PASSWORD.slice(-1));
  await changeButton.click();
  await notice('Пароль изменён.');
  assert.deepEqual(await driver.executeScript('return [...document.querySelectorAll(".modal input[type=password]")].map((input) => input.value)'), ['', '']);

  await (await inModal('Восстановить из копии')).click();
  await ui.waitUntil('the restore modal', async () => (await ui.texts('.modal h2')).join() === 'Восстановить из копии');
  assert.equal((await ui.texts('.modal .settings-section')).length, 0, 'the settings modal made way for it');
  await ui.click('.modal .modal-header button');

  await dispatch(app, { type: 'lock' });
  await assert.rejects(dispatch(app, { type: 'unlock', credential: PASSWORD, recovery: false }));
  assert.equal(await dispatch(app, { type: 'unlock', credential: NEW_PASSWORD, recovery: false }), true);
});
