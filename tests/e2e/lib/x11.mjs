// The X display as a person sees it: which windows are mapped, their size,
// their pixels, and what the window manager does with them.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { parseXwd } from './xwd.mjs';

const exec = promisify(execFile);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it answers something truthy, or fails after `ms`.
export async function waitFor(what, probe, ms = 15000, every = 50) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

// Watches `probe` for `ms` and fails as soon as it stops answering true: for
// what must not happen (a refused action, a cancelled dialog, a window that
// must stay hidden), where no event tells that the chance has passed.
export async function holds(what, probe, ms = 500, every = 50) {
  const end = Date.now() + ms;
  do {
    if (!(await probe())) throw new Error(`no longer true: ${what}`);
    await sleep(every);
  } while (Date.now() < end);
}

async function run(command, args) {
  try {
    const { stdout } = await exec(command, args, { encoding: 'utf8' });
    return stdout;
  } catch (error) {
    if (error.code === 'ENOENT') throw new Error(`${command} is missing (scripts/setup installs it)`);
    return error.stdout ?? '';  // xdotool search answers 1 when nothing matches
  }
}

const ids = (text) => text.split('\n').map((line) => line.trim()).filter(Boolean).map(Number);

// The windows of a process (by _NET_WM_PID) that are mapped on screen.
export async function visibleWindowsOf(pid) {
  return ids(await run('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '.*']));
}

// The mapped top-level windows with this exact title.
export async function visibleWindowsTitled(title) {
  const found = ids(await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]));
  return found;
}

export async function windowPid(wid) {
  return Number((await run('xdotool', ['getwindowpid', String(wid)])).trim());
}

export async function mapState(wid) {
  const info = await run('xwininfo', ['-id', String(wid)]);
  return /Map State: (\w+)/.exec(info)?.[1];
}

export async function size(wid) {
  const info = await run('xwininfo', ['-id', String(wid)]);
  return { width: Number(/Width: (\d+)/.exec(info)[1]), height: Number(/Height: (\d+)/.exec(info)[1]) };
}

// The size a window settles at after a change from `before`: the first size
// that differs from it and then holds for a while.
export async function settledSize(wid, before, ms = 10000) {
  const end = Date.now() + ms;
  let last = null;
  let since = Date.now();
  for (;;) {
    const now = await size(wid);
    const moved = now.width !== before.width || now.height !== before.height;
    if (!last || now.width !== last.width || now.height !== last.height) since = Date.now();
    last = now;
    if (moved && Date.now() - since >= 300) return now;
    if (Date.now() > end) return now;
    await sleep(50);
  }
}

export async function minimumSizeHint(wid) {
  const text = await run('xprop', ['-id', String(wid), 'WM_NORMAL_HINTS']);
  const match = /minimum size: (\d+) by (\d+)/.exec(text);
  return match ? { width: Number(match[1]), height: Number(match[2]) } : null;
}

// The window that the window manager holds active (_NET_ACTIVE_WINDOW), or
// NaN when none is.
export async function activeWindow() {
  return Number((await run('xdotool', ['getactivewindow'])).trim() || NaN);
}

// WM_CLASS as [instance, class].
export async function windowClass(wid) {
  const text = await run('xprop', ['-notype', '-id', String(wid), 'WM_CLASS']);
  return [...text.matchAll(/"([^"]*)"/g)].map((match) => match[1]);
}

// A text property of the window (UTF8_STRING or STRING), or undefined.
export async function textProperty(wid, name) {
  const text = await run('xprop', ['-notype', '-id', String(wid), name]);
  return /= "(.*)"$/m.exec(text)?.[1];
}

// The icons of _NET_WM_ICON: [{width, height, argb: [0xAARRGGBB, ...]}].
export async function windowIcons(wid) {
  const text = await run('xprop', ['-notype', '-id', String(wid), '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON']);
  const numbers = (/= (.*)$/m.exec(text)?.[1] ?? '').split(',').map((n) => Number(n.trim())).filter(Number.isFinite);
  const icons = [];
  for (let at = 0; at + 2 <= numbers.length;) {
    const [width, height] = numbers.slice(at, at + 2);
    icons.push({ width, height, argb: numbers.slice(at + 2, at + 2 + width * height) });
    at += 2 + width * height;
  }
  return icons;
}

// Asks the window manager to resize, to iconify, to close the window the
// way its buttons would.
export const resize = (wid, width, height) => run('xdotool', ['windowsize', String(wid), String(width), String(height)]);
export const minimize = (wid) => run('xdotool', ['windowminimize', String(wid)]);
export const requestClose = (wid) => run('wmctrl', ['-i', '-c', `0x${wid.toString(16)}`]);

// The colour of one pixel of a window's content, as [r, g, b].
export async function pixel(wid, x, y) {
  const { stdout } = await exec('xwd', ['-silent', '-id', String(wid)], { encoding: 'buffer', maxBuffer: 64 << 20 });
  return parseXwd(stdout).pixel(x, y);
}

export const hex = ([r, g, b]) => `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;

// The native dialog titled `title` once it shows and the window manager has
// given it the focus, so that keys reach it.
export async function shownDialog(title) {
  const dialog = await waitFor(`the dialog ${title}`, async () => (await visibleWindowsTitled(title))[0]);
  await waitFor(`the dialog ${title} to take the focus`, async () => (await activeWindow()) === dialog);
  return dialog;
}

// Answers the native file dialog titled `title` with `file`: `select` (xdotool
// keys) first opens or selects its name field, the path is typed over it.
// The dialog is GTK's own: nothing of its state can be seen from here, so
// its name field gets a moment to open and to take the typed path (it
// completes names as they are typed) before Return; the only fixed waits of
// these tests.
export async function chooseInDialog(title, select, file) {
  const dialog = await shownDialog(title);
  await sleep(300);
  await run('xdotool', ['windowactivate', '--sync', String(dialog), 'key', '--clearmodifiers', select]);
  await typeText(file);
  await sleep(200);
  await run('xdotool', ['key', '--clearmodifiers', 'Return']);
}

// Types `text` into the focused window. A character that the keyboard map
// lacks (Cyrillic on the server's US map) xdotool types through a keycode it
// maps for that key alone and maps back after the delay; with the machine
// busy, a Cyrillic path typed 10 ms a key reached GTK's dialogs without its
// Cyrillic letters (an ASCII one arrived whole), so such text goes slower.
export async function typeText(text) {
  const delay = /^[\x20-\x7e]*$/.test(text) ? '10' : '60';
  await run('xdotool', ['type', '--delay', delay, text]);
}
