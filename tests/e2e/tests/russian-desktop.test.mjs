// The application as a Russian desktop starts it: under ru_RU.UTF-8 (LANG
// and LC_ALL), where GTK takes the locale's decimal comma and Russian texts.
// A printed PDF carries its page numbers, WebKit's editing entries are
// Russian, the file dialogs open on a folder, and no user text names a
// platform this build does not run on.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import test from 'node:test';
import { odl, root } from '../lib/app.mjs';
import { journalSession, writeEntry } from '../lib/diary.mjs';
import { clickAt } from '../lib/input.mjs';
import { openMenu } from '../lib/menu.mjs';
import { chooseInDialog, shownDialog, sleep, typeText, visibleWindowsTitled, waitFor } from '../lib/x11.mjs';

const exec = promisify(execFile);
const run = (command, args) => exec(command, args);

process.env.LANG = 'ru_RU.UTF-8';
process.env.LC_ALL = 'ru_RU.UTF-8';
// The menus are read through the accessibility bus.
delete process.env.NO_AT_BRIDGE;

function scratch(t, name) {
  const folder = mkdtempSync(path.join(tmpdir(), `odl-e2e-${name}-`));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

test('the locale is Russian with a decimal comma', async () => {
  const { stdout } = await exec('locale', ['-k', 'decimal_point']);
  assert.equal(stdout.trim(), 'decimal_point=","');
});

test('a PDF printed under the Russian locale carries its number on every page', async (t) => {
  const session = await journalSession(t);
  const { driver, ui } = session;
  const folder = scratch(t, 'pdf');
  await writeEntry(session, 'Дневник за неделю', 'Начало.');
  const paragraph = (i) => ({
    type: 'paragraph',
    content: [{ type: 'text', text: `Абзац ${i}. ` + 'Весь день шёл дождь, и мы читали у окна. '.repeat(4) }],
  });
  await driver.executeScript(
    'document.querySelector(".journal-prose").editor.commands.setContent(arguments[0], { emitUpdate: true })',
    { type: 'doc', content: Array.from({ length: 60 }, (_, i) => paragraph(i + 1)) },
  );
  await ui.waitUntil('the long entry to be saved', async () => (await ui.saveStatus()) === 'saved');

  await (await ui.button('Скачать PDF')).click();
  await chooseInDialog('Сохранить PDF', 'ctrl+a', path.join(folder, 'неделя.pdf'));
  await ui.waitUntil('the saved status', async () => (await ui.texts('.pdf-export-status[role=status]')).join() === 'PDF сохранён', 60000);

  const target = path.join(folder, 'неделя.pdf');
  const { stdout: info, stderr: infoErrors } = await exec('pdfinfo', [target]);
  assert.equal(infoErrors, '');
  const pages = Number(info.match(/^Pages:\s+(\d+)$/m)[1]);
  assert.ok(pages >= 2, info);
  for (let page = 1; page <= pages; page += 1) {
    const { stdout: text, stderr } = await exec('pdftotext', ['-layout', '-f', String(page), '-l', String(page), target, '-']);
    assert.equal(stderr, '', `page ${page}`);
    const lines = text.split('\n').map((line) => line.trim()).filter(Boolean);
    assert.equal(lines.at(-1), String(page), text);
  }
});

const STOCK = ['Вырезать', 'Копировать', 'Вставить', 'Удалить', 'Выделить всё'];
const ENGLISH = ['Cut', 'Copy', 'Paste', 'Paste As Plain Text', 'Delete', 'Select All', 'Insert Emoji'];

test('WebKit\'s editing entries are Russian, as available as before, beside the page\'s items', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  await writeEntry(session, 'Меню', 'первая строка текста');

  // Over selected text: every entry available, the page's items right after "Выделить всё".
  let point = await ui.selectText(1, 7);
  await clickAt(app.wid, point, 3);
  let shown = await openMenu(app.pid, 'Копировать');
  let labels = shown.map(([label]) => label);
  for (const label of STOCK) assert.deepEqual(shown.find(([name]) => name === label), [label, true], `${label} in ${labels}`);
  for (const label of ENGLISH) assert.ok(!labels.includes(label), `${label} in ${labels}`);
  const selectAll = labels.indexOf('Выделить всё');
  assert.deepEqual(shown.slice(selectAll + 1, selectAll + 3), [['Создать задачу', true], ['Timestamp разделитель', true]]);
  // "Копировать" still copies.
  await waitFor('the copied text', async () => {
    try {
      return (await exec('xclip', ['-selection', 'clipboard', '-o'])).stdout === 'первая';
    } catch {
      return false;
    }
  });

  // Without a selection, cutting, copying and deleting stay unavailable.
  // (the empty end of the text's line, the caret collapsed).
  point = await driver.executeScript(`
    const editor = document.querySelector('.journal-prose').editor;
    editor.commands.focus();
    editor.commands.setTextSelection(3);
    const box = document.querySelector('.journal-prose p').getBoundingClientRect();
    return [box.right - 12, box.top + box.height / 2];`);
  await clickAt(app.wid, point, 3);
  shown = await openMenu(app.pid);
  labels = shown.map(([label]) => label);
  await run('xdotool', ['key', 'Escape']);
  for (const label of ['Вырезать', 'Копировать', 'Удалить']) {
    assert.deepEqual(shown.find(([name]) => name === label), [label, false], `${label} in ${JSON.stringify(shown)}`);
  }
  assert.deepEqual(shown.find(([name]) => name === 'Вставить'), ['Вставить', true], JSON.stringify(shown));
  for (const label of ENGLISH) assert.ok(!labels.includes(label), `${label} in ${labels}`);
});

const FOLDER_TITLE = 'Папка для открытого HTML и вложений';

// Opens the export window's folder dialog and answers it with Return alone,
// or first types `folder` into its location field.
async function exportThroughDialog(ui, folder) {
  await (await ui.button('Экспорт в HTML')).click();
  await ui.click('.modal-actions button.primary');
  const dialog = await shownDialog(FOLDER_TITLE);
  await sleep(300);
  await run('xdotool', ['windowactivate', '--sync', String(dialog)]);
  if (folder) {
    await run('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
    await sleep(300);
    await typeText(`${folder}/`);
    await sleep(200);
  }
  await run('xdotool', ['key', '--clearmodifiers', 'Return']);
  await waitFor('the dialog to close', async () => (await visibleWindowsTitled(FOLDER_TITLE)).length === 0);
  await ui.waitUntil('the notice', async () => (await ui.texts('.toast[role=status] span')).join('') === 'Экспорт сохранён');
}

const exported = (folder) => readdirSync(folder).filter((name) => name.startsWith('odl-'));

test('the folder dialog opens in the home folder, then in the last folder used', async (t) => {
  const home = scratch(t, 'home');
  const chosen = path.join(home, 'Экспорт');
  mkdirSync(chosen);
  const session = await journalSession(t, { env: { HOME: home } });
  const { ui } = session;
  await writeEntry(session, 'Поход', 'Шли весь день.');

  // Open at once: the dialog starts where a folder can be chosen.
  await exportThroughDialog(ui);
  assert.equal(exported(home).length, 1, String(readdirSync(home)));
  await exportThroughDialog(ui, chosen);
  assert.equal(exported(chosen).length, 1);
  // The next dialog starts in the folder just used.
  await ui.click('.toast[role=status] .toast-close').catch(() => {});
  await exportThroughDialog(ui);
  assert.equal(exported(chosen).length, 2, String(readdirSync(chosen)));
  assert.equal(exported(home).length, 1);
});

// Every run of at least four printable characters in `bytes` (read as
// UTF-8) that holds a Cyrillic letter: the user texts.
function russianTexts(bytes) {
  const text = bytes.toString('utf8');
  return text.split(/[\u0000-\u0008\u000e-\u001f"'`\ufffd]+/).filter((piece) => /[\u0400-\u04ff]/.test(piece));
}

test('no user text of the executable or the page names Windows or WebView2', () => {
  const pageDir = path.join(root, 'ui', 'dist');
  const sources = [odl, ...readdirSync(pageDir, { recursive: true })
    .filter((name) => /\.(js|html)$/.test(name)).map((name) => path.join(pageDir, name))];
  let seen = 0;
  for (const file of sources) {
    for (const piece of russianTexts(readFileSync(file))) {
      seen += 1;
      assert.ok(!/Windows|WebView2/.test(piece), `${path.basename(file)}: ${piece}`);
    }
  }
  // The check reads texts at all: the executable's and the page's own.
  assert.ok(seen > 100, `${seen} texts`);
});
