// Native menus and dialogs keep drawing after many sessions on one display,
// under a Russian desktop's locale: several sessions in turn each open the
// context menu over selected text and the backup's save dialog, check that
// both show drawn content (screenshots under build/screenshots/), and after
// each session ends nothing of it is left: no process, no X client, no
// shared-memory segment.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { journalSession, writeEntry } from '../lib/diary.mjs';
import { clickAt, press } from '../lib/input.mjs';
import { sharedMemorySegments, xClients } from '../lib/leftovers.mjs';
import { descendants, running } from '../lib/processes.mjs';
import { commonest, geometry, keep, screenImage } from '../lib/shots.mjs';
import { shownDialog, sleep, visibleWindowsOf, visibleWindowsTitled, waitFor } from '../lib/x11.mjs';

const RUSSIAN = { LANG: 'ru_RU.UTF-8', LC_ALL: 'ru_RU.UTF-8' };
const SESSIONS = 4;
const SAVE_TITLE = 'Зашифрованная резервная копия';
// A window that was drawn has text, edges and icons: less than this of it
// is a single colour (a dark menu of a dozen lines: about 93 %), and its
// smoothed text has many shades. One never drawn is one colour.
const MOST_OF_ONE_COLOUR = 0.95;
const FEWEST_COLOURS = 16;

// Shoots the screen where window `wid` lies once it has settled (two shots
// alike) and checks that it shows drawn content; answers the commonest
// colour's share.
async function drawn(wid, name) {
  let image = await screenImage(wid);
  for (let i = 0; i < 20; i++) {
    await sleep(150);
    const next = await screenImage(wid);
    const same = next.width === image.width && next.height === image.height &&
      commonest(next).share === commonest(image).share;
    image = next;
    if (same) break;
  }
  const file = keep(image, name);
  const { share, colour, colours } = commonest(image);
  assert.ok(share < MOST_OF_ONE_COLOUR, `${name}: ${(share * 100).toFixed(1)} % of ${image.width}×${image.height} is rgb(${colour}) (${file})`);
  assert.ok(colours >= FEWEST_COLOURS, `${name}: only ${colours} colours (${file})`);
  return share;
}

// The application's popups that show: its mapped windows that the window
// manager does not manage, leaving out the input-only and tiny helpers.
async function popups(app) {
  const shown = [];
  for (const wid of await visibleWindowsOf(app.pid)) {
    const { depth, width, height, overrideRedirect } = await geometry(wid);
    if (wid !== app.wid && overrideRedirect && depth > 0 && width > 20 && height > 20) shown.push(wid);
  }
  return shown;
}

const totals = (clients) => clients.reduce((sum, client) => ({
  windows: sum.windows + (client.windows ?? 0),
  pixmapBytes: sum.pixmapBytes + (client.pixmapBytes ?? 0),
}), { windows: 0, pixmapBytes: 0 });

async function oneSession(t, round) {
  const session = await journalSession(t, { env: RUSSIAN });
  const { app, driver, ui } = session;
  await writeEntry(session, 'Меню', 'первая строка текста для меню');

  const point = await ui.selectText(1, 14);
  await clickAt(app.wid, point, 3);
  const [menu] = await waitFor('the context menu', async () => {
    const shown = await popups(app);
    return shown.length > 0 && shown;
  });
  const menuShare = await drawn(menu, `popup-menu-selected-text-${round}`);
  await press(app.wid, 'Escape');
  await waitFor('the menu to close', async () => (await popups(app)).length === 0);

  await (await ui.button('Настройки')).click();
  await ui.find('.modal .settings-section');
  await driver.findElement(By.xpath("//dialog//button[starts-with(normalize-space(), 'Создать резервную копию')]")).click();
  const dialog = await shownDialog(SAVE_TITLE);
  const dialogShare = await drawn(dialog, `popup-save-dialog-${round}`);
  await press(dialog, 'Escape');
  await waitFor('the dialog to close', async () => (await visibleWindowsTitled(SAVE_TITLE)).length === 0);

  const processes = [{ pid: app.pid, name: 'odl-automation' }, ...descendants(app.pid)];
  await app.close();
  return { processes, menuShare, dialogShare };
}

test('menus and the save dialog draw in every one of several sessions on one display, and none leaves anything behind', async (t) => {
  // The first session may start the desktop's shared services (the
  // accessibility bus connects to the display and stays, as on any desktop):
  // what the display holds after it is what every later session must leave.
  let clientsBefore = null;
  for (let round = 1; round <= SESSIONS; round++) {
    const { processes, menuShare, dialogShare } = await oneSession(t, round);
    t.diagnostic(`session ${round}: menu ${(menuShare * 100).toFixed(1)} %, dialog ${(dialogShare * 100).toFixed(1)} % of one colour`);

    const pids = new Set(processes.map((p) => p.pid));
    await waitFor('every process of the session to end', () => processes.every((p) => !running(p.pid)), 10000)
      .catch(() => assert.fail(`still running: ${processes.filter((p) => running(p.pid)).map((p) => `${p.name} ${p.pid}`)}`));
    const segments = sharedMemorySegments().filter((segment) => pids.has(segment.creator));
    assert.deepEqual(segments, [], `shared memory left by session ${round}`);
    const clients = await waitFor('the X clients of the session to go', async () => {
      const now = await xClients();
      return now.every((client) => !pids.has(client.pid)) && (!clientsBefore || now.length <= clientsBefore.length) && now;
    }, 5000).catch(async () => assert.fail(`X clients after session ${round}: ${JSON.stringify(await xClients())}`));
    t.diagnostic(`X clients after session ${round}: ${JSON.stringify(clients)}`);
    if (clientsBefore) {
      const { windows, pixmapBytes } = totals(clients);
      const before = totals(clientsBefore);
      assert.ok(windows <= before.windows && pixmapBytes <= before.pixmapBytes,
        `left on the display by session ${round}: ${windows} windows, ${pixmapBytes} pixmap bytes; after the first, ${before.windows} and ${before.pixmapBytes}`);
    } else {
      clientsBefore = clients;
    }
  }
});
