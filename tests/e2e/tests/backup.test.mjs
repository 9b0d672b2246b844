// Backups and restore in the real application: a backup written through its
// native save dialog, the journal changed afterwards, and the backup restored
// from the unlock screen through the restore form and the native open dialog.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { dispatch, journalSession, PASSWORD, unlock, writeEntry } from '../lib/diary.mjs';
import { chooseInDialog } from '../lib/x11.mjs';

const RESTORE_DONE = 'Копия проверена и восстановлена. Разблокируйте дневник.';

const titles = async (app) =>
  (await dispatch(app, { type: 'list', query: '', filter: 'all', date: '', offset: 0 })).map((row) => row.title).sort();

test('a backup restored from the unlock screen replaces the journal, whose former vault is kept aside', async (t) => {
  const session = await journalSession(t);
  const { app, data, ui } = session;
  await writeEntry(session, 'До копии', 'это останется');
  const archive = path.join(data.home, 'copy.odlbackup');
  const written = dispatch(app, { type: 'backup' });
  await chooseInDialog('Зашифрованная резервная копия', 'ctrl+a', archive);
  assert.equal(await written, true);
  await writeEntry(session, 'После копии', 'это пропадёт');
  assert.deepEqual(await titles(app), ['До копии', 'После копии']);

  await ui.click('.sidebar-bottom .nav-item:nth-child(2)');  // lock
  await ui.waitUntil('the unlock screen', async () => (await ui.texts('.welcome-inner h1')).join() === 'С возвращением.');
  await ui.click('.restore-link');
  await ui.type('.modal .credential-form input[type=password]', PASSWORD);
  await ui.click('.modal .credential-form button[type=submit]');
  await chooseInDialog('Восстановить зашифрованную копию', 'ctrl+l', archive);
  await ui.waitUntil('the restore notice', async () => (await ui.texts('.toast[role=status]')).join().includes(RESTORE_DONE));
  assert.deepEqual(await ui.texts('.modal'), [], 'the restore form closes');

  const names = readdirSync(data.appData).sort();
  assert.ok(names.some((name) => /^previous-\d+$/.test(name)), names.join());
  assert.ok(!names.some((name) => name.startsWith('restore-') || name.startsWith('.tmp')), names.join());

  await unlock(session);
  assert.deepEqual(await titles(app), ['До копии']);
});
