// The X clipboard, the keyboard and the mouse as a person uses them: xclip
// owns the clipboard with what the test "copied", and xdotool presses keys
// and drags with the pointer, so that the application gets all of it through
// its own toolkit.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { sleep, waitFor } from './x11.mjs';

const exec = promisify(execFile);

let owner = null;

// Whether xclip serves `type` on the clipboard right now.
async function offered(type) {
  try {
    const { stdout } = await exec('xclip', ['-selection', 'clipboard', '-o', '-t', 'TARGETS'], { encoding: 'utf8' });
    return stdout.split('\n').includes(type);
  } catch {
    return false;
  }
}

// Ends the clipboard's current owner (if this module started it).
export async function clearClipboard() {
  const previous = owner;
  owner = null;
  if (previous && previous.exitCode === null && previous.signalCode === null) {
    const ended = new Promise((resolve) => previous.once('exit', resolve));
    previous.kill('SIGTERM');
    await ended;
  }
}

// Puts `bytes` on the clipboard as the target `type` and waits until the
// clipboard offers it. The owner stays until the next copy or clearClipboard.
export async function copy(type, bytes, folder) {
  await clearClipboard();
  const file = path.join(folder, `clipboard-${Date.now()}`);
  writeFileSync(file, bytes);
  const child = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i', file], { stdio: 'ignore' });
  child.once('error', () => {});
  owner = child;
  await waitFor(`the clipboard to offer ${type}`, () => offered(type));
}

// Copies files as a file manager does: their URIs as "text/uri-list".
export const copyFiles = (files, folder) =>
  copy('text/uri-list', files.map((file) => `${pathToFileURL(file).href}\r\n`).join(''), folder);

// Presses `keys` (xdotool's names, such as "ctrl+v") in window `wid` once
// the window manager has made it the active one.
export async function press(wid, keys) {
  await exec('xdotool', ['windowactivate', '--sync', String(wid), 'key', '--clearmodifiers', keys]);
  await sleep(20);
}

// The screen position of the top left corner of window `wid`'s content.
function origin(wid) {
  const info = execFileSync('xwininfo', ['-id', String(wid)], { encoding: 'utf8' });
  return [/Absolute upper-left X:\s+(-?\d+)/, /Absolute upper-left Y:\s+(-?\d+)/].map((field) => Number(field.exec(info)[1]));
}

// Drags with the primary button from `from` to `to`, both [x, y] in the
// window's content (as the page's client coordinates), in small steps.
export async function drag(wid, from, to) {
  const [x0, y0] = origin(wid);
  const at = ([x, y]) => [String(Math.round(x0 + x)), String(Math.round(y0 + y))];
  await exec('xdotool', ['mousemove', ...at(from), 'mousedown', '1']);
  for (let step = 1; step <= 10; step++) {
    await exec('xdotool', ['mousemove', ...at([from[0] + ((to[0] - from[0]) * step) / 10, from[1] + ((to[1] - from[1]) * step) / 10])]);
    await sleep(30);
  }
  await sleep(150);
  await exec('xdotool', ['mouseup', '1']);
}

// Clicks `button` (1 primary, 3 secondary) at `point`, [x, y] in the
// window's content.
export async function clickAt(wid, [x, y], button = 1) {
  const [x0, y0] = origin(wid);
  await exec('xdotool', ['mousemove', String(Math.round(x0 + x)), String(Math.round(y0 + y)), 'click', String(button)]);
}
