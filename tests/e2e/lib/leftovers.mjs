// What a process may leave behind on the display and the system once it has
// ended: the X server's clients with their resources (xrestop), System V
// shared-memory segments it created (its processes: lib/processes.mjs).
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { promisify } from 'node:util';

const exec = promisify(execFile);

// The X server's clients, each {name, pid (null when unknown), windows,
// pixmaps, pixmapBytes, totalBytes}; xrestop itself left out.
export async function xClients() {
  let stdout;
  try {
    ({ stdout } = await exec('xrestop', ['-b', '-m', '1'], { encoding: 'utf8' }));
  } catch (error) {
    if (error.code === 'ENOENT') throw new Error('xrestop is missing (scripts/setup installs it)');
    throw error;
  }
  const clients = [];
  let client = null;
  for (const line of stdout.split('\n')) {
    const head = /^\d+ - (.*) \( PID:\s*(\S+)\s*\):$/.exec(line);
    if (head) {
      client = { name: head[1], pid: head[2] === '?' ? null : Number(head[2]) };
      clients.push(client);
      continue;
    }
    const field = /^\s+([a-z ]+?)\s*:\s*~?(\S+)$/.exec(line);
    if (client && field) {
      const key = { windows: 'windows', pixmaps: 'pixmaps', 'pixmap bytes': 'pixmapBytes', 'total bytes': 'totalBytes' }[field[1]];
      if (key) client[key] = Number(field[2]);
    }
  }
  return clients.filter((c) => c.name !== 'xrestop');
}

// The ids and creators of the System V shared-memory segments that still
// exist, as [{id, creator}].
export function sharedMemorySegments() {
  const lines = readFileSync('/proc/sysvipc/shm', 'utf8').trim().split('\n');
  const columns = lines[0].trim().split(/\s+/);
  const at = (name) => columns.indexOf(name);
  return lines.slice(1).map((line) => {
    const fields = line.trim().split(/\s+/);
    return { id: Number(fields[at('shmid')]), creator: Number(fields[at('cpid')]) };
  });
}
