// The planner's section of the settings modal in the real application: a
// blank stage title keeps the stages from being saved, and an assignee
// renamed and archived there shows so wherever it is listed.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dispatch, journalSession } from '../lib/diary.mjs';

const buttonByText = (driver, scope, label) => driver.executeScript(
  `return [...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent.trim() === arguments[1]) ?? null`, scope, label);

test('stage titles and assignees are edited in the settings', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const openSettings = async () => {
    await ui.click('.sidebar-bottom .nav-item:nth-child(1)');
    await ui.find('.planner-settings .stage-setting');
  };
  const closeSettings = async () => {
    await driver.executeScript('document.querySelector("dialog.modal").dispatchEvent(new Event("cancel", { cancelable: true }))');
    await ui.waitUntil('the settings closed', async () =>
      (await driver.executeScript('return document.querySelector(".planner-settings") === null')));
  };
  const saveDisabled = async () => (await buttonByText(driver, '.stage-setting-actions', 'Сохранить стадии')).getAttribute('disabled');

  await openSettings();
  const { stages } = await dispatch(app, { type: 'plannerOverview' });
  const firstTitle = 'input[aria-label="Название стадии 1"]';
  assert.equal(await saveDisabled(), null);
  await (await ui.find(firstTitle)).clear();
  await ui.type(firstTitle, '   ');
  await ui.waitUntil('the save disabled', async () => (await saveDisabled()) !== null);
  await (await ui.find(firstTitle)).clear();
  await ui.type(firstTitle, 'Идеи');
  await ui.waitUntil('the save enabled', async () => (await saveDisabled()) === null);
  await (await buttonByText(driver, '.stage-setting-actions', 'Сохранить стадии')).click();
  await ui.waitUntil('the stage stored', async () =>
    (await dispatch(app, { type: 'plannerOverview' })).stages[0].title === 'Идеи');
  assert.equal((await dispatch(app, { type: 'plannerOverview' })).stages.length, stages.length);

  // An assignee made, renamed and archived in the editor.
  await ui.type('.assignee-create input', 'Борис');
  await (await buttonByText(driver, '.assignee-create', 'Добавить исполнителя')).click();
  await ui.waitUntil('Борис listed', async () => (await ui.texts('.assignee-row > span')).join() === 'Борис');
  await ui.click('button[aria-label="Переименовать Борис"]');
  await (await ui.find('.assignee-create input')).clear();
  await ui.type('.assignee-create input', 'Борис   Ильич');
  await (await buttonByText(driver, '.assignee-create', 'Сохранить имя')).click();
  await ui.waitUntil('the new name listed', async () => (await ui.texts('.assignee-row > span')).join() === 'Борис Ильич');
  await ui.click('button[aria-label="Архивировать Борис Ильич"]');
  await (await buttonByText(driver, '.assignee-confirm', 'Архивировать исполнителя')).click();
  await ui.waitUntil('the archived one hidden', async () => (await ui.texts('.assignee-row')).length === 0);
  await ui.click('.assignee-archived-toggle input');
  assert.deepEqual(await ui.texts('.assignee-row > span'), ['Борис Ильич · В архиве']);
  const [stored] = await dispatch(app, { type: 'assignees' });
  assert.deepEqual([stored.name, stored.archived], ['Борис Ильич', true]);

  // Opened again, the section reads the stored state.
  await closeSettings();
  await openSettings();
  assert.equal(await (await ui.find(firstTitle)).getAttribute('value'), 'Идеи');
  await ui.click('.assignee-archived-toggle input');
  assert.deepEqual(await ui.texts('.assignee-row > span'), ['Борис Ильич · В архиве']);
  assert.equal(await ui.errorToast(), '');
});
