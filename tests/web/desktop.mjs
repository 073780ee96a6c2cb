// The native game (MIRUTAFU_PROGRAM) in a real window on a display of
// Xvfb of its own, played as a person plays it: the window read with
// ImageMagick's import, the pointer glided and clicked with xdotool. For
// the tests where a desktop player and a browser's meet on one board.
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { Shot } from './screens.mjs';
import { playUntilTheBanner, sleep } from './site.mjs';

const run = promisify(execFile);

// A display number whose lock no server holds, and its Xvfb.
export async function startDisplay() {
  for (let attempt = 0; attempt < 40; ++attempt) {
    const number = 300 + ((process.pid * 7 + attempt * 131) % 600);
    if (existsSync(`/tmp/.X${number}-lock`)) continue;
    const server = spawn('Xvfb', [`:${number}`, '-noreset', '-nolisten', 'tcp', '-screen', '0', '1024x768x24'],
                         { stdio: 'ignore' });
    for (let wait = 0; wait < 100 && server.exitCode === null; ++wait) {
      try {
        execFileSync('xdpyinfo', ['-display', `:${number}`], { stdio: 'ignore' });
        return { name: `:${number}`, stop: () => server.kill() };
      } catch { await sleep(50); }
    }
    server.kill();
  }
  assert.fail('no display of Xvfb could be started');
}

// A game directory as an installed game has it: the pictures and sounds
// linked in, empty tables of scores.
export function makeGameFolder(folder) {
  const assets = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'assets');
  mkdirSync(folder, { recursive: true });
  for (const kind of ['画像', '音源']) symlinkSync(join(assets, kind), join(folder, kind));
  for (const table of ['n.dat', 'h.dat', 'k.dat']) writeFileSync(join(folder, table), Buffer.alloc(48));
}

// The program with `args` in `folder` (its game directory) on `display`:
// the process and what it has said on stdout so far.
export function startNativeGame(display, folder, args) {
  const child = spawn(process.env.MIRUTAFU_PROGRAM, args,
                      { cwd: folder, env: { ...process.env, DISPLAY: display.name }, stdio: ['ignore', 'pipe', 'pipe'] });
  const said = { out: '', err: '' };
  child.stdout.on('data', chunk => { said.out += chunk; });
  child.stderr.on('data', chunk => { said.err += chunk; });
  const ended = new Promise(resolve => child.once('exit', code => resolve(code)));
  return { child, said, ended };
}

const x = (display, args) => run('xdotool', args, { env: { ...process.env, DISPLAY: display.name }, timeout: 30000 });

// The game's window, once it shows.
export async function findWindow(display) {
  const { stdout } = await x(display, ['search', '--sync', '--onlyvisible', '--class', '^mirutafu$']);
  const id = stdout.trim().split('\n')[0];
  const { stdout: shell } = await x(display, ['getwindowgeometry', '--shell', id]);
  const size = Object.fromEntries(shell.trim().split('\n').map(line => line.split('=')));
  return { display, id, width: Number(size.WIDTH), height: Number(size.HEIGHT) };
}

export async function shootWindow(window) {
  const { stdout } = await run('import', ['-display', window.display.name, '-window', window.id, 'png:-'],
                               { encoding: 'buffer', maxBuffer: 16 << 20 });
  return new Shot(stdout);
}

export async function waitForWindow(window, ready, seconds, what) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const shot = await shootWindow(window);
    if (ready(shot)) return shot;
    await sleep(50);
  }
  assert.fail(`${what} did not appear in the desktop's window`);
}

// As a hand does it: over eight steps of 20 ms to field pixel `at`, then
// pressed for 40 ms.
let pointer = null;
export async function glideAndClickWindow(window, [fieldX, fieldY]) {
  const to = [Math.round((fieldX + 0.5) * window.width / 640), Math.round((fieldY + 0.5) * window.height / 480)];
  const from = pointer ?? to;
  for (let step = 1; step <= 8; ++step) {
    await x(window.display, ['mousemove', '--window', window.id,
                             String(Math.round(from[0] + (to[0] - from[0]) * step / 8)),
                             String(Math.round(from[1] + (to[1] - from[1]) * step / 8))]);
    await sleep(20);
  }
  await x(window.display, ['mousedown', '1']);
  await sleep(40);
  await x(window.display, ['mouseup', '1']);
  pointer = to;
}

// Hits the tiles in order, at a person's pace, until the banner.
export function playWindowUntilTheBanner(window) {
  return playUntilTheBanner(window, async (_, at) => {
    await sleep(150 + Math.random() * 150);
    await glideAndClickWindow(window, at);
  }, shootWindow);
}
