// Starting the real executables for a test, each with a data folder of its
// own (XDG_DATA_HOME points at a fresh temporary folder).
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';
import { sleep, visibleWindowsTitled, waitFor, windowPid } from './x11.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../../..');
export const buildDir = process.env.ODL_BUILD_DIR ? path.resolve(process.env.ODL_BUILD_DIR) : path.join(root, 'build');
export const odl = path.join(buildDir, 'odl');
export const odlAutomation = path.join(buildDir, 'odl-automation');
export const TITLE = 'odl. — личный дневник';

// A fresh XDG data directory; `appData` is where odl keeps its files. The
// cache and configuration directories lie inside it too, so everything the
// application writes lands there.
export function dataHome() {
  const home = mkdtempSync(path.join(tmpdir(), 'odl-e2e-'));
  // WebKit's helper processes may outlive the application for a moment; what
  // they still write is left to the system's temporary folder.
  const remove = () => {
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    } catch {}
  };
  return { home, appData: path.join(home, 'odl.journal'), remove };
}

const environment = (home) => ({
  ...process.env,
  XDG_DATA_HOME: home,
  XDG_CACHE_HOME: path.join(home, '.cache'),
  XDG_CONFIG_HOME: path.join(home, '.config'),
  MESA_SHADER_CACHE_DISABLE: 'true',
});

// Starts `binary` with the data directory `home` (and `extra` variables of
// the environment; a bare name is found on their PATH). `exited` settles with
// the exit code (or the signal's name) when the process ends.
export function launch(binary, home, extra = {}) {
  const child = spawn(binary, [], { env: { ...environment(home), ...extra }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  return {
    pid: child.pid,
    exited,
    output: () => output,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      return exited;
    },
  };
}

// Settles with what `promise` gives, or with `fallback` after `ms`.
export const within = (promise, ms, fallback = 'still running') =>
  Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve(fallback), ms))]);

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Whether the process runs (an ended one waiting for its parent counts as ended).
const alive = (pid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
};

// Ends the process `pid` (the driver leaves the application running) and
// waits until it is gone.
async function ended(pid) {
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    if (!alive(pid)) return;
    process.kill(pid, signal);
    const end = Date.now() + 2000;
    while (alive(pid) && Date.now() < end) await sleep(20);
  }
}

// odl-automation driven by WebKitWebDriver: the driver starts the
// application (which inherits the driver's environment) and attaches to the
// web view of the window "main" (`extra` variables are added to their
// environment). Answers once the window shows.
export async function drive(home, extra = {}) {
  const port = await freePort();
  const server = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...environment(home), ...extra },
    stdio: 'ignore',
  });
  const url = `http://127.0.0.1:${port}`;
  await waitFor('WebKitWebDriver', () => fetch(`${url}/status`).then((r) => r.ok, () => false));
  const capabilities = new Capabilities({ 'webkitgtk:browserOptions': { binary: odlAutomation, args: [] } });
  let driver;
  try {
    driver = await WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
  } catch (error) {
    server.kill();
    throw error;
  }
  await driver.manage().setTimeouts({ script: 20000 });
  const wid = await waitFor('the window "main" to show', async () => (await visibleWindowsTitled(TITLE))[0]);
  const pid = await windowPid(wid);
  return {
    driver,
    wid,
    pid,
    // Whether the application still runs.
    running: () => alive(pid),
    // Runs `body` (a function taking `done` and then `args`) in the page and
    // answers what it passes to done.
    page: (body, ...args) =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         (${body})(done, ...Array.prototype.slice.call(arguments, 0, -1));`,
        ...args,
      ),
    // window.__odl.invoke in the page: {ok: value} or {error: text}.
    invoke: (command, args) =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__odl.invoke(arguments[0], arguments[1]).then((ok) => done({ ok }), (error) => done({ error }));`,
        command,
        args,
      ),
    // Ends the session and the application: the next test's instance must
    // not find this one still holding the application's name.
    async close() {
      await driver.quit().catch(() => {});
      server.kill();
      await ended(pid);
    },
  };
}
