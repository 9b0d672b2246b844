// A screen reader reads the page's whole accessibility tree, pictures
// included; the page must go on: using the picture's menu afterwards and
// typing keep the same web process, and the edits arrive.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import test from 'node:test';
import { journalSession, writeEntry } from '../lib/diary.mjs';
import { clearClipboard, clickAt, copy, press } from '../lib/input.mjs';
import { openMenu } from '../lib/menu.mjs';
import { webProcessOf } from '../lib/processes.mjs';
import { toPng } from '../lib/xwd.mjs';

// The application's accessibility bridge is on for this test.
delete process.env.NO_AT_BRIDGE;

const exec = promisify(execFile);
const reader = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'lib', 'read_tree.py');
const readTree = async (pid) => Number((await exec('/usr/bin/python3', [reader, String(pid)], { encoding: 'utf8' })).stdout);

test('the page\'s tree read with a picture in the entry, the picture\'s menu and typing keep the page alive', async (t) => {
  const session = await journalSession(t);
  const { app, driver, ui } = session;
  const folder = mkdtempSync(path.join(tmpdir(), 'odl-e2e-reader-'));
  t.after(async () => {
    await clearClipboard();
    rmSync(folder, { recursive: true, force: true });
  });
  await writeEntry(session, 'Картинка', 'подпись');
  await copy('image/png', toPng({ width: 60, height: 40, pixel: () => [60, 120, 200] }), folder);
  await ui.click('.journal-prose');
  await press(app.wid, 'ctrl+v');
  await ui.waitUntil('the picture', () => driver.executeScript(
    'const img = document.querySelector(".journal-prose .node-image img"); return img && img.complete && img.naturalWidth > 0'));
  const web = webProcessOf(app.pid);

  assert.ok(await readTree(app.pid) > 20, 'the page\'s nodes were read');
  const point = await driver.executeScript(`
    const box = document.querySelector('.journal-prose .node-image img').getBoundingClientRect();
    return [box.left + box.width / 2, box.top + box.height / 2];`);
  await clickAt(app.wid, point, 3);
  // Read again while the picture's menu is up, then use the menu.
  assert.ok(await readTree(app.pid) > 20);
  await openMenu(app.pid, 'Timestamp разделитель');
  await ui.waitUntil('the divider behind the picture', async () =>
    (await ui.editorJson()).content.map((node) => node.type).join() === 'paragraph,image,timestampDivider,paragraph');
  await ui.type('.journal-prose', ' ещё');
  await ui.waitUntil('the entry to be saved', async () => (await ui.saveStatus()) === 'saved');
  assert.equal(webProcessOf(app.pid), web, 'the web process was replaced');
});
