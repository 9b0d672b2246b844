// The page as a Russian user meets it in the real application: every label
// fits at the default and the smallest window size in both themes (with
// screenshots kept in build/screenshots/), the "/" menu, shortcuts in the
// Russian layout, plural forms, Russian date fields under a non-Russian
// locale, the focus of a new entry and the table tools.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { buildDir } from '../lib/app.mjs';
import { journalSession, writeEntry } from '../lib/diary.mjs';
import { clickAt } from '../lib/input.mjs';
import { lockGroup, resetKeyboard, setLayouts } from '../lib/keyboard.mjs';
import { resize, settledSize, size } from '../lib/x11.mjs';

const screenshots = path.join(buildDir, 'screenshots');

// Waits until the page has painted its last change.
const painted = (app) => app.page((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));

// Resizes the window and waits until the page has laid out at that size.
async function sizeWindow({ app, ui }, width, height) {
  const before = await size(app.wid);
  if (before.width !== width || before.height !== height) {
    await resize(app.wid, width, height);
    await settledSize(app.wid, before);
  }
  await ui.waitUntil(`the page at ${width}×${height}`, () =>
    app.driver.executeScript('return innerWidth === arguments[0] && innerHeight === arguments[1]', width, height));
  await painted(app);
}

// Screenshots of the window in both themes, as `name`-dark.png and -light.png.
async function shoot({ app, driver }, name) {
  mkdirSync(screenshots, { recursive: true });
  for (const theme of ['dark', 'light']) {
    await driver.executeScript('document.documentElement.setAttribute("data-theme", arguments[0])', theme);
    await painted(app);
    writeFileSync(path.join(screenshots, `${name}-${theme}.png`), Buffer.from(await driver.takeScreenshot(), 'base64'));
  }
}

// Every visible label of the sidebar, the header, the entry list's head, the
// editor's toolbar and the footer that does not fit its box: cut (its
// scroll width above its client width) or wrapped onto a second line.
const unfitLabels = (driver) => driver.executeScript(`
  const areas = '.sidebar, .compact-nav, .journal-top, .entry-list > header, .editor-tools, .journal-footer, .document-date';
  const found = [];
  for (const area of document.querySelectorAll(areas)) {
    const walker = document.createTreeWalker(area, NodeFilter.SHOW_TEXT);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      if (!text.data.trim()) continue;
      let box = text.parentElement;
      if (!box.getClientRects().length || getComputedStyle(box).visibility === 'hidden') continue;
      while (getComputedStyle(box).display.startsWith('inline') && box !== area) box = box.parentElement;
      // A box that clips its content hides what sticks out of the text's box.
      for (let clip = box.parentElement; clip && clip !== area.parentElement; clip = clip.parentElement) {
        if (getComputedStyle(clip).overflowX !== 'visible' && clip.scrollWidth > clip.clientWidth) {
          found.push({ text: text.data.trim(), clippedBy: clip.className, scrollWidth: clip.scrollWidth, clientWidth: clip.clientWidth });
        }
      }
      const range = document.createRange();
      range.selectNodeContents(text);
      const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
      if (box.scrollWidth > box.clientWidth || lines.size > 1) {
        found.push({ text: text.data.trim(), scrollWidth: box.scrollWidth, clientWidth: box.clientWidth, lines: lines.size });
      }
    }
  }
  // The toolbar keeps its tools on one row.
  const tools = document.querySelector('.editor-tools');
  if (tools) {
    const rows = new Set([...tools.children].filter((c) => c.getClientRects().length)
      .map((c) => Math.round(c.getBoundingClientRect().top + c.getBoundingClientRect().height / 2)));
    if (rows.size > 1) {
      const widths = [...tools.children].map((c) => Math.round(c.getBoundingClientRect().width));
      found.push({ text: 'the editor toolbar', rows: rows.size, widths, room: tools.parentElement.clientWidth });
    }
  }
  return found;`);

test('every label fits at 1280×840 and 640×540 in both themes', async (t) => {
  const session = await journalSession(t);
  const { app, driver } = session;
  await writeEntry(session, 'Вечер у моря', 'Сегодня тихо. Волны, ветер и немного солнца.');
  mkdirSync(screenshots, { recursive: true });
  const faults = [];
  for (const [width, height] of [[1280, 840], [1100, 840], [1050, 840], [640, 540]]) {
    await sizeWindow(session, width, height);
    for (const theme of ['dark', 'light']) {
      await driver.executeScript('document.documentElement.setAttribute("data-theme", arguments[0])', theme);
      await painted(app);
      if (width === 1280 || width === 640) {
        writeFileSync(path.join(screenshots, `journal-${width}x${height}-${theme}.png`),
          Buffer.from(await driver.takeScreenshot(), 'base64'));
      }
      for (const label of await unfitLabels(driver)) faults.push({ width, theme, ...label });
      // The breadcrumb never ends in its separator.
      const last = await driver.executeScript(`
        const shown = [...document.querySelector('.breadcrumb')?.children ?? []].filter((c) => c.getClientRects().length);
        return shown.length ? shown[shown.length - 1].tagName.toLowerCase() : ''`);
      if (last !== 'span' && last !== '') faults.push({ width, theme, breadcrumbEndsWith: last });
    }
  }
  assert.deepEqual(faults, []);
});

// The effective opacity of `element` and the alpha of its own background.
const solidity = (driver, css) => driver.executeScript(`
  const element = document.querySelector(arguments[0]);
  let opacity = 1;
  for (let at = element; at; at = at.parentElement) opacity *= Number(getComputedStyle(at).opacity);
  const background = getComputedStyle(element).backgroundColor;
  const alpha = /rgba\\(.*,\\s*([\\d.]+)\\)$/.exec(background);
  return { opacity, backgroundAlpha: alpha ? Number(alpha[1]) : 1 };`, css);

test('the "/" menu opens solid and on top of the text', async (t) => {
  const session = await journalSession(t);
  const { driver, ui } = session;
  await writeEntry(session, 'Меню', 'Первая строка');
  await (await ui.find('.journal-prose')).sendKeys(Key.END, Key.ENTER, '/');
  await ui.find('.block-menu');
  assert.deepEqual(await solidity(driver, '.block-menu'), { opacity: 1, backgroundAlpha: 1 });
  // It opens under the line of the "/", not under the toolbar's button.
  const [menuTop, lineBottom] = await driver.executeScript(`
    const lines = document.querySelectorAll('.journal-prose > p');
    return [document.querySelector('.block-menu').getBoundingClientRect().top,
      lines[lines.length - 1].getBoundingClientRect().bottom];`);
  assert.ok(menuTop >= lineBottom - 8 && menuTop <= lineBottom + 12, `the menu at ${menuTop}, the line ends at ${lineBottom}`);
  // Its items are what shows at their place: nothing of the text is above them.
  const onTop = await driver.executeScript(`
    return [...document.querySelectorAll('.block-menu [role=menuitem]')].slice(0, 3).map((item) => {
      const r = item.getBoundingClientRect();
      return item.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
    });`);
  assert.deepEqual(onTop, [true, true, true]);
  // A checklist from it, for the screenshots of the menu and the check boxes.
  await ui.click('.block-menu [role=menuitem]:nth-child(6)');
  await (await ui.find('.journal-prose')).sendKeys('Купить хлеб', Key.ENTER, 'Позвонить маме');
  await ui.click('.journal-prose li[data-type=taskItem] input');
  await shoot(session, 'checklist');
  await (await ui.find('.journal-prose')).sendKeys(Key.END, Key.ENTER, Key.ENTER, '/');
  await ui.find('.block-menu');
  await shoot(session, 'block-menu');
  // The toolbar stays readable over scrolled text without any blur.
  await (await ui.find('.journal-prose')).sendKeys(Key.ESCAPE);
  assert.equal((await solidity(driver, '.editor-tools')).backgroundAlpha, 1);
});

test('a new entry starts in its title, Enter goes on to the text, Ctrl+N works in the Russian layout', async (t) => {
  setLayouts('us,ru');
  t.after(resetKeyboard);
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const active = () => driver.executeScript('return document.activeElement?.className ?? ""');
  const opened = async () => {
    await ui.waitUntil('a new page', async () => (await ui.saveStatus()) === 'draft');
    await ui.waitUntil('the focus in the title', async () => (await active()) === 'title-input');
  };

  await ui.click('.entry-list header button[title="Новая запись"]');
  await opened();
  await driver.switchTo().activeElement().sendKeys('Утро', Key.ENTER);
  assert.match(await active(), /journal-prose/);
  await driver.switchTo().activeElement().sendKeys('Текст сразу после названия');
  await ui.waitUntil('the entry to be saved', async () => (await ui.saveStatus()) === 'saved');
  assert.deepEqual(await ui.texts('.journal-prose p'), ['Текст сразу после названия']);

  // The key N of the Russian layout types "т"; Ctrl with it still opens a new entry.
  await driver.executeScript(`window.__keys = [];
    addEventListener('keydown', (e) => e.ctrlKey && e.key !== 'Control' && window.__keys.push(e.key + ' ' + e.code), true);`);
  lockGroup(1);
  execFileSync('xdotool', ['windowactivate', '--sync', String(app.wid), 'key', 'ctrl+Cyrillic_te']);
  await opened();
  assert.deepEqual(await driver.executeScript('return window.__keys'), ['т KeyN']);
});

test('the word count reads in Russian plural forms', async (t) => {
  const session = await journalSession(t);
  const { driver, ui } = session;
  await writeEntry(session, 'Счёт', 'слово');
  const count = () => driver.executeScript(
    'return [...document.querySelectorAll(".journal-footer > span:not(.footer-private)")].map((s) => s.textContent).join()');
  await ui.waitUntil('one word', async () => (await count()) === '1 слово');
  for (const [words, shown] of [[2, '2 слова'], [4, '4 слова'], [5, '5 слов'], [11, '11 слов'], [21, '21 слово'], [22, '22 слова']]) {
    await driver.executeScript(`document.querySelector('.journal-prose').editor.commands.setContent(
      { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: Array(arguments[0]).fill('слово').join(' ') }] }] },
      { emitUpdate: true })`, words);
    await ui.waitUntil(`the count of ${words}`, async () => (await count()) === shown);
  }
});

test('date fields are Russian under a non-Russian locale', async (t) => {
  const session = await journalSession(t, { env: { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: '' } });
  const { driver, ui } = session;
  await writeEntry(session, 'Дата', 'текст');
  assert.deepEqual(await driver.executeScript('return [navigator.language, document.documentElement.lang]'), ['ru-RU', 'ru']);
  // The field shows day, month and year in that order ("26.12.2026", not
  // "12/26/2026"): the arrow key changes the field under the pointer, the
  // first one, and that is the day.
  const field = await ui.find('.document-date input[type=date]');
  await ui.setField('.document-date input[type=date]', '2026-12-26');
  await ui.waitUntil('the date set', async () => (await ui.texts('.document-date .weekday')).join() === 'суббота');
  const start = await driver.executeScript(
    'const r = arguments[0].getBoundingClientRect(); return [r.left + 8, r.top + r.height / 2];', field);
  await clickAt(session.app.wid, start);
  await driver.actions().sendKeys(Key.ARROW_UP).perform();
  await ui.waitUntil('the next day', async () => (await field.getAttribute('value')) === '2026-12-27');
  await ui.waitUntil('its weekday', async () => (await ui.texts('.document-date .weekday')).join() === 'воскресенье');
});

test('the table tools take no room in the text', async (t) => {
  const session = await journalSession(t);
  const { driver, ui } = session;
  await writeEntry(session, 'Таблица', 'Строка над таблицей');
  await (await ui.find('.journal-prose')).sendKeys(Key.END, Key.ENTER);
  await (await ui.button('Добавить блок')).click();
  await ui.click('.block-menu [role=menuitem]:nth-child(9)');
  await ui.find('.table-tools');
  const layout = () => driver.executeScript(`
    const top = (css) => Math.round(document.querySelector(css).getBoundingClientRect().top);
    return { text: top('.journal-prose > p'), table: top('.journal-prose table') };`);
  const withTools = await layout();
  const line = await driver.executeScript(`
    const r = document.querySelector('.journal-prose > p').getBoundingClientRect();
    return [r.left + 10, r.top + r.height / 2];`);
  await clickAt(session.app.wid, line);
  await ui.waitUntil('the tools to go', async () => (await driver.findElements(By.css('.table-tools'))).length === 0);
  assert.deepEqual(await layout(), withTools);
  // Shown again, they stand above the table, clear of its cells.
  await ui.click('.journal-prose td');
  const tools = await ui.find('.table-tools');
  const [toolsBottom, tableTop] = await driver.executeScript(
    'return [arguments[0].getBoundingClientRect().bottom, document.querySelector(".journal-prose table").getBoundingClientRect().top]', tools);
  assert.ok(toolsBottom <= tableTop, `tools end at ${toolsBottom}, the table starts at ${tableTop}`);
  assert.deepEqual(await layout(), withTools);
});
