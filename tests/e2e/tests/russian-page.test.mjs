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
import { Key } from 'selenium-webdriver';
import { buildDir } from '../lib/app.mjs';
import { journalSession, writeEntry } from '../lib/diary.mjs';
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
