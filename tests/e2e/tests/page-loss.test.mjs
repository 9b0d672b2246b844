// When the web process that serves the page is gone (killed here, as a crash
// or the system's memory killer would end it), the journal locks, the window
// shows nothing of the old page, the page loads again on the unlock screen,
// and the window still closes.
import assert from 'node:assert/strict';
import { readdirSync, readlinkSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { holdDatabase } from '../lib/dblock.mjs';
import { PASSWORD, dispatch, journalSession, unlock, writeEntry } from '../lib/diary.mjs';
import { clearClipboard, copy, press } from '../lib/input.mjs';
import { webProcessOf } from '../lib/processes.mjs';
import { commonest, keep, windowImage } from '../lib/shots.mjs';
import { holds, sleep, waitFor } from '../lib/x11.mjs';

const UNLOCK_TITLE = 'С возвращением.';

const share = async (wid) => commonest(await windowImage(wid)).share;

// The share of pixels in which two images of one size differ more than
// slightly (the unlock screen's background moves gently; the caret blinks).
function difference(a, b) {
  let differing = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      const [p, q] = [a.pixel(x, y), b.pixel(x, y)];
      if (p.some((value, i) => Math.abs(value - q[i]) > 24)) differing += 1;
    }
  }
  return differing / (a.width * a.height);
}

// Whether the application `pid` has the journal's database open.
const holdsJournal = (pid) => readdirSync(`/proc/${pid}/fd`).some((fd) => {
  try {
    return readlinkSync(`/proc/${pid}/fd/${fd}`).endsWith(`${path.sep}journal.db`);
  } catch {
    return false;
  }
});

test('a killed web process locks the journal and loads the page again on the unlock screen', async (t) => {
  const session = await journalSession(t);
  const { app, ui } = session;
  // The unlock screen as a lock leaves it, to know it again once the driver
  // has lost the page (its session ends with the web process).
  await ui.click('.sidebar-bottom .nav-item:nth-child(2)');
  await ui.waitUntil('the unlock screen', async () => (await ui.texts('.welcome-inner h1')).join() === UNLOCK_TITLE);
  await sleep(500);
  const unlockScreen = await windowImage(app.wid);
  await unlock(session);
  await writeEntry(session, 'До сбоя', 'текст, который сохранён');
  assert.equal((await dispatch(app, { type: 'status' })).unlocked, true);
  assert.ok(holdsJournal(app.pid));

  const killed = Date.now();
  process.kill(webProcessOf(app.pid), 'SIGKILL');
  await waitFor('the unlock screen of a new page', async () => difference(await windowImage(app.wid), unlockScreen) < 0.02, 5000)
    .catch(async (error) => {
      const now = await windowImage(app.wid);
      keep(now, 'page-loss-after-kill');
      keep(unlockScreen, 'page-loss-unlock-screen');
      throw new Error(`${error.message}: ${(difference(now, unlockScreen) * 100).toFixed(2)} % of the window differs`);
    });
  assert.ok(Date.now() - killed < 5000);
  // Locked: the vault is closed, the database no longer open.
  assert.ok(!holdsJournal(app.pid), 'journal.db is still open');
  assert.ok(app.running());

  // The new page works: the password pasted into its field (which has the
  // focus) opens the journal.
  t.after(clearClipboard);
  await copy('UTF8_STRING', Buffer.from(PASSWORD), session.data.home);
  await press(app.wid, 'ctrl+v');
  await press(app.wid, 'Return');
  await waitFor('the journal open again', () => holdsJournal(app.pid), 15000);
  await waitFor('the journal on screen', async () => difference(await windowImage(app.wid), unlockScreen) > 0.05);

  // The new page answers the close handshake: it saves, and the window closes.
  await press(app.wid, 'alt+F4');
  await waitFor('the application to end', () => !app.running(), 10000);
});

test('while the lock waits for a save in flight, the window shows only its background and closes at once', async (t) => {
  const session = await journalSession(t);
  const { app, ui } = session;
  await writeEntry(session, 'Полёт', 'Первая');
  // A save that cannot commit holds the state lock (up to 5 s): the lock
  // after the loss waits behind it, and no page may load meanwhile.
  const held = await holdDatabase(t, path.join(session.data.appData, 'vault', 'journal.db'));
  await ui.type('.journal-prose', ' вторая строка текста');
  await ui.waitUntil('the save in flight', async () => (await ui.saveStatus()) === 'saving');
  process.kill(webProcessOf(app.pid), 'SIGKILL');

  // The last frame of the journal goes; the bare window stays.
  await waitFor('the window without the page', async () => (await share(app.wid)) > 0.99, 2000);
  await holds('no page while the lock waits', async () => (await share(app.wid)) > 0.99, 500);

  // Nothing would answer a close request: the window closes at once.
  await press(app.wid, 'alt+F4');
  await waitFor('the application to end at once', () => !app.running(), 1500);
  await held.release();
});
