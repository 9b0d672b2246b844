// The journal as a test meets it: odl-automation in a fresh data folder with
// a new vault, and small helpers to find, click and read the page's elements,
// to reach the open entry's editor and to lock and unlock the vault. Every
// helper waits for a condition of the page, never for a fixed time.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { By, until } from 'selenium-webdriver';
import { dataHome, drive } from './app.mjs';

export const PASSWORD = 'тихий вечер у моря';
const WAIT = 15000;
const AUTOMATIC_BACKUP_FAILED = 'Не удалось создать автоматическую копию. Повторите в настройках.';

// Helpers bound to one WebDriver session.
export function pageHelpers(driver) {
  const find = (css) => driver.wait(until.elementLocated(By.css(css)), WAIT, `nothing matches ${css}`);
  const texts = (css) => driver.executeScript(
    'return [...document.querySelectorAll(arguments[0])].map((element) => element.textContent)', css);
  // WebKitWebDriver sometimes cannot read a script's result back while a
  // native menu or dialog has just closed; a probe then simply asks again.
  const waitUntil = (what, probe, ms = WAIT) => driver.wait(async () => {
    try {
      return Boolean(await probe());
    } catch (error) {
      if (String(error?.message).includes('Could not parse script result')) return false;
      throw error;
    }
  }, ms, `timed out: ${what}`);
  return {
    find,
    texts,
    waitUntil,
    click: async (css) => (await find(css)).click(),
    // Types into the element; when a re-render replaced it between finding
    // and typing (WebDriver then refuses before any key is sent), finds it
    // again.
    type: async (css, ...keys) => {
      for (let attempt = 1; ; attempt += 1) {
        try {
          return await (await find(css)).sendKeys(...keys);
        } catch (error) {
          const replaced = error?.name === 'StaleElementReferenceError' || error?.name === 'NoSuchElementError';
          if (!replaced || attempt === 3) throw error;
        }
      }
    },
    // The button with this exact title (toolbar and icon buttons carry one).
    button: (title) => find(`button[title="${title}"]`),
    // Sets an input as its own picker would.
    setField: (css, value) => driver.executeScript(`
      const input = document.querySelector(arguments[0]);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[1]);
      input.dispatchEvent(new Event('input', { bubbles: true }));`, css, value),
    // The shell's error toast, or '' while none shows. The automatic backup
    // reports its own failures there at its own times; they are not the
    // journal's and are left out.
    errorToast: async () => {
      const text = (await texts('.toast.error span')).join('');
      return text === AUTOMATIC_BACKUP_FAILED ? '' : text;
    },
    closeError: () => driver.executeScript('document.querySelector(".toast.error .toast-close")?.click()'),
    saveStatus: () => driver.executeScript(
      'const s = document.querySelector(".save-indicator"); return s ? [...s.classList].find((c) => c !== "save-indicator") : null'),
    // The open entry's editor: its document as JSON and its schema's HTML.
    editorJson: () => driver.executeScript('return document.querySelector(".journal-prose").editor.getJSON()'),
    editorHtml: () => driver.executeScript('return document.querySelector(".journal-prose").editor.getHTML()'),
    // Selects from..to (the editor's positions) in the open entry's editor;
    // answers the middle of the selection's box, in page pixels.
    selectText: (from, to) => driver.executeScript(`
      const editor = document.querySelector('.journal-prose').editor;
      editor.commands.focus();
      editor.commands.setTextSelection({ from: arguments[0], to: arguments[1] });
      const box = window.getSelection().getRangeAt(0).getBoundingClientRect();
      return [box.left + box.width / 2, box.top + box.height / 2];`, from, to),
  };
}

// odl-automation in a fresh data folder (or in `data`, from dataHome), once
// its window shows; ended, and the folder removed, when the test ends.
// `prepare` (given the data home) runs before the application starts; `env`
// holds variables added to its environment.
export async function appSession(t, { prepare, data = dataHome(), env } = {}) {
  await prepare?.(data.home);
  const app = await drive(data.home, env);
  t.after(async () => {
    await app.close();
    data.remove();
  });
  return { app, data, driver: app.driver, ui: pageHelpers(app.driver) };
}

// Creates a vault on the create screen and confirms its recovery key;
// answers once the journal shows.
export async function createVault({ driver, ui }) {
  await ui.find('.create-form input');
  const [password, again] = await driver.findElements(By.css('.create-form input'));
  await password.sendKeys(PASSWORD);
  await again.sendKeys(PASSWORD);
  await ui.click('.create-form button[type=submit]');
  const key = await (await ui.find('code.recovery-code')).getText();
  await ui.type('.recovery-form input', key);
  await ui.click('.recovery-form button[type=submit]');
  await ui.find('.workspace');
}

// odl-automation with a new vault whose recovery key has been confirmed,
// showing the empty journal (options as for appSession).
export async function journalSession(t, options) {
  const session = await appSession(t, options);
  await createVault(session);
  return session;
}

// The back end's answer to `request` sent through the page's bridge of
// `app`; throws the refusal's text.
export async function dispatch(app, request) {
  const reply = await app.invoke('dispatch', { request });
  if ('error' in reply) throw new Error(String(reply.error));
  return reply.ok;
}

// Opens a new entry with `title` and `body` (typed into the editor), waits
// until it is saved and answers it as the back end stores it.
export async function writeEntry({ app, ui }, title, body = '') {
  await ui.click('.entry-list header button[title="Новая запись"]');
  await ui.waitUntil('a new page', async () => (await ui.saveStatus()) === 'draft');
  await ui.type('.title-input', title);
  if (body) {
    await ui.click('.journal-prose');
    await ui.type('.journal-prose', body);
  }
  await ui.waitUntil('the entry to be saved', async () => (await ui.saveStatus()) === 'saved');
  const rows = await dispatch(app, { type: 'list', query: '', filter: 'all', date: '', offset: 0 });
  const row = rows.find((summary) => summary.title === title);
  return dispatch(app, { type: 'get', id: row.id });
}

// Unlocks with the password once the unlock screen shows; answers when the
// journal shows again.
export async function unlock({ ui }) {
  await ui.waitUntil('the unlock screen', async () => (await ui.texts('.welcome-inner h1')).join() === 'С возвращением.');
  await ui.type('.welcome-inner input[type=password]', PASSWORD);
  await ui.click('.welcome-inner button[type=submit]');
  await ui.find('.workspace');
}

// Locks through the sidebar and unlocks again.
export async function lockAndUnlock(session) {
  await session.ui.click('.sidebar-bottom .nav-item:nth-child(2)');
  await unlock(session);
}

// Makes a stand-in browser the desktop's default application for web and
// mail links in the data home `home` (links open through the desktop's
// default-application lookup, which reads the XDG folders). Answers a
// function giving the addresses it was asked to open, in order.
export function defaultBrowser(home) {
  const opened = path.join(home, 'opened-links.txt');
  const script = path.join(home, 'browser.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(path.join(home, 'applications'), { recursive: true });
  writeFileSync(path.join(home, 'applications', 'odl-e2e-browser.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Browser', `Exec=${script} %u`, 'NoDisplay=true',
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;', '',
  ].join('\n'));
  mkdirSync(path.join(home, '.config'), { recursive: true });
  writeFileSync(path.join(home, '.config', 'mimeapps.list'), [
    '[Default Applications]',
    ...['http', 'https', 'mailto'].map((scheme) => `x-scheme-handler/${scheme}=odl-e2e-browser.desktop`), '',
  ].join('\n'));
  return () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
}
