// The task dialog on the planner board in the real application: a task
// written with a description, an assignee and dates, saved, opened again and
// edited, with its history; and a draft kept across a lock.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { randomUUID } from 'node:crypto';
import { dispatch, journalSession, unlock } from '../lib/diary.mjs';

const dialogGone = (driver) => async () =>
  driver.executeScript('return document.querySelector("dialog.task-dialog") === null');

test('a task is written in its dialog, opened again, edited, and its draft outlives a lock', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const person = randomUUID();
  await dispatch(app, { type: 'assigneeChange', change: { action: 'create', id: person, name: 'Анна' } });

  await driver.executeScript(`[...document.querySelectorAll('.mode-tabs button')].find((b) => b.textContent.trim() === 'Планер').click()`);
  await ui.find('.kanban-board');

  // Written and saved.
  await ui.click('.entry-list header button[aria-label="Новая задача"]');
  await ui.type('dialog.task-dialog input[aria-label="Название задачи"]', 'Подготовить отчёт');
  await ui.click('dialog.task-dialog .journal-prose');
  await ui.type('dialog.task-dialog .journal-prose', 'Цифры за март');
  await ui.waitUntil('Анна offered', async () => (await ui.texts('select[aria-label="Исполнитель"] option')).includes('Анна'));
  await driver.executeScript(`
    const select = document.querySelector('dialog.task-dialog select[aria-label="Исполнитель"]');
    select.value = arguments[0];
    select.dispatchEvent(new Event('change', { bubbles: true }));`, person);
  await ui.setField('dialog.task-dialog input[aria-label="Старт"]', '2026-03-01');
  await ui.setField('dialog.task-dialog input[aria-label="Дедлайн"]', '2026-03-31');
  await ui.click('dialog.task-dialog .task-dialog-footer button.primary');
  await ui.waitUntil('the dialog closed', dialogGone(driver));
  const [made] = await dispatch(app, { type: 'plannerCards', view: 'active', after: null });
  assert.deepEqual([made.title, made.assigneeId, made.startDate, made.deadline], ['Подготовить отчёт', person, '2026-03-01', '2026-03-31']);
  const task = await dispatch(app, { type: 'getPlannerTask', id: made.id });
  assert.equal(JSON.stringify(task.document).includes('Цифры за март'), true);

  // Opened again: an untouched dialog closes without asking.
  await ui.click(`[data-task-id="${made.id}"] .planner-card-open`);
  assert.equal(await (await ui.find('#task-edit-tab')).getText(), 'Редактирование задачи');
  await ui.click('dialog.task-dialog button[aria-label="Закрыть задачу"]');
  await ui.waitUntil('the dialog closed', dialogGone(driver));

  // Edited and saved; the history holds the creation and the assignment of
  // the first save (one operation, the assignment written first), then the edit.
  await ui.click(`[data-task-id="${made.id}"] .planner-card-open`);
  await ui.type('dialog.task-dialog input[aria-label="Название задачи"]', ' к пятнице');
  await ui.click('dialog.task-dialog .task-dialog-footer button.primary');
  await ui.waitUntil('the dialog closed', dialogGone(driver));
  assert.equal((await dispatch(app, { type: 'getPlannerTask', id: made.id })).title, 'Подготовить отчёт к пятнице');
  const history = await dispatch(app, { type: 'taskHistory', query: { taskId: made.id, assignee: { mode: 'all' }, kinds: [] } });
  const kinds = history.events.map((event) => event.kind).filter((kind) => ['created', 'assigned', 'edited'].includes(kind));
  assert.deepEqual([kinds.slice(0, 2).sort(), kinds[2]], [['assigned', 'created'], 'edited']);
  assert.equal(new Set(history.events.slice(0, 2).map((event) => event.operationId)).size, 1);
  await ui.click(`[data-task-id="${made.id}"] .planner-card-open`);
  await ui.click('#task-history-tab');
  await ui.waitUntil('the creation listed', async () => (await ui.texts('.history-stage li span')).join() === 'Задача создана');
  await ui.click('dialog.task-dialog button[aria-label="Закрыть задачу"]');
  await ui.waitUntil('the dialog closed', dialogGone(driver));

  // A draft written, stored, and offered again after a lock.
  await ui.click(`[data-task-id="${made.id}"] .planner-card-open`);
  await ui.type('dialog.task-dialog input[aria-label="Название задачи"]', '!');
  await ui.waitUntil('the draft stored', async () =>
    (await ui.texts('.task-dialog-footer [aria-live]')).join() === 'Черновик сохранён');
  await dispatch(app, { type: 'lock' });
  await unlock(session);
  await driver.executeScript(`[...document.querySelectorAll('.mode-tabs button')].find((b) => b.textContent.trim() === 'Планер')?.click()`);
  await ui.waitUntil('the draft offered', async () => (await ui.texts('.planner-recovery strong')).join() === 'Есть черновик задачи');
  assert.equal((await dispatch(app, { type: 'getPlannerDraft' })).title, 'Подготовить отчёт к пятнице!');
  assert.equal(await ui.errorToast(), '');
});
