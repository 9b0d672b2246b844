// A linked fragment of diary text in the real application: typed over, the
// editor asks before the link goes; "Отменить" keeps text and link, and
// "Разорвать связь" lets the edit through.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { dispatch, journalSession, lockAndUnlock, writeEntry } from '../lib/diary.mjs';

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
  const shownText = () => driver.executeScript('return document.querySelector(".journal-prose").textContent');

  await typeOver('Отменить');
  assert.deepEqual(await ui.editorJson(), before);
  assert.equal(await shownText(), 'купить молоко завтра');

  await typeOver('Разорвать связь');
  assert.equal(await shownText(), 'купить с завтра');
  assert.ok(!JSON.stringify(await ui.editorJson()).includes(fragment));
  await ui.waitUntil('the entry to be saved', async () => (await ui.saveStatus()) === 'saved');
  const stored = await dispatch(app, { type: 'get', id });
  assert.ok(!JSON.stringify(stored.document).includes(fragment), JSON.stringify(stored.document));
});
