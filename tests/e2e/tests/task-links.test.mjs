// Linked fragments of diary text in the real application: typed over, the
// editor asks before the link goes ("Отменить" keeps text and link,
// "Разорвать связь" lets the edit through); selected text becomes a task
// through the native context menu, whose link icon opens it and whose
// notice takes it back.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { dispatch, journalSession, lockAndUnlock, writeEntry } from '../lib/diary.mjs';
import { clickAt } from '../lib/input.mjs';
import { openMenu } from '../lib/menu.mjs';

const QUESTION = 'Разорвать связь с задачей? Задача останется в Планере';
const DIALOG = 'dialog[aria-label="Разорвать связь с задачей?"]';

test('typing over a whole linked fragment asks first; "Отменить" keeps the text and its link, "Разорвать связь" applies the edit', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const entry = await writeEntry(session, 'Покупки', 'купить молоко завтра');

  // The back end links "молоко" to a new task, as the context menu's item does.
  const fragment = randomUUID();
  const [paragraph] = entry.document.content;
  const linkedDocument = {
    type: 'doc',
    content: [{
      type: 'paragraph',
      content: [
        { type: 'text', text: 'купить ' },
        { type: 'text', text: 'молоко', marks: [{ type: 'taskLink', attrs: { fragmentId: fragment } }] },
        { type: 'text', text: ' завтра' },
      ],
    }],
  };
  assert.equal(paragraph.content[0].text, 'купить молоко завтра');
  const { id, date, title, revision } = entry;
  await dispatch(app, {
    type: 'createLinkedTask',
    entry: { id, date, title, document: linkedDocument, revision },
    fragment,
    operation: randomUUID(),
  });
  await lockAndUnlock(session);
  await ui.waitUntil('the linked entry', async () =>
    JSON.stringify(await ui.editorJson()).includes(fragment));
  const before = await ui.editorJson();

  // Selects "молоко" (8..14 in the editor's positions), types one letter over it and answers the question.
  const typeOver = async (answer) => {
    await driver.executeScript('document.querySelector(".journal-prose").editor.chain().focus().setTextSelection({ from: 8, to: 14 }).run()');
    await (await ui.find('.journal-prose')).sendKeys('с');
    const dialog = await ui.find(DIALOG);
    assert.equal(await dialog.findElement(By.css('p')).getText(), QUESTION);
    await dialog.findElement(By.xpath(`.//button[normalize-space()='${answer}']`)).click();
    await ui.waitUntil('the dialog to close', async () => (await driver.findElements(By.css(DIALOG))).length === 0);
  };
  // The text as shown, without the link icon drawn after the fragment.
  const shownText = () => driver.executeScript(`
    const prose = document.querySelector(".journal-prose").cloneNode(true);
    prose.querySelectorAll(".task-link-icon").forEach((icon) => icon.remove());
    return prose.textContent;`);
  const icons = async () => (await ui.texts('.task-link-icon')).length;

  await ui.waitUntil('the link icon', async () => (await icons()) === 1);
  await typeOver('Отменить');
  assert.deepEqual(await ui.editorJson(), before);
  assert.equal(await shownText(), 'купить молоко завтра');
  assert.equal(await icons(), 1);

  await typeOver('Разорвать связь');
  assert.equal(await shownText(), 'купить с завтра');
  assert.equal(await icons(), 0);
  assert.ok(!JSON.stringify(await ui.editorJson()).includes(fragment));
  await ui.waitUntil('the entry to be saved', async () => (await ui.saveStatus()) === 'saved');
  const stored = await dispatch(app, { type: 'get', id });
  assert.ok(!JSON.stringify(stored.document).includes(fragment), JSON.stringify(stored.document));
});

// Whether nothing matches `css` (asked in the page: an element React replaces
// meanwhile cannot go stale there).
const absent = (driver, css) => driver.executeScript('return document.querySelector(arguments[0]) === null', css);

test('selected text becomes a task through the context menu; its icon opens the task, and the notice\'s "Отменить" takes it back', async (t) => {
  // The native menu is used through the accessibility bus, so the bridge is on for this application.
  const noBridge = process.env.NO_AT_BRIDGE;
  delete process.env.NO_AT_BRIDGE;
  t.after(() => {
    if (noBridge !== undefined) process.env.NO_AT_BRIDGE = noBridge;
  });
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const entry = await writeEntry(session, 'Покупки', 'купить молоко завтра');

  // "молоко" is 8..14 in the editor's positions.
  const point = await ui.selectText(8, 14);
  await clickAt(app.wid, point, 3);
  const shown = await openMenu(app.pid, 'Создать задачу');
  assert.ok(shown.some(([label, sensitive]) => label === 'Создать задачу' && sensitive), JSON.stringify(shown));

  await ui.find('.task-created-notice');
  const started = Date.now();
  const icon = await ui.find('.task-link-icon');
  assert.equal(await icon.getAttribute('title'), 'молоко · Не выполнена');
  const [link] = await dispatch(app, { type: 'taskLinks' });
  assert.equal(link.entryId, entry.id);
  assert.equal(await icon.getAttribute('data-fragment'), link.fragmentId);
  const cards = await dispatch(app, { type: 'plannerCards', view: 'active' });
  assert.deepEqual(cards.filter((card) => card.id === link.taskId).map((card) => card.title), ['молоко']);
  assert.ok(JSON.stringify(await ui.editorJson()).includes(link.fragmentId));

  // The icon opens the task; closing it untouched changes nothing.
  await icon.click();
  const dialog = await ui.find('dialog.task-dialog[open]');
  assert.equal(await (await dialog.findElement(By.css('input[aria-label="Название задачи"]'))).getAttribute('value'), 'молоко');
  await (await dialog.findElement(By.xpath(".//footer//button[normalize-space()='Отменить']"))).click();
  await ui.waitUntil('the task dialog to close', () => absent(driver, 'dialog.task-dialog'));

  // The notice lasts 10 seconds; its "Отменить" removes the task and the marks.
  const undo = await ui.find('.task-created-notice button:nth-of-type(2)');
  await ui.waitUntil('"Отменить" to be enabled', () => undo.isEnabled());
  await undo.click();
  assert.ok(Date.now() - started < 10000, `the notice was used ${Date.now() - started} ms after it showed`);
  await ui.waitUntil('the notice to go', () => absent(driver, '.task-created-notice'));
  await ui.waitUntil('the marks to go', async () => !JSON.stringify(await ui.editorJson()).includes(link.fragmentId));
  assert.ok(await absent(driver, '.task-link-icon'));
  assert.deepEqual(await dispatch(app, { type: 'taskLinks' }), []);
  const remaining = await dispatch(app, { type: 'plannerCards', view: 'active' });
  assert.ok(!remaining.some((card) => card.id === link.taskId), JSON.stringify(remaining));
  const stored = await dispatch(app, { type: 'get', id: entry.id });
  assert.ok(!JSON.stringify(stored.document).includes(link.fragmentId), JSON.stringify(stored.document));
  assert.equal(await ui.errorToast(), '');
});
