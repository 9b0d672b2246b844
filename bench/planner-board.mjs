// The planner board with many tasks, in the real application: the time from
// choosing the planner to every card drawn, and the frame times while a card
// is dragged across the board. Each board size runs in a fresh vault; the
// figures of 1,000 tasks are printed beside those of 100 and as their ratio.
// Filling the larger board takes about a minute.
// A measurement to run by hand (bench/planner-board), not a test.
import { test } from 'node:test';
import { journalSession } from '../tests/e2e/lib/diary.mjs';

const sizes = [100, 1000];
const opens = 5;
const drags = 3;
const fillBatch = 50;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

// Fills the board from inside the page: tasks `from` to `to`, spread over
// the inbox and every stage, each saved and then moved to the end of its
// stage. A call stays well inside WebDriver's script time-out.
const fill = (done, from, to) => {
  const send = (request) => window.__odl.invoke('dispatch', { request });
  (async () => {
    const { stages } = await send({ type: 'plannerOverview' });
    const places = [null, ...stages.map((stage) => stage.id)];
    for (let index = from; index < to; index += 1) {
      const id = crypto.randomUUID();
      const draft = { id, title: `Задача ${index}`, document: { type: 'doc', content: [{ type: 'paragraph' }] },
        startDate: null, deadline: index % 3 === 0 ? '2030-01-01' : null, assigneeId: null, revision: 0 };
      await send({ type: 'plannerChange', change: { action: 'save', draft } });
      const stage = places[index % places.length];
      if (stage !== null) await send({ type: 'plannerChange', change: { action: 'move', id, revision: 1, stage, before: null } });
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

async function measure(t, count) {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  let stages = 0;
  const filling = Date.now();
  for (let from = 0; from < count; from += fillBatch) {
    stages = await app.page(fill, from, Math.min(count, from + fillBatch));
    if (typeof stages !== 'number') throw new Error(`filling the board failed: ${stages}`);
    if (process.env.ODL_BENCH_VERBOSE) console.log(`filled ${Math.min(count, from + fillBatch)} tasks in ${Date.now() - filling} ms`);
  }

  const openTimes = [];
  for (let run = 0; run < opens; run += 1) {
    openTimes.push(await app.page(openPlanner, count));
    if (run + 1 < opens) await app.page(backToDiary);
  }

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
  await ui.find('.kanban-board');
  return { open: median(openTimes), frame: median(frames), p95: percentile(frames, 0.95), frames: frames.length, stages };
}

test('planner board with many tasks', { timeout: 600_000 }, async (t) => {
  const results = new Map();
  for (const count of sizes) {
    // A subtest each: its session ends before the next one starts (a second
    // instance would only hand over to the first).
    let result;
    await t.test(`${count} tasks`, async (sub) => {
      result = await measure(sub, count);
    });
    results.set(count, result);
    console.log(`${count} tasks over the inbox and ${result.stages} stages: ${result.open.toFixed(0)} ms to the cards shown (median of ${opens});` +
      ` dragging: median frame ${result.frame.toFixed(1)} ms, 95th percentile ${result.p95.toFixed(1)} ms (${result.frames} frames)`);
  }
  const [small, large] = sizes.map((count) => results.get(count));
  console.log(`${sizes[1]} ÷ ${sizes[0]} tasks: opening ${(large.open / small.open).toFixed(2)}×,` +
    ` median frame ${(large.frame / small.frame).toFixed(2)}×, 95th percentile frame ${(large.p95 / small.p95).toFixed(2)}×;` +
    ` ${sizes[1]} tasks' 95th percentile frame is ${(large.p95 / (1000 / 60)).toFixed(2)}× a 60 Hz frame`);
});
