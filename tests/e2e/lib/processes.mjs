// The processes of a running application as /proc shows them: WebKit's
// helpers are started by the application (directly, or through a sandbox
// launcher) and are found among its descendants by their name.
import { readdirSync, readFileSync } from 'node:fs';

// [pid, parent pid, name] of every process that can still be read.
function table() {
  const rows = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      rows.push([Number(entry), parent, name]);
    } catch {}
  }
  return rows;
}

// The descendants of `pid` as [{pid, name}] (the name as /proc/PID/comm has
// it, at most 15 characters).
export function descendants(pid) {
  const rows = table();
  const found = [];
  const below = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [child, parent, name] of rows) {
      if (below.has(parent) && !below.has(child)) {
        below.add(child);
        grew = true;
        found.push({ pid: child, name });
      }
    }
  }
  return found;
}

export const descendantsNamed = (pid, name) =>
  descendants(pid).filter((child) => child.name === name.slice(0, 15)).map((child) => child.pid);

// Whether process `pid` still runs (a zombie counts as ended).
export function running(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

// The web process serving the page of the application `pid` (the first one
// found when it has several); fails when there is none.
export function webProcessOf(pid) {
  const [web] = descendantsNamed(pid, 'WebKitWebProcess');
  if (web === undefined) throw new Error(`no WebKitWebProcess below ${pid}`);
  return web;
}
