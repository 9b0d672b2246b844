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

// The content of window `wid` as the X server holds it now.
export async function windowImage(wid) {
  const { stdout } = await exec('xwd', ['-silent', '-id', String(wid)], { encoding: 'buffer', maxBuffer: 64 << 20 });
  return parseXwd(stdout);
}

// The share of the image's pixels that have its most common colour, and
// that colour.
export function commonest(image) {
  const counts = new Map();
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      const key = image.pixel(x, y).join();
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
  }
  const [colour, count] = [...counts].reduce((best, next) => (next[1] > best[1] ? next : best));
  return { share: count / (image.width * image.height), colour };
}

// Writes the image to build/screenshots/NAME.png; answers the file.
export function keep(image, name) {
  mkdirSync(screenshots, { recursive: true });
  const file = path.join(screenshots, `${name}.png`);
  writeFileSync(file, toPng(image));
  return file;
}
