// The web process's CPU share while the caret blinks: odl-automation with a
// new vault and one entry, the web process's own CPU time (utime + stime of
// /proc/<pid>/stat) read over the same span with nothing focused, with the
// caret in the entry's text and in its title; then typing in a 100 KB entry
// beside a plain contenteditable (caret-typing.mjs). Run by bench/caret.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { journalSession, writeEntry } from '../tests/e2e/lib/diary.mjs';
import { resize, settledSize, size, sleep } from '../tests/e2e/lib/x11.mjs';
import { typingBench } from './caret-typing.mjs';

// The window's size, "WIDTHxHEIGHT" (its default size when not given).
const SIZE = process.argv[2];
const SPAN_MS = Number(process.env.ODL_CARET_SPAN_MS ?? 10000);
const TICKS = 100; // clock ticks per second (sysconf(_SC_CLK_TCK) on Linux)

const stat = (pid) => {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return { comm: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')), fields: text.slice(text.lastIndexOf(')') + 2).split(' ') };
};

// The web processes below `root` (WebKit names them WebKitWebProcess).
function webProcesses(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const { comm, fields } = stat(name);
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push({ pid: Number(name), comm });
    } catch {}
  }
  const found = [];
  const walk = (pid) => {
    for (const child of children.get(pid) ?? []) {
      if (child.comm.startsWith('WebKitWebProces')) found.push(child.pid);
      walk(child.pid);
    }
  };
  walk(root);
  return found;
}

const cpuTicks = (pid) => {
  const { fields } = stat(pid);
  return Number(fields[11]) + Number(fields[12]);
};

// The share of one core each process of `pids` used over SPAN_MS.
async function shares(pids) {
  const before = pids.map(cpuTicks);
  const start = process.hrtime.bigint();
  await sleep(SPAN_MS);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  return pids.map((pid, i) => (cpuTicks(pid) - before[i]) / TICKS / seconds);
}

const percent = (value) => `${(value * 100).toFixed(1).padStart(6)} %`;

const t = { after: (fn) => cleanups.push(fn) };
const cleanups = [];
try {
  const session = await journalSession(t);
  const { app, driver } = session;
  await writeEntry(session, 'Каретка', 'Несколько слов, чтобы было что показать.');
  if (SIZE) {
    const [width, height] = SIZE.split('x').map(Number);
    const before = await size(app.wid);
    await resize(app.wid, width, height);
    await settledSize(app.wid, before);
  }
  // The caret blinks only in the active window.
  execFileSync('xdotool', ['windowactivate', '--sync', String(app.wid)]);
  const [webPid] = webProcesses(app.pid);
  if (!webPid) throw new Error('no web process found');
  const cases = [
    ['nothing focused', 'document.activeElement?.blur()'],
    ['caret in the text', 'document.querySelector(".journal-prose").editor.commands.focus("end")'],
    ['caret in the title', 'document.querySelector(".title-input").focus()'],
  ];
  console.log(`${''.padEnd(20)}  web process  application  (share of one core over ${SPAN_MS / 1000} s)`);
  const web = [];
  for (const [name, focus] of cases) {
    await driver.executeScript(focus);
    await sleep(1000);
    const [page, shell] = await shares([webPid, app.pid]);
    web.push(page);
    console.log(`${name.padEnd(20)} ${percent(page)}     ${percent(shell)}`);
  }
  const ratio = (value) => (value / Math.max(web[0], 1e-3)).toFixed(1);
  console.log(`web process, against nothing focused: text ${ratio(web[1])}, title ${ratio(web[2])}`);
  await typingBench(session);
} finally {
  for (const fn of cleanups.reverse()) await fn();
}
