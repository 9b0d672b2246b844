// The rich-text editor of a diary entry in the real application: pictures
// pasted from files copied on the X clipboard, resizing them by keys and by
// pointer, links made in the link form and opened in the default browser,
// blocks moved, and an entry holding every kind of block and mark kept
// unchanged through the vault and back.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { clearClipboard, copy, copyFiles, drag, press } from '../lib/input.mjs';
import { defaultBrowser, dispatch, journalSession, lockAndUnlock, writeEntry } from '../lib/diary.mjs';
import { chooseInDialog, holds, shownDialog, visibleWindowsTitled, waitFor } from '../lib/x11.mjs';
import { toPng } from '../lib/xwd.mjs';

const exec = promisify(execFile);

const TOO_MANY = 'Вставляйте не больше 8 изображений за раз';
const NOT_AN_IMAGE = 'Скопируйте PNG, JPEG, GIF или WebP. Другие файлы добавьте через «Фото или файл».';
const INVALID_LINK = 'Введите корректную ссылку https://, http:// или mailto:';
const OPEN_TITLE = 'Добавить фото или файл · до 25 МБ';
const PASTED_NAME = /^Вставленное изображение \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.png$/;

// A 40 × 30 picture whose every pixel differs from its neighbours, and a
// one-pixel red GIF.
const gradient = (x, y) => [x * 6, y * 8, 100];
const PNG = toPng({ width: 40, height: 30, pixel: gradient });
const GIF = Buffer.from('R0lGODlhAQABAIAAAP8AAAAAACwAAAAAAQABAAACAkQBADs=', 'base64');

// A folder for the files a test copies, removed when it ends.
function scratch(t) {
  const folder = mkdtempSync(path.join(tmpdir(), 'odl-e2e-files-'));
  t.after(async () => {
    await clearClipboard();
    rmSync(folder, { recursive: true, force: true });
  });
  const file = (name, bytes) => {
    const at = path.join(folder, name);
    writeFileSync(at, bytes);
    return at;
  };
  return { folder, file };
}

const blockTexts = (doc) => doc.content.map((block) => (block.content ?? []).map((node) => node.text ?? '').join(''));

// The open entry as stored, and a wait until the page has saved its last edit.
const stored = (app, id) => dispatch(app, { type: 'get', id });
const saved = (ui) => ui.waitUntil('the entry to be saved', async () => (await ui.saveStatus()) === 'saved');

// Every picture of the editor once it has loaded: its size and some pixels
// read back from the rendered image.
const shownPictures = (driver, points) => driver.executeScript(`
  return [...document.querySelectorAll('.journal-prose .node-image')].map((view) => {
    const img = view.querySelector('img');
    if (!img || !img.complete || img.naturalWidth === 0) return null;
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(img, 0, 0);
    const pixels = arguments[0].filter(([x, y]) => x < img.naturalWidth && y < img.naturalHeight)
      .map(([x, y]) => [...context.getImageData(x, y, 1, 1).data].slice(0, 3));
    return { width: img.naturalWidth, height: img.naturalHeight, alt: img.alt,
      caption: view.querySelector('figcaption').textContent, pixels };
  });`, points);

const loaded = (driver, count) =>
  waitFor(`${count} pictures to show`, async () => {
    const pictures = await shownPictures(driver, []);
    return pictures.length === count && pictures.every(Boolean);
  });

test('a picture copied as image data (a screenshot) is pasted with Ctrl+V and stored', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const files = scratch(t);
  await writeEntry(session, 'Снимок экрана', 'Вот он');
  await copy('image/png', PNG, files.folder);
  await ui.click('.journal-prose');
  await ui.type('.journal-prose', Key.END);
  await press(app.wid, 'ctrl+v');
  await loaded(driver, 1);
  assert.equal(await ui.errorToast(), '');
  const doc = await ui.editorJson();
  assert.deepEqual(doc.content.map((block) => block.type), ['paragraph', 'image', 'paragraph']);
  const picture = doc.content[1].attrs;
  assert.match(picture.name, PASTED_NAME);
  const file = await dispatch(app, { type: 'readAttachment', id: picture.attachmentId });
  assert.equal(file.mime, 'image/png');
  assert.equal(Buffer.from(file.data, 'base64').length, picture.size);
  const [shown] = await shownPictures(driver, [[0, 0], [39, 29]]);
  assert.deepEqual(shown.pixels, [gradient(0, 0), gradient(39, 29)]);
});

test('copied files: more than eight and non-pictures are refused, pictures are stored as PNG, shown and resized', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const files = scratch(t);
  const entry = await writeEntry(session, 'Картинки', 'Фото с прогулки');
  const unchanged = async (what) => {
    assert.deepEqual(blockTexts(await ui.editorJson()), ['Фото с прогулки'], what);
    assert.equal((await stored(app, entry.id)).revision, entry.revision, what);
  };

  // Nine pictures, or a text file among pictures: refused whole.
  const pictures = Array.from({ length: 9 }, (_, i) => files.file(`photo-${i}.png`, PNG));
  await copyFiles(pictures, files.folder);
  await ui.click('.journal-prose');
  await press(app.wid, 'ctrl+v');
  await ui.waitUntil('the refusal of nine', async () => (await ui.errorToast()) === TOO_MANY);
  await unchanged('nine pictures');
  await ui.closeError();
  await copyFiles([pictures[0], files.file('notes.txt', 'просто текст')], files.folder);
  await press(app.wid, 'ctrl+v');
  await ui.waitUntil('the refusal of a text file', async () => (await ui.errorToast()) === NOT_AN_IMAGE);
  await unchanged('a text file');
  await ui.closeError();

  // A PNG and a GIF: both are added at the cursor, in order, as PNG pictures.
  await driver.executeScript(`window.__pasteStatus = [];
    new MutationObserver(() => {
      const status = document.querySelector('.paste-status');
      if (status) window.__pasteStatus.push(status.getAttribute('role') + ':' + status.textContent);
    }).observe(document.body, { childList: true, subtree: true });`);
  await copyFiles([pictures[8], files.file('dot.gif', GIF)], files.folder);
  await ui.type('.journal-prose', Key.END);
  await press(app.wid, 'ctrl+v');
  await loaded(driver, 2);
  assert.ok((await driver.executeScript('return window.__pasteStatus')).includes('status:Добавление изображения…'));
  assert.equal(await ui.errorToast(), '');
  let doc = await ui.editorJson();
  assert.deepEqual(doc.content.map((block) => block.type), ['paragraph', 'image', 'image', 'paragraph']);
  assert.deepEqual(blockTexts(doc), ['Фото с прогулки', '', '', '']);
  const [png, gif] = doc.content.slice(1, 3).map((block) => block.attrs);
  for (const picture of [png, gif]) {
    assert.match(picture.name, PASTED_NAME);
    assert.equal(picture.mime, 'image/png');
    assert.equal(picture.widthPercent, 100);
    assert.equal(picture.layout, 'block');
    const file = await dispatch(app, { type: 'readAttachment', id: picture.attachmentId });
    assert.equal(file.mime, 'image/png');
    assert.equal(Buffer.from(file.data, 'base64').length, picture.size);
    assert.ok(Buffer.from(file.data, 'base64').subarray(0, 8).equals(PNG.subarray(0, 8)), 'a PNG file');
  }
  const points = [[0, 0], [39, 0], [0, 29], [17, 11], [39, 29]];
  const [first, second] = await shownPictures(driver, points);
  assert.deepEqual(first, {
    width: 40, height: 30, alt: png.name, caption: png.name, pixels: points.map(([x, y]) => gradient(x, y)),
  });
  assert.deepEqual(second, { width: 1, height: 1, alt: gif.name, caption: gif.name, pixels: [[255, 0, 0]] });
  await saved(ui);
  assert.deepEqual((await stored(app, entry.id)).document, await ui.editorJson());

  // Resizing the first picture with the keys of its corner handle.
  const handle = () => ui.find('.node-image .image-resize-handle.right');
  const view = async () => driver.executeScript(`
    const view = document.querySelector('.journal-prose .node-image');
    const handle = view.querySelector('.image-resize-handle.right');
    return { width: view.style.width, layout: view.dataset.imageLayout, wrapBelow: view.dataset.wrapBelow,
      now: handle.getAttribute('aria-valuenow'), text: handle.getAttribute('aria-valuetext'),
      min: handle.getAttribute('aria-valuemin') };`);
  const widthOf = async () => (await ui.editorJson()).content[1].attrs;
  const { min } = await view();
  assert.deepEqual(await view(), { width: '100%', layout: 'block', wrapBelow: 'true', now: '100', text: '100%', min });
  const editorWidth = await driver.executeScript('return document.querySelector(".journal-prose").getBoundingClientRect().width');
  assert.equal(Number(min), Math.min(100, 3200 / editorWidth));

  const steps = [
    // key, stored width and layout after it
    [Key.ARROW_LEFT, 95, 'left'],
    [Key.ARROW_RIGHT, 100, 'left'],
    [Key.ARROW_RIGHT, 100, 'left'],
    [Key.HOME, Number(min), 'left'],
    [Key.ARROW_RIGHT, Number(min) + 5, 'left'],
    [Key.END, 100, 'left'],
  ];
  for (const [key, width, layout] of steps) {
    await (await handle()).sendKeys(key);
    await ui.waitUntil(`width ${width}`, async () => (await widthOf()).widthPercent === width);
    assert.equal((await widthOf()).layout, layout);
    assert.equal((await view()).now, String(width));
  }
  await (await handle()).sendKeys(Key.ARROW_LEFT, Key.ARROW_LEFT);
  await ui.waitUntil('width 90', async () => (await widthOf()).widthPercent === 90);
  assert.deepEqual(await view(), { width: '90%', layout: 'left', wrapBelow: 'true', now: '90', text: '90%', min });
  // Undo and redo from the handle, one width at a time.
  await (await handle()).sendKeys(Key.chord(Key.CONTROL, 'z'));
  await ui.waitUntil('undone to 95', async () => (await widthOf()).widthPercent === 95);
  await (await handle()).sendKeys(Key.chord(Key.CONTROL, Key.SHIFT, 'z'));
  await ui.waitUntil('redone to 90', async () => (await widthOf()).widthPercent === 90);

  // By pointer: Escape during a drag keeps the width; a drag to the left that
  // is let go narrows the picture to where the pointer is.
  await driver.executeScript('document.querySelector(".node-image .image-resize-handle.right").scrollIntoView({ block: "center" })');
  await ui.waitUntil('the handle in view', () => driver.executeScript(`
    const box = document.querySelector(".node-image .image-resize-handle.right").getBoundingClientRect();
    return box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth;`));
  const frame = await driver.executeScript('return document.querySelector(".journal-prose .node-image").parentElement.getBoundingClientRect().width');
  const before = await driver.executeScript('return document.querySelector(".journal-prose .node-image").getBoundingClientRect().width');
  const drag = driver.actions({ async: true });
  await drag.move({ origin: await handle() }).press().move({ origin: await handle(), x: -150, y: 0 }).perform();
  await ui.waitUntil('a live width', async () => Number((await view()).now) < 90);
  await drag.keyDown(Key.ESCAPE).keyUp(Key.ESCAPE).perform();
  await ui.waitUntil('the width back', async () => (await view()).now === '90');
  await drag.release().perform();
  await holds('the width kept after Escape', async () => (await widthOf()).widthPercent === 90, 300);
  await drag.clear();

  const pointer = driver.actions({ async: true });
  await pointer.move({ origin: await handle() }).press().move({ origin: await handle(), x: -200, y: 0 }).release().perform();
  await ui.waitUntil('a narrower picture', async () => (await widthOf()).widthPercent < 90);
  const expected = ((before - 200) / frame) * 100;
  assert.ok(Math.abs((await widthOf()).widthPercent - expected) < 1.5,
    `width ${(await widthOf()).widthPercent}, expected about ${expected}`);
  assert.equal((await view()).wrapBelow, String(editorWidth - editorWidth * (await widthOf()).widthPercent / 100 - 22 < 180));

  await saved(ui);
  doc = await ui.editorJson();
  assert.deepEqual((await stored(app, entry.id)).document, doc);
  // The first commit put an empty paragraph after the picture for the text beside it.
  assert.deepEqual(doc.content.map((block) => block.type), ['paragraph', 'image', 'paragraph', 'image', 'paragraph']);
  assert.deepEqual(doc.content[1].attrs, { ...png, layout: 'left', widthPercent: doc.content[1].attrs.widthPercent });
  assert.deepEqual(doc.content[3].attrs, gif);
});

test('links are made in the link form, refused when invalid, and opened in the default browser', async (t) => {
  let opened;
  const session = await journalSession(t, { prepare: (home) => { opened = defaultBrowser(home); } });
  const { app, driver, ui } = session;
  const entry = await writeEntry(session, 'Ссылки', 'Сайт проекта');
  const prose = await ui.find('.journal-prose');
  const linkOf = async () => (await ui.editorJson()).content[0].content?.[0]?.marks?.find((mark) => mark.type === 'link');

  // The form opens empty on plain text, with its field focused.
  await prose.sendKeys(Key.chord(Key.SHIFT, Key.HOME));
  await (await ui.button('Ссылка')).click();
  const field = await ui.find('.link-menu input[aria-label="Ссылка"]');
  assert.equal(await field.getAttribute('value'), '');
  assert.equal(await field.getAttribute('placeholder'), 'https://…');
  assert.ok(await driver.executeScript('return document.activeElement === arguments[0]', field));

  // Refused addresses (the last one 8,193 characters long) leave the text as
  // it is and the form open.
  for (const address of ['javascript:alert(1)', 'ftp://files.example/a', 'mailto:', 'https://', 'просто слова',
    `https://a.example/${'a'.repeat(8175)}`]) {
    await ui.setField('.link-menu input', address);
    await (await ui.find('.link-menu button[type=submit]')).click();
    await ui.waitUntil(`the refusal of ${address.slice(0, 30)}`, async () => (await ui.errorToast()) === INVALID_LINK);
    await ui.closeError();
    assert.equal(await linkOf(), undefined, address);
    assert.equal((await ui.texts('.link-menu')).length, 1, 'the form stays open');
  }

  // A valid address is trimmed and stored in its standard form.
  const typed = '  https://Пример.рф/путь?q=а б  ';
  const href = new URL(typed.trim()).href;
  await ui.setField('.link-menu input', '');
  await field.sendKeys(typed, Key.ENTER);
  await ui.waitUntil('the link', async () => (await linkOf())?.attrs.href === href);
  assert.deepEqual((await linkOf()).attrs, { href, target: '_blank', rel: 'noopener noreferrer', class: null, title: null });
  assert.equal((await ui.texts('.link-menu')).length, 0, 'the form closes');
  const anchor = await ui.find('.journal-prose a');
  assert.deepEqual(await driver.executeScript(
    'const a = arguments[0]; return [a.textContent, a.getAttribute("title"), a.getAttribute("tabindex"), a.target, a.rel]', anchor),
  ['Сайт проекта', 'Открыть ссылку', '0', '_blank', 'noopener noreferrer']);
  await saved(ui);
  assert.deepEqual((await stored(app, entry.id)).document, await ui.editorJson());

  // The form shows the link at the cursor; a new address replaces it over the whole link.
  await prose.sendKeys(Key.END, Key.ARROW_LEFT, Key.ARROW_LEFT);
  await (await ui.button('Ссылка')).click();
  assert.equal(await (await ui.find('.link-menu input')).getAttribute('value'), href);
  await ui.setField('.link-menu input', 'http://example.org');
  await (await ui.find('.link-menu button[type=submit]')).click();
  await ui.waitUntil('the new address', async () => (await linkOf())?.attrs.href === 'http://example.org/');
  assert.deepEqual(blockTexts(await ui.editorJson()), ['Сайт проекта']);
  assert.equal((await ui.editorJson()).content[0].content.length, 1, 'one run of text under one link');

  // With the focus on the link (as Tab puts it there), Enter opens it in the
  // desktop's default browser instead of splitting the text; so does a click
  // without a selection. The focus is given until it holds: the steps before
  // may still draw it back into the text for a moment.
  await prose.sendKeys(Key.END);
  await ui.waitUntil('the focused link', async () => {
    await driver.executeScript('document.querySelector(".journal-prose a").focus()');
    return holds('the focus on the link', () => driver.executeScript('return document.activeElement.tagName === "A"'), 300)
      .then(() => true, () => false);
  });
  await driver.actions().sendKeys(Key.ENTER).perform();
  await waitFor('the browser to open the link', () => opened().length === 1);
  assert.deepEqual(opened(), ['http://example.org/']);
  assert.deepEqual(blockTexts(await ui.editorJson()), ['Сайт проекта'], 'Enter on a link does not split the text');
  await (await ui.find('.journal-prose a')).click();
  await waitFor('the browser to open it again', () => opened().length === 2);
  assert.deepEqual(opened(), ['http://example.org/', 'http://example.org/']);
  // A click while text is selected only keeps the selection (chosen once the
  // editor has put the cursor where the click before landed, in the link).
  await ui.waitUntil('the cursor in the link', () => driver.executeScript(
    'const s = getSelection(); return s.isCollapsed && Boolean(s.anchorNode?.parentElement?.closest(".journal-prose a"))'));
  await prose.sendKeys(Key.END, Key.chord(Key.SHIFT, Key.ARROW_LEFT, Key.ARROW_LEFT, Key.ARROW_LEFT));
  await ui.waitUntil('the selection', async () => (await driver.executeScript('return String(getSelection())')) === 'кта');
  await (await ui.find('.journal-prose a')).click();
  await holds('no third opening', () => opened().length === 2, 700);
  assert.equal(await driver.executeScript('return String(getSelection())'), 'кта');

  // A mail address is a link too.
  await prose.sendKeys(Key.END, Key.ENTER, 'Написать другу', Key.chord(Key.SHIFT, Key.HOME));
  await (await ui.button('Ссылка')).click();
  await ui.type('.link-menu input', 'mailto:друг@пример.рф', Key.ENTER);
  const mail = new URL('mailto:друг@пример.рф').href;
  await ui.waitUntil('the mail link', async () =>
    (await ui.editorJson()).content[1]?.content?.[0]?.marks?.[0]?.attrs.href === mail);
  await prose.sendKeys(Key.END);
  await (await driver.findElements(By.css('.journal-prose a')))[1].click();
  await waitFor('the mail link to open', () => opened().length === 3);
  assert.equal(opened()[2], mail);
  assert.equal(await ui.errorToast(), '');

  // The back end opens only what the page would: its refusals come back as they are.
  const refusals = [
    ['javascript:alert(1)', 'Разрешены только ссылки http://, https:// и mailto:'],
    ['file:///etc/passwd', 'Разрешены только ссылки http://, https:// и mailto:'],
    ['mailto:', 'Разрешены только ссылки http://, https:// и mailto:'],
    ['https://a.example/\tb', 'Некорректный адрес ссылки'],
    ['https://a.example/\u0085x', 'Некорректный адрес ссылки'],
    // 8,194 bytes.
    [`https://a.example/${'я'.repeat(4088)}`, 'Некорректный адрес ссылки'],
  ];
  for (const [url, text] of refusals) {
    await assert.rejects(dispatch(app, { type: 'openLink', url }), { message: text }, url.slice(0, 30));
  }
  assert.equal(await dispatch(app, { type: 'openLink', url: ' \u00a0https://A.example/x/./y ' }), true);
  await waitFor('the trimmed link to open', () => opened().length === 4);
  assert.equal(opened()[3], 'https://a.example/x/y');
});

test('blocks move by keys, toolbar buttons and the drag handle, each move one undo step', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const entry = await writeEntry(session, 'Порядок', 'Первый');
  const prose = await ui.find('.journal-prose');
  await prose.sendKeys(Key.ENTER, 'Второй', Key.ENTER, 'Третий');
  const order = async () => blockTexts(await ui.editorJson());
  const becomes = async (expected) => {
    await ui.waitUntil(`the order ${expected}`, async () => (await order()).join() === expected.join()).catch(() => {});
    assert.deepEqual(await order(), expected);
  };
  // Which top-level block holds the cursor, as the editor sees it.
  const cursorBlock = () => driver.executeScript(
    'return document.querySelector(".journal-prose").editor.state.selection.$from.index(0)');
  const keys = (...sequence) => prose.sendKeys(...sequence);
  const up = Key.chord(Key.CONTROL, Key.ALT, Key.ARROW_UP);
  const down = Key.chord(Key.CONTROL, Key.ALT, Key.ARROW_DOWN);
  await becomes(['Первый', 'Второй', 'Третий']);

  // Each move, with the block that holds the cursor after it.
  const moves = [
    [() => keys(up), ['Первый', 'Третий', 'Второй'], 1],
    [async () => (await ui.button('Переместить блок выше')).click(), ['Третий', 'Первый', 'Второй'], 0],
    // The first block goes no higher, the last no lower.
    [async () => (await ui.button('Переместить блок выше')).click(), ['Третий', 'Первый', 'Второй'], 0],
    [() => keys(up), ['Третий', 'Первый', 'Второй'], 0],
    [() => keys(down), ['Первый', 'Третий', 'Второй'], 1],
    [async () => (await ui.button('Переместить блок ниже')).click(), ['Первый', 'Второй', 'Третий'], 2],
    [async () => (await ui.button('Переместить блок ниже')).click(), ['Первый', 'Второй', 'Третий'], 2],
  ];
  for (const [move, expected, at] of moves) {
    await move();
    await becomes(expected);
    await ui.waitUntil(`the cursor in block ${at}`, async () => (await cursorBlock()) === at);
  }
  // The cursor moved with its block, to its start.
  await keys('!');
  await becomes(['Первый', 'Второй', '!Третий']);

  // A heading from the block menu moves as a whole.
  await keys(Key.END, Key.ENTER);
  await (await ui.button('Добавить блок')).click();
  await (await ui.find('.block-menu button[role=menuitem]:nth-child(2)')).click();
  await keys('Заголовок');
  await ui.waitUntil('the heading', async () => (await order()).includes('Заголовок'));
  // The trailing empty paragraph that a last heading brings stays at the end.
  await keys(up);
  await becomes(['Первый', 'Второй', 'Заголовок', '!Третий', '']);
  await keys(up);
  await becomes(['Первый', 'Заголовок', 'Второй', '!Третий', '']);
  const types = async () => (await ui.editorJson()).content.map((block) => block.type);
  assert.deepEqual(await types(), ['paragraph', 'heading', 'paragraph', 'paragraph', 'paragraph']);

  // Undo takes back one move at a time.
  await keys(Key.chord(Key.CONTROL, 'z'));
  await becomes(['Первый', 'Второй', 'Заголовок', '!Третий', '']);
  await (await ui.button('Отменить')).click();
  await becomes(['Первый', 'Второй', '!Третий', 'Заголовок', '']);
  await (await ui.button('Повторить')).click();
  await becomes(['Первый', 'Второй', 'Заголовок', '!Третий', '']);

  // The toolbar's handle drags the block that holds the cursor: dropped on a
  // block above, it goes before it; dropped on itself or right below itself,
  // it stays; dropped lower, it goes before the block under the pointer.
  const centre = (css, index = 0) => driver.executeScript(`
    const box = document.querySelectorAll(arguments[0])[arguments[1]].getBoundingClientRect();
    return [box.x + box.width / 2, box.y + box.height / 2];`, css, index);
  const block = (index) => centre('.journal-prose > *', index);
  const grip = () => centre('button[title="Перетащить текущий блок"]');
  // Every drag the page has finished, counted as the drag's end reaches it.
  await driver.executeScript(`window.__dragsEnded = 0;
    document.addEventListener('dragend', () => { window.__dragsEnded += 1; }, true);`);
  const dragsEnded = () => driver.executeScript('return window.__dragsEnded');
  // The block is clicked to put the cursor in it; the drag starts once the
  // editor has the cursor there, from the handle and to the block as they lie
  // on screen at that moment.
  const dragBlock = async (from, to) => {
    await (await driver.findElements(By.css('.journal-prose > *')))[from].click();
    await ui.waitUntil(`the cursor in block ${from}`, async () => (await cursorBlock()) === from);
    const ended = await dragsEnded();
    const start = await grip();
    await drag(app.wid, start, await block(to));
    await ui.waitUntil('the drag to end', async () => (await dragsEnded()) > ended);
  };
  await dragBlock(3, 0);
  await becomes(['!Третий', 'Первый', 'Второй', 'Заголовок', '']);
  await dragBlock(2, 2);
  await dragBlock(2, 3);
  assert.deepEqual(await order(), ['!Третий', 'Первый', 'Второй', 'Заголовок', '']);
  await dragBlock(2, 4);
  await becomes(['!Третий', 'Первый', 'Заголовок', 'Второй', '']);

  await saved(ui);
  assert.deepEqual((await stored(app, entry.id)).document, await ui.editorJson());
});

// Copied from a web page: every kind of block and mark that pasted HTML can bring.
const RICH_HTML = `<h1>Большой заголовок</h1><h3>Малый заголовок</h3>
<p><strong>жирный</strong> <em>курсив</em> <s>зачёркнутый</s> <u>подчёркнутый</u> <code>код()</code>
<a href="https://example.com/путь">ссылка</a> <mark data-highlight="pink">розовый</mark> <mark>лавандовый</mark>
<strong><em><mark data-highlight="green">всё вместе</mark></em></strong><br>после переноса</p>
<blockquote><p>Цитата</p></blockquote>
<ul><li><p>пункт</p><ul><li><p>вложенный пункт</p></li></ul></li></ul>
<ol start="3"><li><p>третий</p></li><li><p>четвёртый</p></li></ol>
<ul data-type="taskList"><li data-type="taskItem" data-checked="true"><p>сделано</p>
<ul data-type="taskList"><li data-type="taskItem" data-checked="false"><p></p></li></ul></li></ul>
<pre><code class="language-js">const x = 1;\n</code></pre><hr>
<div data-timestamp-date="2024-02-29"></div>
<table><tr><th colspan="2">шапка</th></tr><tr><td colwidth="150">левая</td><td>правая</td></tr></table>`;

const NODES = ['doc', 'paragraph', 'text', 'heading', 'blockquote', 'bulletList', 'orderedList', 'listItem', 'taskList',
  'taskItem', 'codeBlock', 'hardBreak', 'horizontalRule', 'table', 'tableRow', 'tableCell', 'tableHeader',
  'timestampDivider', 'image', 'attachment'];
// Task links come only with a linked task of the planner; the other seven marks.
const MARKS = ['bold', 'italic', 'strike', 'underline', 'code', 'link', 'highlight'];

function kinds(node, nodes = new Set(), marks = new Set()) {
  nodes.add(node.type);
  for (const mark of node.marks ?? []) marks.add(mark.type);
  for (const child of node.content ?? []) kinds(child, nodes, marks);
  return { nodes: [...nodes].sort(), marks: [...marks].sort() };
}

// The editor's content as shown, without what only the selection, the focus or
// a loaded picture's address decides.
const renderedHtml = (driver) => driver.executeScript(`
  const copy = document.querySelector('.journal-prose').cloneNode(true);
  copy.querySelectorAll('.column-resize-handle, .ProseMirror-gapcursor').forEach((element) => element.remove());
  for (const element of copy.querySelectorAll('*')) {
    element.classList.remove('ProseMirror-selectednode', 'selected', 'is-empty', 'is-editor-empty', 'has-focus', 'selectedCell');
    if (element.getAttribute('class') === '') element.removeAttribute('class');
    element.removeAttribute('data-placeholder');
    if (element.tagName === 'IMG') element.setAttribute('src', 'blob:');
  }
  const boxes = [...document.querySelectorAll('.journal-prose input[type=checkbox]')].map((box) => box.checked);
  return JSON.stringify(boxes) + copy.innerHTML;`);

test('an entry with every kind of block and mark is stored as the editor made it and shows the same after a lock', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const files = scratch(t);
  const entry = await writeEntry(session, 'Всё сразу', 'Начало записи');
  const prose = await ui.find('.journal-prose');

  // Rich text pasted from another application.
  await copy('text/html', RICH_HTML, files.folder);
  await prose.sendKeys(Key.chord(Key.CONTROL, Key.END));
  await prose.sendKeys(Key.ENTER);
  await press(app.wid, 'ctrl+v');
  await ui.waitUntil('the pasted table', async () => (await ui.texts('.journal-prose table')).length === 1);

  // A copied picture, made narrower and floated.
  await prose.sendKeys(Key.chord(Key.CONTROL, Key.END));
  await copyFiles([files.file('sea.png', PNG)], files.folder);
  await press(app.wid, 'ctrl+v');
  await loaded(driver, 1);
  await ui.type('.node-image .image-resize-handle.left', Key.ARROW_LEFT, Key.ARROW_LEFT, Key.ARROW_LEFT);
  await ui.waitUntil('the narrower picture', async () =>
    (await ui.editorJson()).content.some((block) => block.type === 'image' && block.attrs.widthPercent === 85));

  // A file chosen in the open dialog becomes a file card.
  const notes = files.file('notes-2024.txt', 'з'.repeat(512) + '!');
  await prose.sendKeys(Key.chord(Key.CONTROL, Key.END));
  const withoutFile = await ui.editorJson();
  await (await ui.button('Фото или файл')).click();
  const cancelled = await shownDialog(OPEN_TITLE);
  await exec('xdotool', ['windowactivate', '--sync', String(cancelled), 'key', '--clearmodifiers', 'Escape']);
  await waitFor('the dialog to close', async () => (await visibleWindowsTitled(OPEN_TITLE)).length === 0);
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  await holds('a cancelled dialog adds nothing', async () => same(await ui.editorJson(), withoutFile), 300);
  await (await ui.button('Фото или файл')).click();
  await chooseInDialog(OPEN_TITLE, 'ctrl+l', notes);
  await ui.waitUntil('the file card', async () => (await ui.texts('.file-card')).length === 1);
  assert.deepEqual(await ui.texts('.file-card strong, .file-card small'), ['notes-2024.txt', '2 КБ']);
  assert.equal(await ui.errorToast(), '');
  // Its download button writes the file back, decrypted, where the save dialog says.
  const copyBack = path.join(files.folder, 'saved-notes.txt');
  await (await ui.find('.file-card button[title="Сохранить файл"]')).click();
  await chooseInDialog('Сохранить расшифрованное вложение', 'ctrl+a', copyBack);
  await waitFor('the saved file', () => existsSync(copyBack) && readFileSync(copyBack, 'utf8') === readFileSync(notes, 'utf8'));

  const doc = await ui.editorJson();
  assert.deepEqual(kinds(doc), { nodes: [...NODES].sort(), marks: [...MARKS].sort() });
  assert.deepEqual(doc.content.filter((block) => block.type === 'heading').map((block) => block.attrs.level), [1, 3]);
  const cells = doc.content.find((block) => block.type === 'table').content.flatMap((row) => row.content);
  assert.deepEqual(cells.map((cell) => [cell.type, cell.attrs.colspan]), [['tableHeader', 2], ['tableCell', 1], ['tableCell', 1]]);
  assert.deepEqual(cells[1].attrs.colwidth, [150]);
  const file = doc.content.find((block) => block.type === 'attachment').attrs;
  assert.deepEqual({ ...file, attachmentId: typeof file.attachmentId },
    { attachmentId: 'string', name: 'notes-2024.txt', size: 1025, mime: 'application/octet-stream' });

  // Stored exactly as the editor made it.
  await saved(ui);
  const before = await stored(app, entry.id);
  assert.deepEqual(before.document, doc);
  await prose.sendKeys(Key.chord(Key.CONTROL, Key.HOME));
  await driver.executeScript('document.activeElement.blur()');
  const schemaHtml = await ui.editorHtml();
  const shown = await renderedHtml(driver);

  // After a lock and an unlock the entry opens again, the same in every respect.
  await lockAndUnlock(session);
  await ui.waitUntil('the entry reopened', async () =>
    (await driver.executeScript('return document.querySelector(".title-input")?.value')) === 'Всё сразу');
  await loaded(driver, 1);
  await ui.waitUntil('the file card', async () => (await ui.texts('.file-card')).length === 1);
  assert.deepEqual(await ui.editorJson(), doc);
  assert.equal(await ui.editorHtml(), schemaHtml);
  assert.equal(await renderedHtml(driver), shown);
  // Opening it changed nothing in the vault.
  await holds('nothing to save after opening', async () => (await ui.saveStatus()) === 'saved', 700);
  assert.equal((await stored(app, entry.id)).revision, before.revision);
});
