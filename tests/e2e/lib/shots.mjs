// Screenshots of single windows: what one shows, kept under
// build/screenshots/ for a person to look at, and how much of it is one
// colour (a window that was never drawn is all black or all background).
import { execFile } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildDir } from './app.mjs';
import { parseXwd, toPng } from './xwd.mjs';

const exec = promisify(execFile);
export const screenshots = path.join(buildDir, 'screenshots');

const dump = async (args) =>
  parseXwd((await exec('xwd', ['-silent', ...args], { encoding: 'buffer', maxBuffer: 64 << 20 })).stdout);

// The content of window `wid` as the X server holds it now.
export const windowImage = (wid) => dump(['-id', String(wid)]);

// Where window `wid` lies on the screen and what kind of window it is.
export async function geometry(wid) {
  const { stdout } = await exec('xwininfo', ['-id', String(wid)], { encoding: 'utf8' });
  const field = (name) => new RegExp(`${name}:\\s+(-?\\d+)`).exec(stdout)?.[1];
  return {
    x: Number(field('Absolute upper-left X')),
    y: Number(field('Absolute upper-left Y')),
    width: Number(field('Width')),
    height: Number(field('Height')),
    depth: Number(field('Depth')),
    overrideRedirect: /Override Redirect State: yes/.test(stdout),
  };
}

// What the screen shows where window `wid` lies: the root window's pixels
// there. A window's own content may hold what never reached the screen (a
// popup drawn into, yet shown black), so a check of what a person sees
// reads the screen.
export async function screenImage(wid) {
  const [{ x, y, width, height }, screen] = await Promise.all([geometry(wid), dump(['-root'])]);
  const left = Math.max(0, x);
  const top = Math.max(0, y);
  return {
    width: Math.min(screen.width, x + width) - left,
    height: Math.min(screen.height, y + height) - top,
    pixel: (px, py) => screen.pixel(left + px, top + py),
  };
}

// The share of the image's pixels that have its most common colour, that
// colour, and how many colours the image has.
export function commonest(image) {
  const counts = new Map();
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      const key = image.pixel(x, y).join();
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
  }
  const [colour, count] = [...counts].reduce((best, next) => (next[1] > best[1] ? next : best));
  return { share: count / (image.width * image.height), colour, colours: counts.size };
}

// Writes the image to build/screenshots/NAME.png; answers the file.
export function keep(image, name) {
  mkdirSync(screenshots, { recursive: true });
  const file = path.join(screenshots, `${name}.png`);
  writeFileSync(file, toPng(image));
  return file;
}
