// odl as the system installs it: `cmake --install` into a prefix of its own,
// then started the way the desktop starts it, from its entry.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { TITLE, buildDir, dataHome, launch } from '../lib/app.mjs';
import { readPng, toArgb } from '../lib/png.mjs';
import { textProperty, visibleWindowsOf, waitFor, windowClass, windowIcons } from '../lib/x11.mjs';

test('the installed odl shows its window with the installed icon, matched to its desktop entry', async (t) => {
  const prefix = mkdtempSync(path.join(tmpdir(), 'odl-prefix-'));
  t.after(() => rmSync(prefix, { recursive: true, force: true }));
  execFileSync('cmake', ['--install', buildDir, '--prefix', prefix], { stdio: 'ignore' });

  const entryName = 'odl.journal.desktop';
  const entry = readFileSync(path.join(prefix, 'share/applications', entryName), 'utf8');
  const key = (name) => new RegExp(`^${name}=(.*)$`, 'm').exec(entry)?.[1];

  // As the desktop does: the Exec line found on a PATH that holds the
  // prefix, and the prefix's share folder among the data folders.
  const data = dataHome();
  const app = launch(key('Exec'), data.home, {
    PATH: `${path.join(prefix, 'bin')}:/usr/bin:/bin`,
    XDG_DATA_DIRS: `${path.join(prefix, 'share')}:/usr/share`,
  });
  t.after(async () => {
    await app.stop();
    data.remove();
  });
  const wid = await waitFor('the installed odl to show its window', async () => (await visibleWindowsOf(app.pid))[0]);
  assert.equal(execFileSync('xdotool', ['getwindowname', String(wid)], { encoding: 'utf8' }).trim(), TITLE);

  // The desktop ties the window to the entry by its class and by its
  // application id.
  const wmClass = key('StartupWMClass');
  assert.deepEqual(await windowClass(wid), [wmClass, wmClass]);
  assert.equal(`${await textProperty(wid, '_GTK_APPLICATION_ID')}.desktop`, entryName);

  // The window's icon is the installed one, pixel for pixel.
  const installed = readPng(readFileSync(path.join(prefix, 'share/icons/hicolor/32x32/apps', `${key('Icon')}.png`)));
  const icons = await windowIcons(wid);
  assert.deepEqual(icons.map(({ width, height }) => [width, height]), [[32, 32]]);
  assert.deepEqual(icons[0].argb, toArgb(installed));
});
