// The memory of a process and of every process below it, as the benchmarks
// read it from /proc: the proportional set size and its anonymous part.
import { readdirSync, readFileSync } from 'node:fs';

// `pid` and every process below it.
function tree(pid) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
    } catch {}
  }
  const all = [];
  const walk = (id) => {
    all.push(id);
    for (const child of children.get(id) ?? []) walk(child);
  };
  walk(pid);
  return all;
}

// The PSS and its anonymous part, in kB, of each process of `pid`'s tree.
export function footprint(pid) {
  return tree(pid).map((id) => {
    const rollup = readFileSync(`/proc/${id}/smaps_rollup`, 'utf8');
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
    return { name: readFileSync(`/proc/${id}/comm`, 'utf8').trim(), pss: field('Pss'), anon: field('Pss_Anon') };
  });
}
