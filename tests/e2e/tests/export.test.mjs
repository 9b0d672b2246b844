// Exporting an entry from the real application: the HTML folder through the
// export window and the native folder dialog, and an A4 PDF printed by the
// web view from an article that the page lays out, through the native save
// dialog, checked with poppler's tools.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { test } from 'node:test';
import { dispatch, journalSession, writeEntry } from '../lib/diary.mjs';
import { hex, pixel, size, sleep, visibleWindowsTitled, waitFor } from '../lib/x11.mjs';
import { toPng } from '../lib/xwd.mjs';

const exec = promisify(execFile);
const FOLDER_TITLE = 'Папка для открытого HTML и вложений';
const PDF_TITLE = 'Сохранить PDF';

function scratch(t) {
  const folder = mkdtempSync(path.join(tmpdir(), 'odl-e2e-export-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// Answers the native dialog titled `title`, once it has painted: the keys
// `select` (xdotool names) open or select its name field, `typed` is typed
// over it and confirmed. (A folder dialog opens on its list of recent files,
// where no folder can be chosen: going home first, alt+Home, leaves it.)
async function chooseInDialog(title, select, typed) {
  const dialog = await waitFor(`the dialog ${title}`, async () => (await visibleWindowsTitled(title))[0]);
  const { width, height } = await size(dialog);
  await waitFor('the dialog to paint', async () => hex(await pixel(dialog, width - 20, height - 20)) !== '#000000');
  await sleep(300);
  await exec('xdotool', ['windowactivate', '--sync', String(dialog)]);
  for (const keys of select) {
    await exec('xdotool', ['key', '--clearmodifiers', keys]);
    await sleep(300);
  }
  await exec('xdotool', ['type', '--delay', '10', typed]);
  await sleep(200);
  await exec('xdotool', ['key', '--clearmodifiers', 'Return']);
  await waitFor(`the dialog ${title} to close`, async () => (await visibleWindowsTitled(title)).length === 0);
}

test('the export window writes the open entry as an HTML folder', async (t) => {
  const session = await journalSession(t);
  const { ui } = session;
  const folder = scratch(t);
  const entry = await writeEntry(session, 'Поход <к морю> & "назад"', 'Шли весь день.');

  await (await ui.button('Экспорт в HTML')).click();
  await ui.click('.modal-actions button.primary');
  await chooseInDialog(FOLDER_TITLE, ['alt+Home', 'ctrl+l'], `${folder}/`);
  await ui.waitUntil('the notice', async () => (await ui.texts('.toast[role=status] span')).join('') === 'Экспорт сохранён');

  const [exported] = readdirSync(folder);
  assert.match(exported, new RegExp(`^odl-${entry.date}-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$`));
  assert.deepEqual(readdirSync(path.join(folder, exported)).sort(), ['assets', 'index.html']);
  const page = readFileSync(path.join(folder, exported, 'index.html'), 'utf8');
  assert.ok(page.startsWith('<!doctype html><html lang="ru"><meta charset="utf-8">'), page.slice(0, 80));
  assert.ok(page.includes('<h1>Поход &lt;к морю&gt; &amp; &quot;назад&quot;</h1><p>Шли весь день.</p></html>'), page);
});

// Lays out an article of `pages` sections for print, each forced onto a page
// of its own, as the page's PDF layout does: the article and its ancestors
// are marked so that the print rules show nothing else.
const layOut = (driver, pages) => driver.executeScript(`
  const article = document.createElement('article');
  article.id = 'odl-pdf-document';
  article.setAttribute('aria-hidden', 'true');
  article.innerHTML = '<header><h1>Отчёт за март</h1><p>05.03.2024</p></header>' +
    Array.from({ length: arguments[0] }, (_, i) =>
      '<section style="break-after: page"><h2>Раздел ' + (i + 1) + '</h2><p>' + 'Текст страницы. '.repeat(40) + '</p></section>').join('');
  article.lastElementChild.style.breakAfter = 'auto';
  document.body.append(article);
  for (let node = document.body; node; node = node.parentElement) node.setAttribute('data-pdf-ancestor', 'true');`, pages);

test('a page-made article prints as a numbered A4 PDF that appears only when complete', async (t) => {
  const session = await journalSession(t);
  const { app, driver } = session;
  const folder = scratch(t);
  await layOut(driver, 3);

  // The native save dialog; a chosen .txt is written as .pdf.
  const begun = dispatch(app, { type: 'beginPdfExport', name: 'Отчёт: март' });
  await chooseInDialog(PDF_TITLE, ['ctrl+a'], path.join(folder, 'report.txt'));
  const operation = await begun;
  assert.match(operation, /^[0-9a-f-]{36}$/);
  assert.deepEqual(readdirSync(folder), []);

  // While it prints, the file is either absent or whole; nothing else stays.
  const target = path.join(folder, 'report.pdf');
  let printing = true;
  const sizes = new Set();
  const watch = (async () => {
    while (printing) {
      if (existsSync(target)) sizes.add(statSync(target).size);
      await sleep(5);
    }
  })();
  const printed = await dispatch(app, { type: 'printPdfExport', operation });
  printing = false;
  await watch;
  assert.equal(printed, true);
  assert.deepEqual(readdirSync(folder), ['report.pdf']);
  const size = statSync(target).size;
  assert.ok([...sizes].every((seen) => seen === size), `partial sizes seen: ${[...sizes]}`);

  const { stdout: info } = await exec('pdfinfo', [target]);
  assert.match(info, /^Pages:\s+3$/m);
  assert.match(info, /^Page size:\s+595(\.\d+)? x 842(\.\d+)? pts \(A4\)$/m);
  // Each page shows its section and, at the bottom, its number; the rest of
  // the application's page is not printed.
  for (let page = 1; page <= 3; page += 1) {
    const { stdout: text } = await exec('pdftotext', ['-layout', '-f', String(page), '-l', String(page), target, '-']);
    const lines = text.split('\n').map((line) => line.trim()).filter(Boolean);
    assert.ok(lines.some((line) => line === `Раздел ${page}`), text);
    assert.equal(lines.at(-1), String(page), text);
    assert.ok(!text.includes('Новая запись'), text);
  }
  const { stdout: first } = await exec('pdftotext', ['-f', '1', '-l', '1', target, '-']);
  assert.ok(first.includes('Отчёт за март'), first);

  // The job ended with the print: the operation is no longer known.
  const again = await app.invoke('dispatch', { request: { type: 'printPdfExport', operation } });
  assert.deepEqual(again, { error: 'Экспорт PDF недоступен' });
  assert.equal(await dispatch(app, { type: 'cancelPdfExport', operation }), true);
});

// The words of a PDF with their boxes (points from the page's top left), page by page.
async function wordBoxes(file) {
  const { stdout } = await exec('pdftotext', ['-bbox', file, '-'], { maxBuffer: 64 * 1024 * 1024 });
  const pages = [];
  for (const page of stdout.split('<page ').slice(1)) {
    const [, width, height] = page.match(/^width="([\d.]+)" height="([\d.]+)"/);
    const words = [...page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
      .map(([, x0, y0, x1, y1, text]) => ({ x0: +x0, y0: +y0, x1: +x1, y1: +y1, text }));
    pages.push({ width: +width, height: +height, words });
  }
  return pages;
}

test('an entry with a heading, a table and a picture prints through the PDF button as an A4 PDF inside its margins', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const folder = scratch(t);
  await writeEntry(session, 'Длинная запись', 'Начало.');

  const picture = await dispatch(app, {
    type: 'addPastedImage',
    data: toPng({ width: 320, height: 240, pixel: (x, y) => [x % 256, y, 120] }).toString('base64'),
  });
  const text = (value) => ({ type: 'text', text: value });
  const paragraph = (i) => ({
    type: 'paragraph',
    content: [text(`Абзац${i} ` + 'о том, как прошёл день у моря, с подробностями и мыслями. '.repeat(3))],
  });
  const cell = (type, value) => ({ type, content: [{ type: 'paragraph', content: [text(value)] }] });
  const content = Array.from({ length: 150 }, (_, i) => paragraph(i + 1));
  content.splice(60, 0, { type: 'heading', attrs: { level: 2 }, content: [text('Заголовок середины')] });
  content.splice(20, 0, {
    type: 'table',
    content: [
      { type: 'tableRow', content: [cell('tableHeader', 'Место'), cell('tableHeader', 'Время')] },
      { type: 'tableRow', content: [cell('tableCell', 'Пирс'), cell('tableCell', 'Утро')] },
    ],
  });
  content.splice(5, 0, {
    type: 'image',
    attrs: { attachmentId: picture.id, name: picture.name, size: picture.size, mime: picture.mime, widthPercent: 60, layout: 'block' },
  });
  await driver.executeScript(
    'document.querySelector(".journal-prose").editor.commands.setContent(arguments[0], { emitUpdate: true })',
    { type: 'doc', content },
  );
  await ui.waitUntil('the long entry to be saved', async () => (await ui.saveStatus()) === 'saved');

  await (await ui.button('Скачать PDF')).click();
  await chooseInDialog(PDF_TITLE, ['ctrl+a'], path.join(folder, 'long.pdf'));
  await ui.waitUntil('the saved status', async () => (await ui.texts('.pdf-export-status[role=status]')).join() === 'PDF сохранён', 60000);
  assert.deepEqual(await ui.texts('#odl-pdf-document'), [], 'the article leaves the page');

  const target = path.join(folder, 'long.pdf');
  const { stdout: info } = await exec('pdfinfo', [target]);
  assert.match(info, /^Page size:\s+595(\.\d+)? x 842(\.\d+)? pts \(A4\)$/m);
  const pages = Number(info.match(/^Pages:\s+(\d+)$/m)[1]);
  assert.ok(pages >= 4, info);
  const { stdout: images } = await exec('pdfimages', ['-list', target]);
  assert.equal(images.trim().split('\n').length - 2, 1, images);

  // 18 mm on every side is 51.02 pt; the page number alone sits in the bottom margin.
  const margin = (18 * 72) / 25.4;
  const boxes = await wordBoxes(target);
  assert.equal(boxes.length, pages);
  const words = [];
  boxes.forEach(({ width, height, words: onPage }, index) => {
    for (const word of onPage) {
      words.push({ ...word, page: index + 1 });
      if (word.y0 > height - margin && word.text === String(index + 1)) continue;
      const inside = word.x0 >= margin - 1 && word.x1 <= width - margin + 1 && word.y0 >= margin - 1 && word.y1 <= height - margin + 1;
      assert.ok(inside, `page ${index + 1}: "${word.text}" at ${word.x0},${word.y0}-${word.x1},${word.y1}`);
    }
  });
  const pageOf = (text) => words.find((word) => word.text === text)?.page;
  assert.equal(pageOf('Длинная'), 1, 'the title heads the first page');
  assert.ok(pageOf('Место') && pageOf('Пирс'), 'the table is printed');
  assert.ok(pageOf('Абзац150'), 'the last paragraph is printed');
  assert.equal(pageOf('середины'), pageOf('Абзац61'), 'the heading stays with the paragraph after it');
});
