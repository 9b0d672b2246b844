// The planner board with many tasks, in the real application, each board in
// a fresh vault filled through `plannerChange` (5 % of the tasks in the
// trash, 5 % archived):
// - opening: the time from choosing the planner to every card drawn, beside
//   the same number of plain card-sized divs added to the same page in the
//   same run (the two take turns, each from a fresh state);
// - dragging a card across the board and back: the time between frames, its
//   95th percentile against a 60 Hz frame;
// - with the large board open, the anonymous memory of the application's
//   processes.
// Filling 4,500 tasks takes a few minutes.
// A measurement to run by hand (bench/planner-board), not a test.
import { test } from 'node:test';
import { journalSession } from '../tests/e2e/lib/diary.mjs';
import { sleep } from '../tests/e2e/lib/x11.mjs';
import { footprint } from './footprint-memory.mjs';

// ODL_BENCH_BOARDS=1000 measures only the boards of those sizes.
const only = process.env.ODL_BENCH_BOARDS?.split(',').map(Number);
const boards = [
  { tasks: 1000, drag: true },
  { tasks: 4500, drag: false },
].filter((board) => only === undefined || only.includes(board.tasks));
const opens = 5;
const drags = 3;
const fillBatch = 50;
const frame60 = 1000 / 60;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];
// Every 20th task goes to the trash, the one before it to the archive.
const deleted = (index) => index % 20 === 19;
const archived = (index) => index % 20 === 18;

// Fills the board from inside the page: tasks `from` to `to`, spread over
// the inbox and every stage, each saved and then moved to the end of its
// stage; an archived one goes to the completed stage first. A call stays
// well inside WebDriver's script time-out.
const fill = (done, from, to) => {
  const send = (request) => window.__odl.invoke('dispatch', { request });
  (async () => {
    const { stages } = await send({ type: 'plannerOverview' });
    const places = [null, ...stages.map((stage) => stage.id)];
    const completed = stages.find((stage) => stage.completed).id;
    for (let index = from; index < to; index += 1) {
      const id = crypto.randomUUID();
      const draft = { id, title: `Задача ${index}`, document: { type: 'doc', content: [{ type: 'paragraph' }] },
        startDate: null, deadline: index % 3 === 0 ? '2030-01-01' : null, assigneeId: null, revision: 0 };
      await send({ type: 'plannerChange', change: { action: 'save', draft } });
      let revision = 1;
      const archive = index % 20 === 18;
      const stage = archive ? completed : places[index % places.length];
      if (stage !== null) {
        await send({ type: 'plannerChange', change: { action: 'move', id, revision, stage, before: null } });
        revision += 1;
      }
      if (archive) await send({ type: 'plannerChange', change: { action: 'flag', id, revision, field: 'archived', value: true } });
      if (index % 20 === 19) await send({ type: 'plannerChange', change: { action: 'flag', id, revision, field: 'deleted', value: true } });
    }
    done(stages.length);
  })().catch((error) => done(String(error)));
};

// Clicks the planner's mode tab and answers the ms until `count` cards are
// in the page and a frame has been drawn with them.
const openPlanner = (done, count) => {
  const start = performance.now();
  [...document.querySelectorAll('.mode-tabs button')].find((button) => button.textContent.trim() === 'Планер').click();
  const check = () => {
    if (document.querySelectorAll('[data-task-id]').length >= count) {
      requestAnimationFrame(() => done(performance.now() - start));
    } else {
      requestAnimationFrame(check);
    }
  };
  requestAnimationFrame(check);
};

const backToDiary = (done) => {
  [...document.querySelectorAll('.mode-tabs button')].find((button) => button.textContent.trim() === 'Дневник').click();
  const check = () => (document.querySelector('.planner-main') === null ? done(true) : requestAnimationFrame(check));
  requestAnimationFrame(check);
};

// The baseline: `count` plain divs the size of a card, each with a title,
// in columns over the window; answers the ms until the frame that draws
// them has ended (as for the board: the callback of the frame after it), and
// removes them again.
const plainCards = (done, count) => {
  const start = performance.now();
  const board = document.createElement('div');
  board.style.cssText = 'position:fixed;inset:0;z-index:10000;display:grid;grid-auto-flow:column;grid-auto-columns:260px;gap:14px;overflow:auto;background:#1f1d24';
  const columns = 5;
  for (let column = 0; column < columns; column += 1) {
    const list = document.createElement('div');
    list.style.cssText = 'display:flex;flex-direction:column;gap:8px;overflow-y:auto;padding:10px';
    for (let index = column; index < count; index += columns) {
      const card = document.createElement('div');
      card.style.cssText = 'flex:none;height:70px;padding:11px 12px;border:1px solid #ffffff12;border-radius:11px;background:#27252e;color:#ddd;font:600 13.5px sans-serif';
      card.textContent = `Задача ${index}`;
      list.append(card);
    }
    board.append(list);
  }
  document.body.append(board);
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const ms = performance.now() - start;
    board.remove();
    requestAnimationFrame(() => done(ms));
  }));
};

// Records the time between frames while a drag is drawn.
const recordFrames = (done) => {
  window.__benchFrames = [];
  let last = 0;
  const frame = (now) => {
    if (document.body.classList.contains('task-dragging')) {
      if (last !== 0) window.__benchFrames.push(now - last);
      last = now;
    } else {
      last = 0;
    }
    if (window.__benchFrames !== null) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  done(true);
};

async function dragFrames(driver, app) {
  const frames = [];
  for (let run = 0; run < drags; run += 1) {
    await app.page(recordFrames);
    const card = await driver.executeScript(`
      const r = document.querySelector('.planner-inbox [data-task-id] strong').getBoundingClientRect();
      const b = document.querySelector('.kanban-board').getBoundingClientRect();
      return { x: Math.round(r.left + 8), y: Math.round(r.top + r.height / 2), right: Math.round(b.right - 60), top: Math.round(b.top + 120) };`);
    let actions = driver.actions({ async: true }).move({ x: card.x, y: card.y, origin: 'viewport' }).press();
    // Across the board and back, a pointer move every 25 ms for about two seconds.
    const steps = 80;
    for (let step = 0; step <= steps; step += 1) {
      const along = step <= steps / 2 ? step / (steps / 2) : (steps - step) / (steps / 2);
      const x = Math.round(card.x + (card.right - card.x) * along);
      const y = Math.round(card.y + (card.top - card.y) * along);
      actions = actions.move({ x, y, origin: 'viewport', duration: 25 });
    }
    // Released where it was pressed: over its own place, so nothing is sent.
    await actions.move({ x: card.x, y: card.y, origin: 'viewport' }).release().perform();
    await driver.actions({ async: true }).clear();
    frames.push(...(await driver.executeScript('const f = window.__benchFrames; window.__benchFrames = null; return f;')));
  }
  return frames;
}

async function measure(t, { tasks, drag }) {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  let stages = 0;
  const filling = Date.now();
  for (let from = 0; from < tasks; from += fillBatch) {
    stages = await app.page(fill, from, Math.min(tasks, from + fillBatch));
    if (typeof stages !== 'number') throw new Error(`filling the board failed: ${stages}`);
    if (process.env.ODL_BENCH_VERBOSE) console.log(`filled ${Math.min(tasks, from + fillBatch)} tasks in ${Date.now() - filling} ms`);
  }
  let cards = 0;
  for (let index = 0; index < tasks; index += 1) if (!deleted(index) && !archived(index)) cards += 1;

  const openTimes = [];
  const plainTimes = [];
  for (let run = 0; run < opens; run += 1) {
    plainTimes.push(await app.page(plainCards, cards));
    openTimes.push(await app.page(openPlanner, cards));
    if (run + 1 < opens) await app.page(backToDiary);
  }
  await ui.find('.kanban-board');
  await sleep(2000);
  const memory = footprint(app.pid);
  const frames = drag ? await dragFrames(driver, app) : [];
  return { cards, stages, open: median(openTimes), plain: median(plainTimes), frames, memory };
}

const mb = (kb) => (kb / 1024).toFixed(0);

test('planner board with many tasks', { timeout: 1_800_000 }, async (t) => {
  for (const board of boards) {
    // A subtest each: its session ends before the next one starts (a second
    // instance would only hand over to the first).
    let result;
    await t.test(`${board.tasks} tasks`, async (sub) => {
      result = await measure(sub, board);
    });
    const { cards, stages, open, plain, frames, memory } = result;
    console.log(`${board.tasks} tasks, ${cards} on the board over the inbox and ${stages} stages:`);
    console.log(`  opening ${open.toFixed(0)} ms, ${cards} plain card-sized divs ${plain.toFixed(0)} ms (medians of ${opens}): ratio ${(open / plain).toFixed(2)}× (goal ≤ 2×)`);
    const anon = memory.reduce((sum, p) => sum + p.anon, 0);
    const pss = memory.reduce((sum, p) => sum + p.pss, 0);
    console.log(`  with the board open: ${mb(anon)} MB anonymous, ${mb(pss)} MB PSS over ${memory.length} processes (${memory.map((p) => `${p.name} ${mb(p.anon)}`).join(', ')})`);
    if (frames.length > 0) {
      const p95 = percentile(frames, 0.95);
      console.log(`  dragging: median frame ${median(frames).toFixed(1)} ms, 95th percentile ${p95.toFixed(1)} ms (${frames.length} frames): ${(p95 / frame60).toFixed(2)}× a 60 Hz frame (goal ≤ 33 ms, 2×)`);
    }
  }
});
