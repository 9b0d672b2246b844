// The journal in the real application, as a user works with it: a new vault,
// entries on two dates, a prefix search, a favourite, the trash and back, and
// a lock that keeps the last edit.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { journalSession, unlock } from '../lib/diary.mjs';

test('entries are written, found, starred, trashed and restored, and kept across a lock', async (t) => {
  // A new vault and its recovery key.
  const session = await journalSession(t);
  const { driver, ui } = session;
  const { find, click, type, texts, waitUntil, setField } = ui;
  const listTitles = () => texts('.entries-scroll .entry-card h3');
  const saved = () => waitUntil('the entry to be saved', async () => (await ui.saveStatus()) === 'saved');

  assert.deepEqual(await texts('.list-empty'), ['Пока нет записей']);
  // The window is wide enough for the sidebar's navigation.
  assert.ok(await driver.executeScript('return innerWidth') > 900);

  // Three entries on two dates.
  const entries = [
    ['2024-05-01', 'Утро у моря', 'Шум прибоя и крики чаек'],
    ['2024-05-01', 'Рабочий день', 'Совещание затянулось до вечера'],
    ['2024-06-12', 'Прогулка в парке', 'Листья и солнце'],
  ];
  for (const [date, title, body] of entries) {
    await click(`.entry-list header button[title="Новая запись"]`);
    await waitUntil('a new page', async () => (await ui.saveStatus()) === 'draft');
    // Set as its picker would; set again until the new page shows it.
    await waitUntil(`the date ${date}`, async () => {
      const shown = await (await find('input[aria-label="Дата записи"]')).getAttribute('value');
      if (shown !== date) await setField('input[aria-label="Дата записи"]', date);
      return shown === date;
    });
    await type('.title-input', title);
    await click('.journal-prose');
    await type('.journal-prose', body);
    await saved();
  }
  // The list reloads after each save; it settles newest date first.
  const byDate = ['Прогулка в парке', 'Рабочий день', 'Утро у моря'];
  await waitUntil('three listed entries by date', async () => (await listTitles()).join() === byDate.join())
    .catch(() => {});
  assert.deepEqual(await listTitles(), byDate);
  assert.deepEqual(await texts('.entries-scroll .month-label'), ['июнь 2024 г.', 'май 2024 г.']);

  // A prefix of a word in the text finds its entry.
  await type('#search', 'прибо');
  await waitUntil('one entry found', async () => (await listTitles()).join() === 'Утро у моря');
  await setField('#search', '');
  await waitUntil('all entries again', async () => (await listTitles()).length === 3);

  // A favourite, and the favourites filter.
  await driver.findElement(By.xpath('//button[contains(@class,"entry-card")][.//h3[text()="Рабочий день"]]')).click();
  await waitUntil('the entry opened', async () => (await driver.findElement(By.css('.title-input')).getAttribute('value')) === 'Рабочий день');
  await click('.journal-actions button[title="Избранное"]');
  await find('.journal-actions button[title="Убрать из избранного"]');
  await click('.sidebar nav .nav-item:nth-child(2)');
  await waitUntil('only the favourite', async () => (await listTitles()).join() === 'Рабочий день');

  // To the trash and back.
  await click('.sidebar nav .nav-item:nth-child(1)');
  await waitUntil('all entries', async () => (await listTitles()).length === 3);
  await driver.findElement(By.xpath('//button[contains(@class,"entry-card")][.//h3[text()="Прогулка в парке"]]')).click();
  await waitUntil('the entry opened', async () => (await driver.findElement(By.css('.title-input')).getAttribute('value')) === 'Прогулка в парке');
  await click('.journal-footer button[title="В корзину"]');
  await find('.empty-canvas');
  await waitUntil('two entries left', async () => (await listTitles()).length === 2);
  await click('.sidebar nav .nav-item:nth-child(3)');
  await waitUntil('the trashed entry', async () => (await listTitles()).join() === 'Прогулка в парке');
  await click('.entries-scroll .entry-card');
  await find('.trash-banner');
  assert.equal(await driver.findElement(By.css('.title-input')).isEnabled(), false);
  await click('.trash-banner button');
  await waitUntil('an empty trash', async () => (await texts('.list-empty')).join() === 'В корзине пусто');
  await click('.sidebar nav .nav-item:nth-child(1)');
  await waitUntil('all three again', async () => (await listTitles()).length === 3);

  // An edit made just before the lock is saved by the lock and there after unlocking.
  await driver.findElement(By.xpath('//button[contains(@class,"entry-card")][.//h3[text()="Утро у моря"]]')).click();
  await waitUntil('the entry opened', async () => (await driver.findElement(By.css('.title-input')).getAttribute('value')) === 'Утро у моря');
  await click('.journal-prose');
  // The click may land inside the text: the edit goes to the end of the document.
  await type('.journal-prose', Key.chord(Key.CONTROL, Key.END));
  await type('.journal-prose', ' и ветер');
  await click('.sidebar-bottom .nav-item:nth-child(2)');
  await unlock(session);
  await waitUntil('the last entry reopened', async () =>
    (await texts('.journal-prose')).join() === 'Шум прибоя и крики чаек и ветер');
  assert.equal(await driver.findElement(By.css('.title-input')).getAttribute('value'), 'Утро у моря');
  await waitUntil('the list', async () => (await listTitles()).length === 3);
  const starred = await driver.executeScript(`return [...document.querySelectorAll('.entry-card')]
    .filter((card) => card.querySelector('.entry-card-meta svg')).map((card) => card.querySelector('h3').textContent)`);
  assert.deepEqual(starred, ['Рабочий день']);
});
