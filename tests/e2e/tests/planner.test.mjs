// The planner board in the real application, driven with WebDriver pointer
// actions: a task made in its dialog, a short press-and-move that opens the
// task instead of dragging it, a drag to a stage that makes one move, a
// release over the card's own place that changes nothing, and a drop while
// the title search hides some cards of the column.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { randomUUID } from 'node:crypto';
import { Origin } from 'selenium-webdriver';
import { dispatch, journalSession } from '../lib/diary.mjs';
import { holds } from '../lib/x11.mjs';

const emptyDoc = { type: 'doc', content: [{ type: 'paragraph' }] };

// Saves a new task (at the end of the inbox) and, given a stage, moves it to
// the end of that stage; answers its id.
async function newTask(app, title, stage = null) {
  const id = randomUUID();
  const draft = { id, title, document: emptyDoc, startDate: null, deadline: null, assigneeId: null, revision: 0 };
  await dispatch(app, { type: 'plannerChange', change: { action: 'save', draft } });
  if (stage !== null) {
    await dispatch(app, { type: 'plannerChange', change: { action: 'move', id, revision: 1, stage, before: null } });
  }
  return id;
}

const revision = async (app) => (await dispatch(app, { type: 'plannerOverview' })).revision;

test('cards are made, opened, dragged between stages and dropped under a filter', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const { stages } = await dispatch(app, { type: 'plannerOverview' });
  assert.ok(stages.length >= 2, 'a new vault has its default stages');
  const [first, second] = stages;

  // Three cards in the second stage and one in the inbox for the filtered drop.
  const a = await newTask(app, 'Отчёт за квартал', second.id);
  const b = await newTask(app, 'Звонок поставщику', second.id);
  const c = await newTask(app, 'Письмо юристу', second.id);
  const d = await newTask(app, 'Отчёт для банка');

  await driver.executeScript(`[...document.querySelectorAll('.mode-tabs button')].find((b) => b.textContent.trim() === 'Планер').click()`);
  await ui.find('.kanban-board');

  const listIds = (stage) => driver.executeScript(
    `return [...document.querySelectorAll('[data-task-list="' + arguments[0] + '"] > [data-task-id]')].map((e) => e.dataset.taskId)`, stage);
  const rectOf = (css) => driver.executeScript(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height) };`, css);
  const cardCss = (id) => `[data-task-id="${id}"]`;
  const settled = () => ui.waitUntil('no change in flight', async () =>
    (await driver.executeScript('return document.querySelector(".task-saving, .planner-transfer-status") === null')));
  // Presses the card's title, moves through `points` (viewport coordinates,
  // a frame or two apart so the drag's frame loop runs) and releases.
  async function dragCard(id, points) {
    const box = await rectOf(`${cardCss(id)} .planner-card-open strong`);
    const start = { x: box.x + 8, y: box.y + Math.round(box.h / 2) };
    let actions = driver.actions({ async: true }).move({ ...start, origin: Origin.VIEWPORT }).press();
    for (const point of points(start)) actions = actions.move({ ...point, origin: Origin.VIEWPORT, duration: 50 }).pause(40);
    await actions.release().perform();
    await driver.actions({ async: true }).clear();
  }

  // A task made in its dialog lands at the end of the inbox.
  await ui.click('.entry-list header button[aria-label="Новая задача"]');
  await ui.type('dialog.task-dialog input[aria-label="Название задачи"]', 'Купить билеты');
  await ui.click('dialog.task-dialog .task-dialog-footer button.primary');
  await ui.waitUntil('the dialog closed', async () =>
    (await driver.executeScript('return document.querySelector("dialog.task-dialog") === null')));
  await ui.waitUntil('the new card in the inbox', async () => (await listIds('')).length === 2);
  const cards = await dispatch(app, { type: 'plannerCards', view: 'active', after: null });
  const made = cards.find((task) => task.title === 'Купить билеты');
  assert.ok(made, 'the back end holds the new task');
  assert.deepEqual(await listIds(''), [d, made.id]);

  // A press that moves 5 px is a click: the task opens, nothing moves.
  const before5 = await revision(app);
  await dragCard(made.id, ({ x, y }) => [{ x: x + 3, y }, { x: x + 5, y }]);
  await ui.find('dialog.task-dialog[open]');
  assert.equal(await driver.executeScript('return document.querySelector(".task-drop-slot, .task-drag-overlay") === null'), true);
  await ui.click('dialog.task-dialog .task-dialog-footer button:not(.primary)');
  await ui.waitUntil('the dialog closed', async () =>
    (await driver.executeScript('return document.querySelector("dialog.task-dialog") === null')));
  assert.equal(await revision(app), before5);

  // A drag into the first stage makes one move, recorded as one "moved" event.
  const before = await revision(app);
  const column = await rectOf(`[data-task-list="${first.id}"]`);
  const target = { x: column.x + Math.round(column.w / 2), y: column.y + 20 };
  await dragCard(made.id, ({ x, y }) => [{ x: x + 10, y }, { x: x + 40, y: y + 10 }, target, { ...target, y: target.y + 2 }]);
  await ui.waitUntil('the card in the first stage', async () => (await listIds(first.id)).includes(made.id));
  await settled();
  assert.equal(await revision(app), before + 1);
  const history = await dispatch(app, {
    type: 'taskHistory',
    query: { taskId: made.id, assignee: { mode: 'all' }, kinds: [] },
  });
  assert.deepEqual(history.events.filter((event) => event.kind === 'moved').length, 1);
  assert.equal(await driver.executeScript('return document.body.classList.contains("task-dragging")'), false);

  // Released over its own place: nothing is sent.
  const still = await revision(app);
  await dragCard(made.id, ({ x, y }) => [{ x, y: y + 10 }, { x, y: y + 20 }, { x, y: y + 2 }, { x, y }]);
  await holds('no change sent', async () =>
    (await driver.executeScript('return document.querySelector(".planner-transfer-status") === null')), 500);
  assert.equal(await revision(app), still);
  assert.deepEqual(await listIds(first.id), [made.id]);

  // Visible A, hidden B and C: D dropped below A lands right after it.
  await ui.type('input[aria-label="Поиск по названию задачи"]', 'отчёт');
  await ui.waitUntil('only A shows in the second stage', async () => (await listIds(second.id)).join() === a);
  const shownA = await rectOf(cardCss(a));
  const below = { x: shownA.x + Math.round(shownA.w / 2), y: shownA.y + shownA.h + 12 };
  await dragCard(d, ({ x, y }) => [{ x: x + 10, y }, { x: x + 60, y: y + 10 }, below, { ...below, y: below.y + 2 }]);
  await ui.waitUntil('D under A', async () => (await listIds(second.id)).join() === [a, d].join());
  await settled();
  await ui.click('button[aria-label="Очистить поиск"]');
  await ui.waitUntil('the whole column', async () => (await listIds(second.id)).length === 4);
  assert.deepEqual(await listIds(second.id), [a, d, b, c]);
  assert.equal(await ui.errorToast(), '');
});
