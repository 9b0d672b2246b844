// The task dialog's details as a user meets them in the real application:
// Ctrl+N and typing names the task, an empty date field looks empty and a
// typed date is saved (under a C locale too), the sidebar's "Новая задача"
// cannot be pressed while a draft is stored, and an assignee's refusal goes
// when the name changes. Screenshots of the dialog in both themes are kept.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { dispatch, journalSession } from '../lib/diary.mjs';
import { afterPaint, keepScreenshots, windowSize } from '../lib/screen.mjs';

const dialog = 'dialog.task-dialog';
const field = (label) => `${dialog} input[aria-label="${label}"]`;

async function showPlanner({ driver, ui }) {
  await driver.executeScript(`[...document.querySelectorAll('.mode-tabs button')].find((b) => b.textContent.trim() === 'Планер').click()`);
  await ui.find('.kanban-board');
  await ui.waitUntil('the board to accept a new task', async () =>
    driver.executeScript('const b = document.querySelector(".sidebar .new-button"); return b !== null && !b.disabled'));
}

const dialogGone = (driver) => async () => driver.executeScript('return document.querySelector(arguments[0]) === null', dialog);

// What a date field shows: its text, its placeholder, and whether the
// placeholder is drawn in a colour other than the typed text's.
const dateShown = (driver, label) => driver.executeScript(`
  const input = document.querySelector(arguments[0]);
  return { value: input.value, placeholder: input.placeholder, shown: input.placeholderShown ?? input.matches(':placeholder-shown') };`,
field(label));

test('Ctrl+N names the task as typed; empty dates look empty and typed dates are saved; the dialog in both themes', async (t) => {
  const session = await journalSession(t, { env: { LANG: 'ru_RU.UTF-8', LC_ALL: 'ru_RU.UTF-8' } });
  const { app, driver, ui } = session;
  const person = randomUUID();
  await dispatch(app, { type: 'assigneeChange', change: { action: 'create', id: person, name: 'Анна' } });
  await windowSize(app, 1280, 840);
  await showPlanner(session);

  await driver.actions().keyDown(Key.CONTROL).sendKeys('n').keyUp(Key.CONTROL).perform();
  await ui.find(dialog);
  assert.equal(await driver.executeScript('return document.activeElement?.getAttribute("aria-label")'), 'Название задачи');
  await driver.actions().sendKeys('Позвонить в банк').perform();
  assert.equal(await (await ui.find(field('Название задачи'))).getAttribute('value'), 'Позвонить в банк');

  for (const label of ['Старт', 'Дедлайн']) {
    assert.deepEqual(await dateShown(driver, label), { value: '', placeholder: 'дд.мм.гггг', shown: true });
  }
  await afterPaint(app);
  await keepScreenshots(app, 'task-dialog-1280x840');

  await ui.type(field('Старт'), '28122026');
  await ui.type(field('Дедлайн'), '31.12.2026');
  await ui.click(field('Название задачи'));
  assert.deepEqual(await dateShown(driver, 'Старт'), { value: '28.12.2026', placeholder: 'дд.мм.гггг', shown: false });
  assert.equal(await ui.errorToast(), '');
  await ui.click(`${dialog} .task-dialog-footer button.primary`);
  await ui.waitUntil('the dialog closed', dialogGone(driver));
  const [made] = await dispatch(app, { type: 'plannerCards', view: 'active', after: null });
  assert.deepEqual([made.title, made.startDate, made.deadline], ['Позвонить в банк', '2026-12-28', '2026-12-31']);

  // Opened again, the dates read as saved; one emptied is saved as none.
  await ui.click(`[data-task-id="${made.id}"] .planner-card-open`);
  await ui.find(field('Дедлайн'));
  assert.equal((await dateShown(driver, 'Дедлайн')).value, '31.12.2026');
  await ui.type(field('Дедлайн'), Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  assert.deepEqual(await dateShown(driver, 'Дедлайн'), { value: '', placeholder: 'дд.мм.гггг', shown: true });
  await ui.click(`${dialog} .task-dialog-footer button.primary`);
  await ui.waitUntil('the dialog closed', dialogGone(driver));
  const saved = await dispatch(app, { type: 'getPlannerTask', id: made.id });
  assert.deepEqual([saved.startDate, saved.deadline], ['2026-12-28', null]);
});

test('a typed date is read the same under a C locale', async (t) => {
  const session = await journalSession(t, { env: { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: '' } });
  const { app, driver, ui } = session;
  await showPlanner(session);
  await ui.click('.sidebar .new-button');
  await ui.type(field('Название задачи'), 'Отчёт');
  assert.deepEqual(await dateShown(driver, 'Старт'), { value: '', placeholder: 'дд.мм.гггг', shown: true });
  await ui.type(field('Старт'), '01032026');
  await ui.type(field('Дедлайн'), '5.3.2026');
  await ui.click(`${dialog} .task-dialog-footer button.primary`);
  await ui.waitUntil('the dialog closed', dialogGone(driver));
  const [made] = await dispatch(app, { type: 'plannerCards', view: 'active', after: null });
  assert.deepEqual([made.startDate, made.deadline], ['2026-03-01', '2026-03-05']);
});

test('the sidebar\'s "Новая задача" is disabled while a draft is stored, as the rail\'s', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  await dispatch(app, {
    type: 'savePlannerDraft',
    draft: { id: randomUUID(), title: 'Черновик', document: { type: 'doc', content: [{ type: 'paragraph' }] }, startDate: null, deadline: null, assigneeId: null, revision: 0 },
  });
  await driver.executeScript(`[...document.querySelectorAll('.mode-tabs button')].find((b) => b.textContent.trim() === 'Планер').click()`);
  await ui.waitUntil('the draft offered', async () => (await ui.texts('.planner-recovery strong')).join() === 'Есть черновик задачи');
  const disabled = () => driver.executeScript(`return [
    document.querySelector('.sidebar .new-button').disabled,
    document.querySelector('.planner-rail button[aria-label="Новая задача"], header button.icon-button[aria-label="Новая задача"]').disabled]`);
  assert.deepEqual(await disabled(), [true, true]);
  await driver.actions().keyDown(Key.CONTROL).sendKeys('n').keyUp(Key.CONTROL).perform();
  await afterPaint(app);
  assert.equal(await driver.executeScript('return document.querySelector(arguments[0])', dialog), null);

  // Deleting the draft makes both usable again.
  await driver.executeScript(`[...document.querySelectorAll('.planner-recovery button')].find((b) => b.textContent.trim() === 'Удалить черновик').click()`);
  await ui.waitUntil('the draft gone', async () => (await ui.texts('.planner-recovery strong')).length === 0);
  await ui.waitUntil('both buttons usable', async () => JSON.stringify(await disabled()) === '[false,false]');
  await ui.click('.sidebar .new-button');
  await ui.find(dialog);
});

test('the assignee refusal goes when the name changes', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  await dispatch(app, { type: 'assigneeChange', change: { action: 'create', id: randomUUID(), name: 'Анна' } });
  await ui.click('.sidebar-bottom .nav-item:nth-child(1)');
  const name = '.assignee-settings input[aria-label="Имя исполнителя"]';
  const alert = () => ui.texts('.assignee-settings [role=alert]');
  await ui.type(name, 'Анна');
  await driver.executeScript(`[...document.querySelectorAll('.assignee-create button')].find((b) => b.textContent === 'Добавить исполнителя').click()`);
  await ui.waitUntil('the refusal', async () => (await alert()).join() === 'Исполнитель с таким именем уже существует');
  await ui.type(name, Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  await ui.waitUntil('the refusal gone', async () => (await alert()).length === 0);
  assert.equal(await (await ui.find(name)).getAttribute('value'), '');
});
