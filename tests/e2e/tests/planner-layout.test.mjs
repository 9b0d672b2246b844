// The planner board's layout in the real application at the window sizes a
// user meets: with four stages of cards the edge buttons show only where the
// board can scroll and never over a card, none shows when everything fits,
// and every tab label fits down to the smallest window. Screenshots of the
// board are kept in build/screenshots/.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { buildDir } from '../lib/app.mjs';
import { parseXwd, toPng } from '../lib/xwd.mjs';
import { dispatch, journalSession } from '../lib/diary.mjs';
import { resize, settledSize, size } from '../lib/x11.mjs';

const exec = promisify(execFile);
const screenshots = path.join(buildDir, 'screenshots');
const emptyDoc = { type: 'doc', content: [{ type: 'paragraph' }] };

const painted = (app) => app.page((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));

const step = (what) => process.env.ODL_E2E_VERBOSE && console.log(new Date().toISOString(), what);

async function sizeWindow({ app, ui }, width, height) {
  const before = await size(app.wid);
  step(`size before ${JSON.stringify(before)}`);
  if (before.width !== width || before.height !== height) {
    await resize(app.wid, width, height);
    await settledSize(app.wid, before);
  }
  await ui.waitUntil(`the page at ${width}×${height}`, () =>
    app.driver.executeScript('return innerWidth === arguments[0] && innerHeight === arguments[1]', width, height));
  step('sized');
  await painted(app);
  step('painted');
}

// The board's scroll room, the edge buttons shown, the cards (clipped to the
// board) that a button covers, and the tab labels that do not fit.
const layout = (driver) => driver.executeScript(`
  const board = document.querySelector('.kanban-board');
  const clip = board.getBoundingClientRect();
  const buttons = [...document.querySelectorAll('.board-edge')].filter((b) => b.getClientRects().length);
  const covered = [];
  for (const button of buttons) {
    const b = button.getBoundingClientRect();
    for (const card of board.querySelectorAll('.planner-card')) {
      const c = card.getBoundingClientRect();
      const left = Math.max(c.left, clip.left), right = Math.min(c.right, clip.right);
      const top = Math.max(c.top, clip.top), bottom = Math.min(c.bottom, clip.bottom);
      if (left >= right || top >= bottom) continue;
      if (b.left < right && b.right > left && b.top < bottom && b.bottom > top) covered.push(button.className + ' over ' + card.dataset.taskId);
    }
  }
  const unfit = [];
  for (const row of document.querySelectorAll('.mode-tabs, .planner-filters')) {
    if (row.scrollWidth > row.clientWidth) unfit.push({ row: row.className, scrollWidth: row.scrollWidth, clientWidth: row.clientWidth });
  }
  for (const label of document.querySelectorAll('.mode-tabs button, .mode-tabs h1, .planner-filters button')) {
    const range = document.createRange();
    range.selectNodeContents(label);
    const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
    if (label.scrollWidth > label.clientWidth || lines.size > 1) unfit.push({ text: label.textContent.trim(), scrollWidth: label.scrollWidth, clientWidth: label.clientWidth });
  }
  return {
    room: board.scrollWidth - board.clientWidth,
    buttons: buttons.map((b) => b.classList.contains('left') ? 'left' : 'right').sort(),
    covered,
    unfit,
  };`);

test('the board at 1280×840, 1920×1000 and 640×540: edge buttons, cards and tab labels', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const overview = await dispatch(app, { type: 'plannerOverview' });
  const stages = [...overview.stages, { id: randomUUID(), title: 'Проверка', completed: false }];
  await dispatch(app, { type: 'plannerChange', change: { action: 'stages', stages, revision: overview.revision, removed: null, destination: null } });
  let index = 0;
  for (const stage of [null, ...stages]) {
    for (let card = 0; card < 3; card += 1) {
      const id = randomUUID();
      const draft = { id, title: `Задача ${++index}`, document: emptyDoc, startDate: null, deadline: index % 2 ? '2030-01-15' : null, assigneeId: null, revision: 0 };
      await dispatch(app, { type: 'plannerChange', change: { action: 'save', draft } });
      if (stage !== null) await dispatch(app, { type: 'plannerChange', change: { action: 'move', id, revision: 1, stage: stage.id, before: null } });
    }
  }
  if (process.env.ODL_E2E_VERBOSE) console.log('filled');
  await driver.executeScript(`[...document.querySelectorAll('.mode-tabs button')].find((b) => b.textContent.trim() === 'Планер').click()`);
  await ui.waitUntil('every card drawn', async () => (await driver.executeScript('return document.querySelectorAll("[data-task-id]").length')) === index);
  mkdirSync(screenshots, { recursive: true });
  // The window as the X server shows it (WebDriver's own screenshot of this
  // page does not come back under Xvfb).
  const shoot = async (name) => {
    await painted(app);
    const { stdout } = await exec('xwd', ['-silent', '-id', String(app.wid)], { encoding: 'buffer', maxBuffer: 64 << 20 });
    writeFileSync(path.join(screenshots, `${name}.png`), toPng(parseXwd(stdout)));
  };
  const settledLayout = async (what, probe) => {
    let seen;
    try {
      await ui.waitUntil(what, async () => probe((seen = await layout(driver))));
      step(`${what}: ${JSON.stringify(seen)}`);
    } catch (error) {
      throw new Error(`${what}: ${JSON.stringify(seen)}`, { cause: error });
    }
    return seen;
  };
  const scrollBoard = (to) => driver.executeScript(`
    const board = document.querySelector('.kanban-board');
    board.style.scrollBehavior = 'auto';
    board.scrollLeft = arguments[0] === 'end' ? board.scrollWidth : 0;
    board.style.scrollBehavior = '';`, to);

  if (process.env.ODL_E2E_VERBOSE) console.log('drawn');
  // Four columns do not fit beside the rail: the board scrolls to the right only.
  await sizeWindow(session, 1280, 840);
  let seen = await settledLayout('the right button at 1280×840', (l) => l.buttons.join() === 'right');
  assert.ok(seen.room > 0, 'the board overflows at 1280×840');
  assert.deepEqual(seen.covered, []);
  await shoot('planner-board-1280x840');
  // Scrolled to its end it scrolls back only.
  await scrollBoard('end');
  seen = await settledLayout('the left button at the end', (l) => l.buttons.join() === 'left');
  assert.deepEqual(seen.covered, []);
  await scrollBoard('start');
  await settledLayout('the right button again', (l) => l.buttons.join() === 'right');

  // At 1920×1000 every column fits: no button.
  await sizeWindow(session, 1920, 1000);
  seen = await settledLayout('no button at 1920×1000', (l) => l.buttons.length === 0);
  assert.ok(seen.room <= 1, `nothing to scroll at 1920×1000 (room ${seen.room})`);
  await shoot('planner-board-1920x1000');

  // The smallest window: every tab label fits, and the buttons still cover no card.
  await sizeWindow(session, 640, 540);
  seen = await settledLayout('a button at 640×540', (l) => l.buttons.length > 0);
  assert.deepEqual(seen.unfit, []);
  assert.deepEqual(seen.covered, []);
  await shoot('planner-board-640x540');
  for (const width of [1280, 1920]) {
    await sizeWindow(session, width, width === 1280 ? 840 : 1000);
    assert.deepEqual((await layout(driver)).unfit, [], `tab labels at ${width}`);
  }
});
