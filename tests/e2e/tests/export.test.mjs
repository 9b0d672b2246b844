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
