// Editing an entry while the back end is busy or the entry changes behind the
// page: edits made during a save in flight reach the vault, and a refused save
// keeps both the stored entry and the page's edits.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { holdDatabase } from '../lib/dblock.mjs';
import { dispatch, journalSession, unlock, writeEntry } from '../lib/diary.mjs';
import { holds } from '../lib/x11.mjs';

const CONFLICT = 'Запись изменилась. Откройте её заново перед сохранением.';
const STORAGE = 'Не удалось выполнить операцию с хранилищем';

const paragraphs = (doc) => doc.content.map((block) => (block.content ?? []).map((node) => node.text).join(''));

// Records every class the save indicator takes from now on.
const watchSaveStates = (driver) => driver.executeScript(`
  window.__saveStates = [];
  const indicator = document.querySelector('.save-indicator');
  new MutationObserver(() => window.__saveStates.push(indicator.className.replace('save-indicator', '').trim()))
    .observe(indicator, { attributes: true, attributeFilter: ['class'] });`);
const saveStates = (driver) => driver.executeScript('return window.__saveStates');

const openCard = (driver, title) =>
  driver.findElement(By.xpath(`//button[contains(@class,"entry-card")][.//h3[text()="${title}"]]`)).click();

test('edits made while a save is in flight are saved after it, also across an entry switch and a lock', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const database = path.join(session.data.appData, 'vault', 'journal.db');
  const other = await writeEntry(session, 'Другая запись', 'Соседний текст');
  const entry = await writeEntry(session, 'Полёт', 'Первая');
  const prose = await ui.find('.journal-prose');
  const title = await ui.find('.title-input');
  await prose.sendKeys(Key.chord(Key.CONTROL, Key.END));

  // The save of the first edit cannot commit while the database is held: the
  // edits typed meanwhile wait for it, and then follow with its revision.
  await watchSaveStates(driver);
  let held = await holdDatabase(t, database);
  await prose.sendKeys(' вторая');
  await ui.waitUntil('the save in flight', async () => (await ui.saveStatus()) === 'saving');
  await prose.sendKeys(' третья');
  await title.sendKeys(' над морем');
  assert.equal(await ui.saveStatus(), 'dirty');
  // Well past the autosave delay, no second save has been answered.
  await holds('no second save while the first is held', async () => (await ui.saveStatus()) === 'dirty', 900);
  await held.release();
  await ui.waitUntil('both saves', async () => (await ui.saveStatus()) === 'saved');
  assert.deepEqual(await saveStates(driver), ['dirty', 'saving', 'dirty', 'saving', 'saved']);
  let stored = await dispatch(app, { type: 'get', id: entry.id });
  assert.equal(stored.revision, entry.revision + 2);
  assert.equal(stored.title, 'Полёт над морем');
  assert.deepEqual(paragraphs(stored.document), ['Первая вторая третья']);

  // Opening another entry while a save is held: the switch waits for it and
  // saves the later edit first.
  held = await holdDatabase(t, database);
  await prose.sendKeys(' четвёртая');
  await ui.waitUntil('the save in flight', async () => (await ui.saveStatus()) === 'saving');
  await prose.sendKeys(' пятая');
  await openCard(driver, 'Другая запись');
  await holds('the entry stays open until it is saved',
    async () => (await title.getAttribute('value')) === 'Полёт над морем', 300);
  await held.release();
  await ui.waitUntil('the other entry', async () =>
    (await driver.findElement(By.css('.title-input')).getAttribute('value')) === 'Другая запись');
  assert.equal(await ui.errorToast(), '');
  stored = await dispatch(app, { type: 'get', id: entry.id });
  assert.equal(stored.revision, entry.revision + 4);
  assert.deepEqual(paragraphs(stored.document), ['Первая вторая третья четвёртая пятая']);
  assert.equal((await dispatch(app, { type: 'get', id: other.id })).revision, other.revision);

  // Locking while a save is held: the lock saves everything first, and the
  // entry comes back whole.
  await openCard(driver, 'Полёт над морем');
  await ui.waitUntil('the entry', async () =>
    (await driver.findElement(By.css('.title-input')).getAttribute('value')) === 'Полёт над морем');
  const again = await ui.find('.journal-prose');
  await again.sendKeys(Key.chord(Key.CONTROL, Key.END));
  held = await holdDatabase(t, database);
  await again.sendKeys(' шестая');
  await ui.waitUntil('the save in flight', async () => (await ui.saveStatus()) === 'saving');
  await again.sendKeys(' седьмая');
  await ui.click('.sidebar-bottom .nav-item:nth-child(2)');
  await holds('the journal shown while the lock waits for the save',
    async () => (await ui.texts('.workspace')).length === 1, 300);
  await held.release();
  await unlock(session);
  await ui.waitUntil('the entry reopened', async () =>
    (await ui.texts('.journal-prose')).join() === 'Первая вторая третья четвёртая пятая шестая седьмая');
  stored = await dispatch(app, { type: 'get', id: entry.id });
  assert.equal(stored.revision, entry.revision + 6);
});

test('an entry changed behind the page is not overwritten, and the page keeps its edits', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  await writeEntry(session, 'Соседняя', 'Другой день');
  const entry = await writeEntry(session, 'Общая запись', 'Начало');

  // Another writer saves the entry with the revision the page holds.
  const behind = {
    id: entry.id,
    date: entry.date,
    title: 'Изменено в другом месте',
    document: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Чужая правка' }] }] },
    revision: entry.revision,
  };
  const changed = await dispatch(app, { type: 'save', entry: behind });
  assert.equal(changed.revision, entry.revision + 1);

  // The page's next save is refused with the back end's text.
  const prose = await ui.find('.journal-prose');
  await prose.sendKeys(Key.chord(Key.CONTROL, Key.END));
  await prose.sendKeys(' и моя правка');
  await ui.waitUntil('the refusal', async () => (await ui.errorToast()) === CONFLICT);
  assert.equal(await ui.saveStatus(), 'error');
  assert.equal((await ui.texts('.save-indicator')).join(), 'Не сохранено · повторить');
  assert.equal(await (await ui.find('.save-indicator')).getAttribute('title'), 'Повторить');

  // Nothing is lost: the stored entry is the other writer's, the editor keeps the user's text.
  const stored = () => dispatch(app, { type: 'get', id: entry.id });
  const kept = async () => {
    const now = await stored();
    assert.equal(now.revision, changed.revision);
    assert.equal(now.title, behind.title);
    assert.deepEqual(paragraphs(now.document), ['Чужая правка']);
    assert.deepEqual(await ui.texts('.journal-prose'), ['Начало и моя правка']);
    assert.equal(await (await ui.find('.title-input')).getAttribute('value'), 'Общая запись');
  };
  await kept();

  // A retry sends the same edits with the same revision and is refused again.
  await ui.closeError();
  await ui.click('.save-indicator');
  await ui.waitUntil('the second refusal', async () => (await ui.errorToast()) === CONFLICT);
  assert.equal(await ui.saveStatus(), 'error');
  await kept();

  // Leaving the entry first saves it, so the page stays on the unsaved entry.
  await ui.closeError();
  await openCard(driver, 'Соседняя');
  await ui.waitUntil('the refusal on leaving', async () => (await ui.errorToast()) === CONFLICT);
  await kept();
  await ui.closeError();
  await ui.click('.entry-list header button[title="Новая запись"]');
  await ui.waitUntil('the refusal on a new entry', async () => (await ui.errorToast()) === CONFLICT);
  await kept();
});

test('a save refused while the database stays busy keeps its edits, and a new entry emptied meanwhile is not stored', async (t) => {
  const session = await journalSession(t);
  const { app, ui } = session;
  const database = path.join(session.data.appData, 'vault', 'journal.db');
  const entry = await writeEntry(session, 'Занято', 'Текст');
  const prose = await ui.find('.journal-prose');
  await prose.sendKeys(Key.chord(Key.CONTROL, Key.END));

  // Held past the busy timeout: the save fails with the storage text and the
  // edit stays on the page; the next edit saves both.
  let held = await holdDatabase(t, database);
  await prose.sendKeys(' дальше');
  await ui.waitUntil('the refused save', async () => (await ui.errorToast()) === STORAGE, 12000);
  assert.equal(await ui.saveStatus(), 'error');
  assert.deepEqual(paragraphs((await dispatch(app, { type: 'get', id: entry.id })).document), ['Текст']);
  await held.release();
  await ui.closeError();
  await prose.sendKeys(' и ещё');
  await ui.waitUntil('the saved entry', async () => (await ui.saveStatus()) === 'saved');
  let stored = await dispatch(app, { type: 'get', id: entry.id });
  assert.deepEqual(paragraphs(stored.document), ['Текст дальше и ещё']);
  assert.equal(stored.revision, entry.revision + 1);

  // A new entry whose first save is held, and which is emptied again meanwhile:
  // the failed first save is forgiven and nothing is stored.
  await ui.click('.entry-list header button[title="Новая запись"]');
  await ui.waitUntil('a new page', async () => (await ui.saveStatus()) === 'draft');
  const draft = await ui.find('.journal-prose');
  await draft.click();
  held = await holdDatabase(t, database);
  await draft.sendKeys('ж');
  await ui.waitUntil('its first save in flight', async () => (await ui.saveStatus()) === 'saving');
  await draft.sendKeys(Key.BACK_SPACE);
  await ui.waitUntil('the forgiven failure', async () => (await ui.saveStatus()) === 'draft', 12000);
  await held.release();
  await holds('the draft left unsaved', async () => (await ui.saveStatus()) === 'draft', 700);
  assert.equal(await ui.errorToast(), '');
  const listed = await dispatch(app, { type: 'list', query: '', filter: 'all', date: '', offset: 0 });
  assert.deepEqual(listed.map((row) => row.title), ['Занято']);

  // Its first save held, a new entry takes the later edits with the revision that save gave.
  held = await holdDatabase(t, database);
  await ui.type('.title-input', 'Черновик');
  await ui.waitUntil('its first save in flight', async () => (await ui.saveStatus()) === 'saving');
  await ui.type('.journal-prose', 'Тело записи');
  await ui.waitUntil('the later edit waiting', async () => (await ui.saveStatus()) === 'dirty');
  await held.release();
  await ui.waitUntil('the saved draft', async () => (await ui.saveStatus()) === 'saved');
  const rows = await dispatch(app, { type: 'list', query: '', filter: 'all', date: '', offset: 0 });
  const created = await dispatch(app, { type: 'get', id: rows.find((row) => row.title === 'Черновик').id });
  assert.equal(created.revision, 2);
  assert.deepEqual(paragraphs(created.document), ['Тело записи']);
});
