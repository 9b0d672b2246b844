// What must fit where in the real application: the journal's search
// placeholder in the narrowest window, the keyboard guide at its narrowest,
// and an entry that fills its first PDF page up to the editor's closing empty
// paragraph, which must not print a page of its own.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { dispatch, journalSession, writeEntry } from '../lib/diary.mjs';
import { lockGroup, resetKeyboard, setLayouts } from '../lib/keyboard.mjs';
import { keepScreenshots, windowSize } from '../lib/screen.mjs';
import { chooseInDialog } from '../lib/x11.mjs';
import { toPng } from '../lib/xwd.mjs';

const exec = promisify(execFile);

test('the search placeholder fits the entry list at 640×540 and 1280×840', async (t) => {
  const session = await journalSession(t);
  const { app, driver } = session;
  for (const [width, height] of [[640, 540], [1280, 840]]) {
    await windowSize(app, width, height);
    // The placeholder's width in the field's own font against the room the field gives it.
    const [needed, room] = await driver.executeScript(`
      const input = document.querySelector('#search');
      const style = getComputedStyle(input);
      const context = document.createElement('canvas').getContext('2d');
      context.font = style.font;
      return [context.measureText(input.placeholder).width,
        input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)];`);
    assert.ok(needed <= room, `at ${width}×${height} "Поиск по дневнику" needs ${needed} px, the field has ${room}`);
  }
});

test('the keyboard guide at its narrowest shows every key whole, without a sideways scroll bar', async (t) => {
  setLayouts('us,ru');
  t.after(resetKeyboard);
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  await windowSize(app, 1280, 840);
  await writeEntry(session, 'Раскладка', 'слова');
  await ui.click('button[aria-controls="keyboard-guide"]');
  await ui.find('#keyboard-guide .keyboard-keys');
  await ui.type('.keyboard-resize-right', Key.HOME);
  await ui.waitUntil('the narrowest guide', async () =>
    (await driver.executeScript('return document.querySelector("#keyboard-guide").getBoundingClientRect().width')) === 300);
  const cut = () => driver.executeScript(`
    const overflow = document.querySelector('.keyboard-overflow');
    const found = overflow.scrollWidth > overflow.clientWidth ? ['the sideways scroll bar'] : [];
    for (const key of document.querySelectorAll('.guide-key')) {
      if (key.scrollWidth > key.clientWidth) found.push(key.textContent);
    }
    return found;`);
  for (const [group, picture] of [[0, 'Английская'], [1, 'Русская']]) {
    lockGroup(group);
    await ui.waitUntil(`the ${picture} picture`, async () =>
      (await driver.executeScript('return document.querySelector(".keyboard-keys").getAttribute("aria-label")')).startsWith(picture));
    assert.deepEqual(await cut(), [], `${picture}: cut keys`);
  }
  await keepScreenshots(app, 'keyboard-guide-300');
});

test('an entry whose picture ends just above the page bottom prints one page: its closing empty paragraph starts none', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const folder = mkdtempSync(path.join(tmpdir(), 'odl-e2e-pdf-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  await writeEntry(session, 'Поездка', 'Начало.');

  const text = (value) => ({ type: 'text', text: value });
  const paragraph = (value) => ({ type: 'paragraph', content: [text(value)] });
  const cell = (type, value) => ({ type, content: [paragraph(value)] });
  const before = [
    { type: 'heading', attrs: { level: 2 }, content: [text('Сборы')] },
    { type: 'bulletList', content: ['Билеты', 'Карта', 'Зонт'].map((item) => ({ type: 'listItem', content: [paragraph(item)] })) },
    {
      type: 'table',
      content: [
        { type: 'tableRow', content: [cell('tableHeader', 'День'), cell('tableHeader', 'Место')] },
        { type: 'tableRow', content: [cell('tableCell', 'Суббота'), cell('tableCell', 'Озеро')] },
      ],
    },
  ];

  // The picture's height is chosen so that, printed at the full column width,
  // it ends 8 px above the bottom of the first page: too little for a line of
  // text. Measured on the print article's own typography with the same blocks
  // (a first picture tells the name its caption shows: pasted pictures are
  // named by the time, always as long).
  const png = (height) => toPng({ width: 640, height, pixel: (x, y) => [x % 256, y % 256, 160] }).toString('base64');
  const { name } = await dispatch(app, { type: 'addPastedImage', data: png(10) });
  const [{ date }] = await dispatch(app, { type: 'list', query: '', filter: 'all', date: '', offset: 0 });
  const room = await driver.executeScript(`
    const article = document.createElement('article');
    article.id = 'odl-pdf-document';
    article.innerHTML = '<header><h1>Поездка</h1><p></p></header><div class="pdf-body">' +
      '<h2>Сборы</h2><ul><li><p>Билеты</p></li><li><p>Карта</p></li><li><p>Зонт</p></li></ul>' +
      '<table><tr><th><p>День</p></th><th><p>Место</p></th></tr><tr><td><p>Суббота</p></td><td><p>Озеро</p></td></tr></table>' +
      '<figure data-side="block" style="width: 100%"><img style="height: 100px"><figcaption></figcaption></figure></div>';
    article.querySelector('header p').textContent = arguments[0];
    article.querySelector('figcaption').textContent = arguments[1];
    document.body.append(article);
    const top = article.getBoundingClientRect().top;
    const bottom = article.querySelector('figure').getBoundingClientRect().bottom;
    article.remove();
    return 261 * 96 / 25.4 - (bottom - top);`, date.split('-').reverse().join('.'), name);
  const shownHeight = 100 + room - 8;
  const picture = await dispatch(app, { type: 'addPastedImage', data: png(Math.round((shownHeight * 640) / (174 * 96 / 25.4))) });
  assert.equal(picture.name.length, name.length);
  const image = {
    type: 'image',
    attrs: { attachmentId: picture.id, name: picture.name, size: picture.size, mime: picture.mime, widthPercent: 100, layout: 'block' },
  };

  // Printed once with the editor's empty paragraph at the end and once with a
  // short line there instead: the line needs a second page, the empty
  // paragraph does not.
  const pagesWith = async (last, name) => {
    await driver.executeScript(
      'document.querySelector(".journal-prose").editor.commands.setContent(arguments[0], { emitUpdate: true })',
      { type: 'doc', content: [...before, image, last] });
    await ui.waitUntil('the entry saved', async () => (await ui.saveStatus()) === 'saved');
    await (await ui.button('Скачать PDF')).click();
    await chooseInDialog('Сохранить PDF', 'ctrl+a', path.join(folder, name));
    await ui.waitUntil('the saved status', async () => (await ui.texts('.pdf-export-status[role=status]')).join() === 'PDF сохранён', 60000);
    const { stdout: info } = await exec('pdfinfo', [path.join(folder, name)]);
    const { stdout: words } = await exec('pdftotext', ['-layout', path.join(folder, name), '-']);
    return { pages: Number(info.match(/^Pages:\s+(\d+)$/m)[1]), words };
  };
  const empty = await pagesWith({ type: 'paragraph' }, 'empty.pdf');
  assert.equal(empty.pages, 1, empty.words);
  for (const word of ['Поездка', 'Сборы', 'Зонт', 'Суббота', 'Озеро']) assert.ok(empty.words.includes(word), word);
  const line = await pagesWith(paragraph('Конец.'), 'line.pdf');
  assert.equal(line.pages, 2, 'the picture leaves no room for a line of text below it on the first page');
});
