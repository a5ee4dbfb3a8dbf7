// Benchmark: from launch to the first note row drawn, this program (build/velmora-desktop)
// against Debian's chromium in an --app window, on the same assembled page, the same stand-in
// notes server and the same notes, each side with its own warmed profile, alternately for several
// rounds under one Xvfb. It prints per side the median time from launch to the first note row
// drawn on the cache road (the notes cached by an earlier run) and on the network road (no cached
// notes), the PSS of the whole process tree at that moment, and the ratios. Not a test: it prints
// its figures and asserts nothing.
//
//   node tests/bench/startup.bench.js [--rounds N] [--notes N] [--uid N] [--no-bus] [--runs-table]
//
// Run as root, both sides run as an unprivileged throwaway user (--uid, default 61234) through
// setpriv, as an ordinary user starts them: with the engine's default sandbox settings, and
// chromium without --no-sandbox. Run as an ordinary user, both sides run as that user.
// See tests/bench/README.md.
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import {
  chmodSync,
  chownSync,
  closeSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readdirSync,
  readFileSync,
  readSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import CDP from 'chrome-remote-interface';
import { startNotesServer } from '../server/notes-server.js';
import { flag, freePort, median, noteText, option } from './helpers.js';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BUILD_DIR = process.env.VELMORA_BUILD_DIR || path.join(ROOT, 'build');
const PROGRAM = path.join(BUILD_DIR, 'velmora-desktop');
const PAGE_FILE = path.join(BUILD_DIR, 'generated', 'notes.html');
const CHROMIUM = '/usr/bin/chromium';
const APP_PATH = '/tavrin';
const SUBJECT = 'bench';
const CACHE_KEY_PREFIX = 'tavrin.notes.cache.v1';
// The program's window is 1280 by 860; chromium's app window is given the same size.
const WINDOW_SIZE = '1280,860';
const RUN_TIMEOUT_MS = 60000;

const ROUNDS = option('--rounds', 7);
const NOTE_COUNT = option('--notes', 500);
const BENCH_UID = option('--uid', 61234);
const WITH_BUS = !flag('--no-bus');
const RUNS_TABLE = flag('--runs-table');
const AS_ROOT = process.getuid() === 0;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const now = () => performance.timeOrigin + performance.now();

// ---- The notes ----------------------------------------------------------------------------------

// Notes like a long-used account's: Markdown bodies with headings, checklists with due dates,
// quotes and code; a few tags each from a pool of 60 (some with built-in icons); nested folders.
const benchNotes = (count) => noteText(20240601).notes(count);

// ---- Processes, users and the display -----------------------------------------------------------

// The command that runs `command` as the bench user: through setpriv when run as root.
function asBenchUser(command) {
  if (!AS_ROOT) return command;
  return ['setpriv', `--reuid=${BENCH_UID}`, `--regid=${BENCH_UID}`, '--clear-groups', '--', ...command];
}

function makeOwnedDir(dir, mode = 0o755) {
  mkdirSync(dir, { recursive: true, mode });
  chmodSync(dir, mode);
  if (AS_ROOT) chownSync(dir, BENCH_UID, BENCH_UID);
  return dir;
}

function copyTree(from, to) {
  rmSync(to, { recursive: true, force: true });
  const result = spawnSync('cp', ['-a', from, to]);
  if (result.status !== 0) throw new Error(`cp -a ${from} ${to}: ${result.stderr}`);
}

// Every process of one launch: its descendants, its session (it is started in a session of its
// own) and processes that left both but carry the launch's tag in their environment (chromium's
// crash handler daemonizes).
function processTree(rootPid, tag) {
  const found = new Set();
  const parents = new Map();
  const wantedUid = AS_ROOT ? BENCH_UID : process.getuid();
  let rootSession = null;
  const stats = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const pid = Number(name);
      const entry = { pid, ppid: Number(fields[1]), session: Number(fields[3]) };
      stats.push(entry);
      parents.set(pid, entry.ppid);
      if (pid === rootPid) rootSession = entry.session;
    } catch {
      // gone meanwhile
    }
  }
  for (const entry of stats) {
    let pid = entry.pid;
    while (pid > 1 && pid !== rootPid) pid = parents.get(pid) ?? 0;
    if (pid === rootPid || (rootSession !== null && entry.session === rootSession)) {
      found.add(entry.pid);
      continue;
    }
    try {
      const status = readFileSync(`/proc/${entry.pid}/status`, 'utf8');
      if (Number(/^Uid:\s+(\d+)/m.exec(status)[1]) !== wantedUid) continue;
      if (readFileSync(`/proc/${entry.pid}/environ`, 'latin1').includes(tag)) found.add(entry.pid);
    } catch {
      // gone, or not ours to read
    }
  }
  return [...found];
}

// The kind of a process of either engine, from its command line (which the engines rewrite
// into one text, arguments separated by spaces).
function processKind(pid) {
  let line;
  try {
    line = readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ');
  } catch {
    return 'gone';
  }
  const type = /--type=(\S+)/.exec(line);
  if (!type) return /chrome_crashpad_handler/.test(line) ? 'crash handler' : 'browser';
  const sub = /--utility-sub-type=(\S+)/.exec(line);
  if (sub) return `utility ${sub[1].replace(/^.*\.mojom\./, '').replace(/^.*\./, '')}`;
  if (/--top-chrome-webui/.test(line)) return 'renderer (window UI)';
  if (/--no-zygote-sandbox/.test(line) && type[1] === 'zygote') return 'zygote (unsandboxed)';
  return type[1];
}

// PSS of each process in KiB (0 for one that is gone).
function pssOf(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
  } catch {
    return 0;
  }
}

// The resident memory of the processes with every physical page counted once, in KiB: what the
// tree holds, whatever other programs on the machine share its libraries (PSS divides a shared
// page among all its users, also those outside the tree). Needs root to see page frames.
function uniqueResidentOf(pids) {
  const frames = new Set();
  const entries = Buffer.alloc(8 * 65536);
  for (const pid of pids) {
    let smaps;
    let fd;
    try {
      smaps = readFileSync(`/proc/${pid}/smaps`, 'utf8');
      fd = openSync(`/proc/${pid}/pagemap`, 'r');
    } catch {
      continue;
    }
    try {
      let range = null;
      for (const line of smaps.split('\n')) {
        const mapping = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
        if (mapping) {
          range = [parseInt(mapping[1], 16) / 4096, parseInt(mapping[2], 16) / 4096];
        } else if (range && line.startsWith('Rss:')) {
          if (parseInt(line.slice(4), 10) > 0) {
            for (let page = range[0]; page < range[1]; page += 65536) {
              const count = Math.min(65536, range[1] - page);
              const read = readSync(fd, entries, 0, count * 8, page * 8);
              for (let i = 0; i < read / 8; i++) {
                const high = entries.readUInt32LE(i * 8 + 4);
                // Bit 63: present; bits 0-54: the page frame number.
                if (high & 0x80000000) frames.add((high & 0x7fffff) * 4294967296 + entries.readUInt32LE(i * 8));
              }
            }
          }
          range = null;
        }
      }
    } finally {
      closeSync(fd);
    }
  }
  return frames.size * 4;
}

function memoryOf(pids) {
  const processes = pids.map((pid) => ({ pid, kind: processKind(pid), pss: pssOf(pid) }))
    .filter((p) => p.pss > 0);
  return { processes, totalKiB: processes.reduce((sum, p) => sum + p.pss, 0) };
}

function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
}

// Asks the launch to quit the way its user would (the side's own `quit`), then waits for every
// process of the launch; whatever is left after the grace period is killed.
async function stopLaunch(side, launch, graceMs = 15000) {
  const pids = new Set([...launch.pids, ...processTree(launch.child.pid, launch.tag)]);
  await side.quit(launch).catch(() => signal(launch.child.pid, 'SIGTERM'));
  const deadline = Date.now() + graceMs;
  while (Date.now() < deadline && [...pids].some(alive)) await sleep(50);
  for (const pid of pids) if (alive(pid)) signal(pid, 'SIGKILL');
  while ([...pids].some(alive)) await sleep(20);
  runningLaunch = null;
}

// One Xvfb with its own authority file, readable by the bench user.
async function startDisplay(workDir) {
  let display = 90;
  while (existsSync(`/tmp/.X11-unix/X${display}`) || existsSync(`/tmp/.X${display}-lock`)) display += 1;
  const authority = path.join(workDir, 'Xauthority');
  writeFileSync(authority, '');
  const added = spawnSync('xauth', ['-f', authority, 'add', `:${display}`, '.', randomBytes(16).toString('hex')]);
  if (added.status !== 0) throw new Error(`xauth: ${added.stderr}`);
  if (AS_ROOT) chownSync(authority, BENCH_UID, BENCH_UID);
  const child = spawn('Xvfb', [`:${display}`, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-auth', authority], {
    stdio: 'ignore',
  });
  const deadline = Date.now() + 10000;
  while (!existsSync(`/tmp/.X11-unix/X${display}`)) {
    if (Date.now() > deadline || child.exitCode !== null) throw new Error('Xvfb did not start');
    await sleep(50);
  }
  return { display: `:${display}`, authority, stop: () => signal(child.pid, 'SIGTERM') };
}

// A session bus, as a desktop session has one. For a throwaway user (which has no account)
// dbus-daemon runs as root, admits clients without asking who they are, and listens in the bench
// user's own runtime folder, which no one else can enter.
async function startSessionBus(workDir) {
  const socket = path.join(workDir, 'runtime', 'bus');
  let command = ['dbus-daemon', '--session', '--nofork', `--address=unix:path=${socket}`];
  if (AS_ROOT) {
    const config = path.join(workDir, 'session-bus.conf');
    writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=${socket}</listen>
  <auth>ANONYMOUS</auth>
  <allow_anonymous/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
    command = ['dbus-daemon', `--config-file=${config}`, '--nofork'];
  }
  const child = spawn(command[0], command.slice(1), { stdio: 'ignore' });
  const deadline = Date.now() + 10000;
  while (!existsSync(socket)) {
    if (Date.now() > deadline || child.exitCode !== null) throw new Error('dbus-daemon did not start');
    await sleep(20);
  }
  return { address: `unix:path=${socket}`, stop: () => signal(child.pid, 'SIGTERM') };
}

// ---- The two sides ------------------------------------------------------------------------------

// What both sides get from the environment: an ordinary session's variables, nothing of this
// process's own.
function sessionEnv(bench) {
  return {
    HOME: bench.home,
    USER: 'bench',
    LOGNAME: 'bench',
    PATH: '/usr/local/bin:/usr/bin:/bin',
    LANG: 'C.UTF-8',
    DISPLAY: bench.display.display,
    XAUTHORITY: bench.display.authority,
    XDG_RUNTIME_DIR: bench.runtimeDir,
    DBUS_SESSION_BUS_ADDRESS: bench.bus ? bench.bus.address : 'disabled:',
  };
}

function programSide(bench) {
  return {
    name: 'this program',
    // The data folder holds token.txt, which the program seeds into the page's storage once.
    prepare(dir) {
      writeFileSync(path.join(dir, 'token.txt'), bench.token);
      if (AS_ROOT) chownSync(path.join(dir, 'token.txt'), BENCH_UID, BENCH_UID);
    },
    command: () => [bench.program],
    env: (dir, port) => ({
      ...sessionEnv(bench),
      APP_DESKTOP_DATA_DIR: dir,
      APP_DESKTOP_SERVER: bench.server.url,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    }),
    needsToken: false,
    // The session's end: the program quits and writes its profile out.
    quit: async (run) => signal(run.child.pid, 'SIGTERM'),
  };
}

function chromiumSide(bench) {
  return {
    name: 'chromium --app',
    prepare() {},
    command: (dir, port) => [
      CHROMIUM,
      `--user-data-dir=${dir}`,
      `--remote-debugging-port=${port}`,
      `--window-size=${WINDOW_SIZE}`,
      `--app=${bench.server.url}${APP_PATH}/`,
    ],
    env: () => sessionEnv(bench),
    // The first start puts the identity token into the page's storage, as signing in would.
    needsToken: true,
    // Closing the browser as its window's close does; on SIGTERM chromium quits without writing
    // the pages' local storage out.
    quit: async (run) => {
      const { webSocketDebuggerUrl } = await CDP.Version({ host: '127.0.0.1', port: run.port });
      const browser = await CDP({ target: webSocketDebuggerUrl });
      await browser.Browser.close().catch(() => {});
      await browser.close().catch(() => {});
    },
  };
}

// The launch running now, so that an interrupted benchmark leaves nothing behind.
let runningLaunch = null;

async function launch(side, dir) {
  const port = await freePort();
  const tag = `VELMORA_BENCH_RUN=${randomBytes(6).toString('hex')}`;
  const env = { ...side.env(dir, port), [tag.split('=')[0]]: tag.split('=')[1] };
  const command = asBenchUser(side.command(dir, port));
  const launchedAt = now();
  const child = spawn(command[0], command.slice(1), { env, detached: true, stdio: 'ignore' });
  child.on('error', () => {});
  runningLaunch = { child, port, tag, launchedAt, pids: [] };
  return runningLaunch;
}

// Installed in every new document of the launch's page as soon as the benchmark is connected:
// notes the time the first note row enters the list and the time of the frame after it, in the
// page's clock. Installed before the notes page is created, it sees the row whenever it comes.
const ROW_WATCH = `(() => {
  if (!location.pathname.startsWith(${JSON.stringify(APP_PATH)})) return;
  const observer = new MutationObserver(() => {
    if (!document.querySelector("#list .note-item")) return;
    observer.disconnect();
    const row = { seen: performance.now() };
    window.__benchFirstRow = row;
    requestAnimationFrame(() => setTimeout(() => { row.painted = performance.now(); }, 0));
  });
  observer.observe(document, { childList: true, subtree: true });
})()`;

// Runs in the page: resolves once a note row is in the list and the frame holding it has been
// painted, with the page's timings; null when the document is not the notes page (yet). Without
// the watcher (the document was created before the benchmark was connected) it watches from now
// on; finding a row already there, it came too late to see when the row was drawn and says so
// (late).
const FIRST_ROW_PROBE = `(() => {
  if (!location.pathname.startsWith(${JSON.stringify(APP_PATH)})) return null;
  const rowShown = () => document.querySelector("#list .note-item");
  return new Promise((resolve) => {
    const report = (seen, painted, late) => {
      const nav = performance.getEntriesByType("navigation")[0] || {};
      const api = performance.getEntriesByType("resource").filter((r) => r.name.includes("/ext/secretary/api"));
      resolve({
        timeOrigin: performance.timeOrigin,
        late,
        seen,
        painted,
        rows: document.querySelectorAll("#list .note-item").length,
        responseEnd: nav.responseEnd,
        domInteractive: nav.domInteractive,
        dclStart: nav.domContentLoadedEventStart,
        dclEnd: nav.domContentLoadedEventEnd,
        apiBeforeRow: api.filter((r) => r.responseEnd <= seen).length,
        firstApiEnd: api.length ? Math.min(...api.map((r) => r.responseEnd)) : null,
      });
    };
    const afterFrame = (seen, late) => requestAnimationFrame(() => setTimeout(() => report(seen, performance.now(), late), 0));
    if (window.__benchFirstRow) {
      const watched = window.__benchFirstRow;
      const poll = () => (watched.painted === undefined ? setTimeout(poll, 5) : report(watched.seen, watched.painted, false));
      return poll();
    }
    if (rowShown()) return afterFrame(performance.now(), true);
    const observer = new MutationObserver(() => {
      if (!rowShown()) return;
      observer.disconnect();
      afterFrame(performance.now(), false);
    });
    observer.observe(document, { childList: true, subtree: true });
  });
})()`;

async function evaluate(client, expression) {
  const { result, exceptionDetails } = await client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true });
  if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
  return result.value;
}

// Connects to the launch's page over the DevTools protocol as soon as it is listed.
async function pageClient(run, deadline) {
  for (;;) {
    if (now() > deadline) throw new Error('no page target');
    if (run.child.exitCode !== null) throw new Error(`exited with ${run.child.exitCode}`);
    try {
      const targets = await CDP.List({ host: '127.0.0.1', port: run.port });
      const target = targets.find((t) => t.type === 'page' && !/^(devtools|chrome|chrome-untrusted):/.test(t.url));
      if (target) {
        const client = await CDP({ host: '127.0.0.1', port: run.port, target });
        await client.Page.addScriptToEvaluateOnNewDocument({ source: ROW_WATCH }).catch(() => {});
        return client;
      }
    } catch {
      // not listening yet
    }
    await sleep(10);
  }
}

// Waits for the first note row drawn; returns the page's report.
async function firstRowDrawn(run) {
  const deadline = now() + RUN_TIMEOUT_MS;
  const client = await pageClient(run, deadline);
  try {
    for (;;) {
      if (now() > deadline) throw new Error('no note row drawn');
      try {
        const report = await evaluate(client, FIRST_ROW_PROBE);
        if (report) return { report, client };
      } catch {
        // the document was replaced while the probe waited
      }
      await sleep(5);
    }
  } catch (err) {
    await client.close().catch(() => {});
    throw err;
  }
}

// Waits until the page's requests to the notes API have been quiet for a while after at least
// one was made (the refresh and the selection of a start have finished, the cache is written).
async function settled(server, since, quietMs = 1500) {
  const apiCalls = () => server.requests.slice(since).filter((r) => r.path === '/ext/secretary/api').length;
  for (;;) {
    const before = apiCalls();
    await sleep(quietMs);
    if (before > 0 && apiCalls() === before) return;
  }
}

// A start that cannot be measured: the observer started after the row, or the rows did not come by the
// road the profile was made for.
class UnmeasuredStart extends Error {}
const START_ATTEMPTS = 4;

// One measured start from a copy of `profile`; a start that cannot be measured is made again, and
// counted in the side's `repeated`.
async function measuredStart(bench, side, profile, road, repeated) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await oneStart(bench, side, profile, road);
    } catch (err) {
      if (!(err instanceof UnmeasuredStart) || attempt === START_ATTEMPTS) throw err;
      repeated.push(err.message);
    }
  }
}

// Launch to the first note row drawn and the PSS of the process tree at that moment.
async function oneStart(bench, side, profile, road) {
  const dir = path.join(bench.workDir, 'run', side.key);
  copyTree(profile, dir);
  const run = await launch(side, dir);
  try {
    const { report, client } = await firstRowDrawn(run);
    run.pids = processTree(run.child.pid, run.tag);
    const memory = memoryOf(run.pids);
    const uniqueKiB = AS_ROOT ? uniqueResidentOf(run.pids) : NaN;
    // The engine reports paint timings a little after the frame.
    await sleep(300);
    const paints = await evaluate(client, `Object.fromEntries(performance.getEntriesByType("paint").map((p) => [p.name, p.startTime]))`)
      .catch(() => ({}));
    await client.close().catch(() => {});
    if (report.late) throw new UnmeasuredStart(`${side.name}, ${road}: the observer started after the first row`);
    const actualRoad = report.apiBeforeRow === 0 ? 'cache' : 'network';
    if (actualRoad !== road) {
      throw new UnmeasuredStart(`${side.name}: the ${road} road was expected, the rows came by the ${actualRoad} road`);
    }
    return {
      launchToRow: report.timeOrigin + report.painted - run.launchedAt,
      launchToOrigin: report.timeOrigin - run.launchedAt,
      originToResponse: report.responseEnd,
      responseToInteractive: report.domInteractive - report.responseEnd,
      interactiveToDclEnd: report.dclEnd - report.domInteractive,
      dclEndToRow: report.seen - report.dclEnd,
      rowToPaint: report.painted - report.seen,
      firstPaint: paints['first-paint'],
      rows: report.rows,
      pssMiB: memory.totalKiB / 1024,
      uniqueMiB: uniqueKiB / 1024,
      processes: memory.processes,
    };
  } finally {
    await stopLaunch(side, run);
  }
}

// Runs `expression` in the launch's page until it gives true (the page may not be there yet).
async function untilTrue(run, expression) {
  const deadline = now() + RUN_TIMEOUT_MS;
  const client = await pageClient(run, deadline);
  try {
    while (!(await evaluate(client, expression).catch(() => false))) {
      if (now() > deadline) throw new Error(`never true: ${expression}`);
      await sleep(20);
    }
  } finally {
    await client.close().catch(() => {});
  }
}

// Warms a side's profile: a first start (the network road, which caches the notes), a start on
// the cache road, after which the profile is copied as the cache road's starting point, and one
// more that removes the cached notes, after which it is copied as the network road's.
async function warmUp(bench, side) {
  const folder = path.join(bench.workDir, side.key);
  const live = makeOwnedDir(path.join(folder, 'live'));
  side.prepare(live);
  for (let start = 0; start < 3; start += 1) {
    const since = bench.server.requests.length;
    const run = await launch(side, live);
    try {
      if (start === 0 && side.needsToken) {
        await untilTrue(run, `(() => {
          if (!location.pathname.startsWith(${JSON.stringify(APP_PATH)})) return false;
          localStorage.setItem("cw_user_token", ${JSON.stringify(bench.token)});
          location.reload();
          return true;
        })()`);
      }
      const { client } = await firstRowDrawn(run);
      await client.close().catch(() => {});
      // Every note gets its row, though not necessarily in the first frame.
      await untilTrue(run, `document.querySelectorAll("#list .note-item").length === ${NOTE_COUNT}`);
      await settled(bench.server, since);
      if (start === 2) {
        await untilTrue(run, `(() => {
          const keys = Object.keys(localStorage).filter((k) => k.startsWith(${JSON.stringify(CACHE_KEY_PREFIX)}));
          for (const key of keys) localStorage.removeItem(key);
          return keys.length === 1;
        })()`);
      }
    } finally {
      await stopLaunch(side, run);
    }
    if (start === 1) copyTree(live, path.join(folder, 'cached'));
  }
  copyTree(live, path.join(folder, 'uncached'));
  return { cached: path.join(folder, 'cached'), uncached: path.join(folder, 'uncached') };
}

// ---- Report -------------------------------------------------------------------------------------

const ms = (v) => (Number.isNaN(v) ? '-' : `${Math.round(v)}`);
const range = (values) => `${ms(Math.min(...values))}–${ms(Math.max(...values))}`;

function report(bench, sides, results) {
  const [program, chromium] = sides;
  console.log(`\nStart-up benchmark: launch to the first note row drawn, ${NOTE_COUNT} notes, ${ROUNDS} rounds,` +
    ` medians (range)`);
  console.log(`chromium ${bench.chromiumVersion}; ${AS_ROOT ? `both sides as uid ${BENCH_UID}` : 'both sides as this user'};` +
    ` session bus ${bench.bus ? 'running' : 'disabled'}`);
  // Columns: label, then per side its text; the last row holds the ratios.
  const columns = [
    ['cache road ms', (runs) => runs.cache.map((r) => r.launchToRow), true],
    ['network road ms', (runs) => runs.network.map((r) => r.launchToRow), true],
    ['PSS MiB (cache)', (runs) => runs.cache.map((r) => r.pssMiB), false],
    ['PSS MiB (network)', (runs) => runs.network.map((r) => r.pssMiB), false],
  ];
  if (AS_ROOT) columns.push(['once MiB (cache)', (runs) => runs.cache.map((r) => r.uniqueMiB), false]);
  const width = 19;
  console.log(`  ${''.padEnd(18)}${columns.map(([label]) => label.padStart(width)).join('')}${'processes'.padStart(11)}`);
  const medians = {};
  for (const side of sides) {
    medians[side.key] = columns.map(([, values]) => median(values(results[side.key])));
    const cells = columns.map(([, values, withRange], i) => {
      const value = medians[side.key][i];
      const list = values(results[side.key]);
      return (withRange ? `${ms(value)} (${range(list)})` : value.toFixed(0)).padStart(width);
    });
    const processes = median(results[side.key].cache.map((r) => r.processes.length));
    console.log(`  ${side.name.padEnd(18)}${cells.join('')}${String(processes).padStart(11)}`);
  }
  const ratios = medians[program.key].map((value, i) => (value / medians[chromium.key][i]).toFixed(2).padStart(width));
  console.log(`  ${'ratio'.padEnd(18)}${ratios.join('')}`);
  console.log('  (ratio: this program / chromium --app; below 1 means this program is faster or smaller)');
  if (AS_ROOT) {
    console.log('  (once: resident memory of the process tree with every page counted once; PSS also divides');
    console.log('   pages shared with other programs on the machine that map the same libraries)');
  }

  console.log('\nWhere the time goes, medians in ms (page times from the navigation\'s time origin):');
  console.log(`  ${''.padEnd(26)}${'launch→origin'.padStart(14)}${'→response'.padStart(10)}${'→parsed'.padStart(9)}` +
    `${'→DCL end'.padStart(10)}${'→row'.padStart(7)}${'→painted'.padStart(10)}${'first paint'.padStart(13)}`);
  for (const side of sides) {
    for (const road of ['cache', 'network']) {
      const runs = results[side.key][road];
      const m = (key) => ms(median(runs.map((r) => r[key])));
      console.log(`  ${`${side.name}, ${road}`.padEnd(26)}${m('launchToOrigin').padStart(14)}${m('originToResponse').padStart(10)}` +
        `${m('responseToInteractive').padStart(9)}${m('interactiveToDclEnd').padStart(10)}${m('dclEndToRow').padStart(7)}` +
        `${m('rowToPaint').padStart(10)}${m('firstPaint').padStart(13)}`);
    }
  }

  console.log('\nPSS per kind of process at the first row drawn, cache road, medians in MiB:');
  for (const side of sides) {
    const runs = results[side.key].cache;
    const kinds = [...new Set(runs.flatMap((r) => r.processes.map((p) => p.kind)))].sort();
    const parts = kinds.map((kind) => {
      const perRun = runs.map((r) => r.processes.filter((p) => p.kind === kind));
      const count = median(perRun.map((list) => list.length));
      const pss = median(perRun.map((list) => list.reduce((sum, p) => sum + p.pss, 0) / 1024));
      return `${kind}${count > 1 ? ` ×${count}` : ''} ${pss.toFixed(0)}`;
    });
    console.log(`  ${side.name}: ${parts.join(', ')}`);
  }

  const repeated = sides.flatMap((side) => results[side.key].repeated);
  if (repeated.length) {
    console.log(`\nStarts made again (not measurable): ${repeated.length}`);
    const counts = new Map();
    for (const reason of repeated) counts.set(reason, (counts.get(reason) || 0) + 1);
    for (const [reason, count] of counts) console.log(`  ${count}× ${reason}`);
  }

  if (RUNS_TABLE) {
    console.log('\nEvery run (launch to row ms / PSS MiB):');
    for (const side of sides) {
      for (const road of ['cache', 'network']) {
        const runs = results[side.key][road];
        console.log(`  ${`${side.name}, ${road}`.padEnd(26)}${runs.map((r) => `${ms(r.launchToRow)}/${r.pssMiB.toFixed(0)}`).join('  ')}`);
      }
    }
  }
}

// ---- Main ---------------------------------------------------------------------------------------

async function main() {
  for (const [file, hint] of [[PROGRAM, 'build it first (cmake --build build)'], [PAGE_FILE, 'build it first'],
    [CHROMIUM, 'install Debian\'s chromium']]) {
    if (!existsSync(file)) throw new Error(`${file} is missing: ${hint}`);
  }
  const workDir = mkdtempSync(path.join(tmpdir(), 'velmora-startup-bench-'));
  chmodSync(workDir, 0o755);
  const bench = { workDir };
  const stops = [];
  const cleanUp = async () => {
    if (runningLaunch) {
      for (const pid of processTree(runningLaunch.child.pid, runningLaunch.tag)) signal(pid, 'SIGKILL');
    }
    for (const stop of stops.reverse()) await stop();
    stops.length = 0;
    rmSync(workDir, { recursive: true, force: true });
  };
  for (const name of ['SIGINT', 'SIGTERM']) {
    process.once(name, () => cleanUp().finally(() => process.exit(130)));
  }
  try {
    bench.home = makeOwnedDir(path.join(workDir, 'home'));
    bench.runtimeDir = makeOwnedDir(path.join(workDir, 'runtime'), 0o700);
    makeOwnedDir(path.join(workDir, 'run'));
    bench.display = await startDisplay(workDir);
    stops.push(bench.display.stop);
    if (WITH_BUS) {
      bench.bus = await startSessionBus(workDir);
      stops.push(bench.bus.stop);
    }
    // The program runs from a copy in the work folder, which the bench user can enter wherever
    // the checkout lies.
    bench.program = path.join(makeOwnedDir(path.join(workDir, 'bin')), 'velmora-desktop');
    copyTree(PROGRAM, bench.program);
    bench.server = await startNotesServer({ appPage: readFileSync(PAGE_FILE) });
    stops.push(() => bench.server.close());
    bench.server.seedNotes(SUBJECT, benchNotes(NOTE_COUNT));
    bench.token = bench.server.issueToken(SUBJECT);
    bench.chromiumVersion = spawnSync(CHROMIUM, ['--version']).stdout.toString().trim().split(' ')[1] ?? '?';

    const sides = [
      { key: 'program', ...programSide(bench) },
      { key: 'chromium', ...chromiumSide(bench) },
    ];
    const profiles = {};
    for (const side of sides) {
      process.stderr.write(`warming ${side.name}…\n`);
      profiles[side.key] = await warmUp(bench, side);
    }
    const results = Object.fromEntries(sides.map((side) => [side.key, { cache: [], network: [], repeated: [] }]));
    for (let round = 0; round < ROUNDS; round += 1) {
      // Alternating: the side that starts a round changes every round.
      const order = round % 2 ? [...sides].reverse() : sides;
      for (const road of ['cache', 'network']) {
        for (const side of order) {
          const profile = road === 'cache' ? profiles[side.key].cached : profiles[side.key].uncached;
          const runs = results[side.key];
          runs[road].push(await measuredStart(bench, side, profile, road, runs.repeated));
        }
      }
      process.stderr.write(`round ${round + 1}/${ROUNDS} done\n`);
    }
    report(bench, sides, results);
  } finally {
    await cleanUp();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
