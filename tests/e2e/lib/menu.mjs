// The native context menu as assistive technology sees it (through menu.py
// on the accessibility bus). The application must run with the bridge on:
// without NO_AT_BRIDGE in its environment.
import { execFile } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const exec = promisify(execFile);
const menuScript = path.join(path.dirname(fileURLToPath(import.meta.url)), 'menu.py');

// The labels of the menu that shows in the application of `pid`, as
// [label, sensitive]; with `choose`, that item is then activated.
export async function openMenu(pid, choose) {
  const args = [menuScript, String(pid), ...(choose ? ['--choose', choose] : [])];
  const { stdout } = await exec('/usr/bin/python3', args, { encoding: 'utf8' });
  return JSON.parse(stdout);
}
