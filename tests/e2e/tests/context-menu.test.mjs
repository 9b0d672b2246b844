// The native context menu in the real application: the web view's own
// editing entries, none that navigate or download, and the page's items in
// their places. The menu is read and used through the accessibility bus, as
// a screen reader would.
import assert from 'node:assert/strict';
import path from 'node:path';
import test from 'node:test';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { journalSession, writeEntry } from '../lib/diary.mjs';
import { clearClipboard, clickAt, copy, press } from '../lib/input.mjs';
import { openMenu } from '../lib/menu.mjs';
import { toPng } from '../lib/xwd.mjs';

// The application's accessibility bridge is on for these tests.
delete process.env.NO_AT_BRIDGE;

const LEAVING = ['Back', 'Forward', 'Stop', 'Reload', 'Inspect Element', 'Open Link in New Window',
  'Download Linked File', 'Open Image in New Window', 'Save Image As', 'Download Image'];

test('a right click on selected text shows the page items behind Выделить всё, and choosing it reaches the page', async (t) => {
  const session = await journalSession(t);
  const { app, ui } = session;
  await writeEntry(session, 'Меню', 'первая строка текста');
  const point = await ui.selectText(1, 7);
  await clickAt(app.wid, point, 3);
  const shown = await openMenu(app.pid, 'Timestamp разделитель');
  const labels = shown.map(([label]) => label);
  const selectAll = labels.indexOf('Выделить всё');
  assert.ok(selectAll >= 0, `no Выделить всё in ${labels}`);
  // The page's items in their order: the selection's task item, then the divider.
  assert.deepEqual(shown.slice(selectAll + 1, selectAll + 3), [['Создать задачу', true], ['Timestamp разделитель', true]]);
  assert.ok(labels.includes('Копировать'), `no Копировать in ${labels}`);
  for (const leaving of LEAVING) assert.ok(!labels.includes(leaving), `${leaving} in ${labels}`);

  await ui.waitUntil('the divider the item inserts', async () =>
    (await ui.editorJson()).content.some((node) => node.type === 'timestampDivider'));
});

test('a picture\'s menu has no entry that opens, saves or downloads it, and the page item comes last', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const folder = mkdtempSync(path.join(tmpdir(), 'odl-e2e-menu-'));
  t.after(async () => {
    await clearClipboard();
    rmSync(folder, { recursive: true, force: true });
  });
  await writeEntry(session, 'Картинка', 'подпись');
  await copy('image/png', toPng({ width: 60, height: 40, pixel: () => [200, 60, 60] }), folder);
  await ui.click('.journal-prose');
  await press(app.wid, 'ctrl+v');
  await ui.waitUntil('the picture', () => driver.executeScript(
    'const img = document.querySelector(".journal-prose .node-image img"); return img && img.complete && img.naturalWidth > 0'));
  const point = await driver.executeScript(`
    const box = document.querySelector('.journal-prose .node-image img').getBoundingClientRect();
    return [box.left + box.width / 2, box.top + box.height / 2];`);
  await clickAt(app.wid, point, 3);
  const shown = await openMenu(app.pid, 'Timestamp разделитель');
  const labels = shown.map(([label]) => label);
  assert.ok(labels.includes('Copy Image'), `no Copy Image in ${labels}`);
  assert.ok(!labels.includes('Выделить всё'), `Выделить всё in ${labels}`);
  for (const leaving of LEAVING) assert.ok(!labels.includes(leaving), `${leaving} in ${labels}`);
  assert.deepEqual(shown.at(-1), ['Timestamp разделитель', true]);
  await ui.waitUntil('the divider behind the picture', async () =>
    (await ui.editorJson()).content.map((node) => node.type).join() === 'paragraph,image,timestampDivider,paragraph');
});
