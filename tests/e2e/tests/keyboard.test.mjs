// The keyboard guide in the real application: it follows the X keyboard's
// active layout and Caps Lock through keyboard_state.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import test from 'node:test';
import { journalSession, writeEntry } from '../lib/diary.mjs';
import { lockCaps, lockGroup, resetKeyboard, setLayouts } from '../lib/keyboard.mjs';

test('the keyboard guide shows the active layout and Caps Lock', async (t) => {
  setLayouts('us,ru');
  t.after(resetKeyboard);
  const session = await journalSession(t);
  const { app, ui } = session;
  await writeEntry(session, 'Раскладка', 'несколько слов');
  await ui.click('button[aria-controls="keyboard-guide"]');
  await ui.find('#keyboard-guide');
  execFileSync('xdotool', ['windowactivate', '--sync', String(app.wid)]);
  await ui.click('.journal-prose');

  const shown = async () => ({
    badge: (await ui.texts('.keyboard-layout')).join(),
    picture: await app.driver.executeScript('return document.querySelector(".keyboard-keys")?.getAttribute("aria-label") ?? null'),
    caps: (await ui.texts('.keyboard-caps')).join(),
  });
  const until = (what, expected) =>
    ui.waitUntil(what, async () => JSON.stringify(await shown()) === JSON.stringify(expected));

  await until('the US layout', { badge: 'ENG · US', picture: 'Английская клавиатура US QWERTY с зонами пальцев', caps: '' });
  const state = await app.invoke('keyboard_state', {});
  assert.equal(JSON.stringify(state), '{"ok":{"layout":"en-US","id":"04090409","capsLock":false}}');

  lockGroup(1);
  await until('the Russian layout', { badge: 'РУС', picture: 'Русская клавиатура ЙЦУКЕН с зонами пальцев', caps: '' });
  assert.deepEqual(await app.invoke('keyboard_state', {}), { ok: { layout: 'ru-RU', id: '04190419', capsLock: false } });

  // Caps Lock pressed in the window (without xdotool's clearing of
  // modifiers, which would undo it), then locked off from outside.
  execFileSync('xdotool', ['windowactivate', '--sync', String(app.wid), 'key', 'Caps_Lock']);
  await until('the Caps Lock badge', { badge: 'РУС', picture: 'Русская клавиатура ЙЦУКЕН с зонами пальцев', caps: 'Caps Lock' });
  lockCaps(false);
  lockGroup(0);
  await until('the US layout again', { badge: 'ENG · US', picture: 'Английская клавиатура US QWERTY с зонами пальцев', caps: '' });

  // A layout the guide does not draw.
  setLayouts('de');
  const unsupported = await app.invoke('keyboard_state', {});
  assert.equal(unsupported.ok.layout, 'unsupported');
  assert.match(unsupported.ok.id, /^[0-9A-F]{8}$/);
  await ui.waitUntil('the unsupported text', async () =>
    (await ui.texts('.keyboard-message')).join() ===
      `Эта раскладка пока не поддерживается. Доступны русская ЙЦУКЕН и US QWERTY (${unsupported.ok.id})`);
});
