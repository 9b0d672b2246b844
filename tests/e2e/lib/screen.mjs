// The window as a test sizes and photographs it: a window size the page has
// laid out at, and screenshots of what it shows kept in build/screenshots/.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { buildDir } from './app.mjs';
import { resize, settledSize, size } from './x11.mjs';

export const screenshotFolder = path.join(buildDir, 'screenshots');

// Answers once the page has painted what it last changed.
export const afterPaint = (app) => app.page((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));

// Gives the window `width`×`height` and waits until the page is laid out at it.
export async function windowSize(app, width, height) {
  const before = await size(app.wid);
  if (before.width !== width || before.height !== height) {
    await resize(app.wid, width, height);
    await settledSize(app.wid, before);
  }
  await app.driver.wait(
    () => app.driver.executeScript('return innerWidth === arguments[0] && innerHeight === arguments[1]', width, height),
    15000, `the page at ${width}×${height}`);
  await afterPaint(app);
}

// Keeps a screenshot of the window in each theme as `name`-dark.png and
// `name`-light.png, and leaves the page in the theme it had.
export async function keepScreenshots(app, name) {
  mkdirSync(screenshotFolder, { recursive: true });
  const { driver } = app;
  const theme = await driver.executeScript('return document.documentElement.getAttribute("data-theme")');
  for (const shown of ['dark', 'light']) {
    await driver.executeScript('document.documentElement.setAttribute("data-theme", arguments[0])', shown);
    await afterPaint(app);
    writeFileSync(path.join(screenshotFolder, `${name}-${shown}.png`), Buffer.from(await driver.takeScreenshot(), 'base64'));
  }
  await driver.executeScript(
    'if (arguments[0] === null) document.documentElement.removeAttribute("data-theme"); else document.documentElement.setAttribute("data-theme", arguments[0])',
    theme);
  await afterPaint(app);
}
