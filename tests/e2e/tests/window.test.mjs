// The real odl as a person meets it on the desktop: the window, its size,
// a second launch, closing.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { TITLE, dataHome, launch, odl, within } from '../lib/app.mjs';
import {
  activeWindow, holds, mapState, minimize, minimumSizeHint, requestClose, resize, settledSize, size,
  visibleWindowsOf, waitFor,
} from '../lib/x11.mjs';

const shown = (app) => waitFor('the window "main" to show', async () => (await visibleWindowsOf(app.pid))[0]);

// Starts odl in a fresh data folder and waits for its window.
async function started(t) {
  const data = dataHome();
  const app = launch(odl, data.home);
  t.after(async () => {
    await app.stop();
    data.remove();
  });
  const wid = await shown(app);
  return { data, app, wid };
}

test('the window stays hidden until the page has rendered, then shows at its size', async (t) => {
  const data = dataHome();
  mkdirSync(data.appData, { recursive: true });
  // appearance.json as a named pipe: every reader of the theme waits until
  // the test writes a record, which holds the page back before its first
  // render (it asks for the theme first) while the application runs.
  const fifo = path.join(data.appData, 'appearance.json');
  execFileSync('mkfifo', [fifo]);
  const app = launch(odl, data.home);
  t.after(async () => {
    await app.stop();
    data.remove();
  });

  await writeFile(fifo, '{"theme":"light"}');  // start-up reads the theme
  // The page loads and asks for it; meanwhile no window may show.
  await holds('no window before the page is ready', async () => (await visibleWindowsOf(app.pid)).length === 0, 1500);
  assert.equal(await within(app.exited, 0), 'still running');

  await writeFile(fifo, '{"theme":"light"}');  // the page's own request
  const wid = await shown(app);
  assert.deepEqual(await size(wid), { width: 1280, height: 840 });
  const title = execFileSync('xdotool', ['getwindowname', String(wid)], { encoding: 'utf8' }).trim();
  assert.equal(title, TITLE);
});

test('the window cannot be made smaller than 640 × 540 and has no upper limit', async (t) => {
  const { wid } = await started(t);
  assert.deepEqual(await minimumSizeHint(wid), { width: 640, height: 540 });

  const start = await size(wid);
  await resize(wid, 300, 200);
  const smallest = await settledSize(wid, start);
  assert.deepEqual(smallest, { width: 640, height: 540 });

  await resize(wid, 1500, 1000);
  assert.deepEqual(await settledSize(wid, smallest), { width: 1500, height: 1000 });
});

test('a second launch ends at once and brings the running window forward', async (t) => {
  const { data, app, wid } = await started(t);
  await minimize(wid);
  await waitFor('the window to be iconified', async () => (await mapState(wid)) === 'IsUnMapped');
  assert.notEqual(await activeWindow(), wid);

  const second = launch(odl, data.home);
  assert.equal(await within(second.exited, 10000), 0, 'the second launch must end by itself');
  await waitFor('the window to come back', async () => (await mapState(wid)) === 'IsViewable');
  await waitFor('the window to be active', async () => (await activeWindow()) === wid);
  assert.equal(await within(app.exited, 0), 'still running', 'the first instance keeps running');

  // The second launch's arguments and environment change nothing either.
  const third = launch(odl, data.home);
  assert.equal(await within(third.exited, 10000), 0);
  assert.deepEqual(await visibleWindowsOf(app.pid), [wid]);
});

test('closing the window while the vault is locked ends the application', async (t) => {
  const { app, wid } = await started(t);
  await requestClose(wid);
  assert.equal(await within(app.exited, 10000), 0);
});
