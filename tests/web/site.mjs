// The built site (MIRUTAFU_SITE) served on 127.0.0.1 by python3's http.server,
// and what every browser test does with it: read the canvas as the field,
// wait for a screen, click or tap at field coordinates, play until the banner.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Shot, isBanner, findNextTile } from './screens.mjs';

export const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// The ranking server (MIRUTAFU_SERVER) on a free port of 127.0.0.1 with its
// SQLite file in `directory`: the process and the address it serves. A
// private server's, where no top waits for a moderator, unless `options`
// say otherwise (--held-top).
export async function startRankingServer(directory, options = []) {
  const held = options.includes('--held-top') ? [] : ['--held-top', '0,0,0'];
  const child = spawn(process.env.MIRUTAFU_SERVER,
                      ['--listen', '127.0.0.1:0', '--database', `sqlite:${join(directory, 'rankings.db')}`, ...held, ...options],
                      { stdio: ['ignore', 'pipe', 'ignore'] });
  const line = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', chunk => {
      text += chunk;
      if (text.includes('\n')) resolve(text.split('\n')[0]);
    });
    child.on('exit', code => reject(new Error(`the server ended with ${code}`)));
  });
  return { child, base: line.match(/http:\/\/[0-9.:]+/)[0] };
}

// A game played to the ranking server at `base` as a player's game plays it,
// by the scripted game in a folder of its own under `directory`: a ticket,
// the game's start told when its countdown begins, the game sent once its
// frames have been played. The run's number and the replay.
export async function playRankedGame(base, directory, { name, key, hand = 'human' }) {
  const ticket = await (await fetch(`${base}/api/v1/tickets`, { method: 'POST' })).json();
  const game = mkdtempSync(join(directory, 'game-'));
  for (const table of ['n.dat', 'h.dat', 'k.dat']) writeFileSync(join(game, table), Buffer.alloc(48));
  const said = execFileSync(process.env.MIRUTAFU_SCRIPTED_GAME, [String(ticket.seed), hand],
                            { cwd: game, encoding: 'utf8' });
  // Played from now on: the game's making is no player's time.
  const issued = Date.now();
  const began = Number(said.match(/countdown began on frame (\d+)/)[1]);
  const frames = Number(said.match(/replay of (\d+) frames/)[1]);
  const kept = readdirSync(join(game, 'replays')).filter(file => file.endsWith('.replay'));
  assert.equal(kept.length, 1);
  const replay = readFileSync(join(game, 'replays', kept[0]));
  await sleep(Math.max(0, issued + began * 1000 / 60 - Date.now()));
  const begun = await fetch(`${base}/api/v1/tickets/${ticket.ticket}/begun`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ frame: began }),
  });
  assert.equal(begun.status, 202, await begun.text());
  await sleep(Math.max(0, issued + frames * 1000 / 60 + 300 - Date.now()));
  const sent = await fetch(`${base}/api/v1/runs`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ ticket: ticket.ticket, name, key, replay: replay.toString('base64') }),
  });
  assert.equal(sent.status, 202, await sent.clone().text());
  const { run } = await sent.json();
  return { run, replay };
}

// The run's state once it is verified.
export async function verdictOf(base, run, key) {
  let state;
  for (let i = 0; i < 200; ++i) {
    state = await (await fetch(`${base}/api/v1/runs/${run}`, { headers: { 'X-Player-Key': key } })).json();
    if (state.status !== 'queued') break;
    await sleep(50);
  }
  return state;
}

// Chromium from Debian, with no network of its own.
export const chromiumOptions = {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--autoplay-policy=no-user-gesture-required'],
};

// Serves `directory` (the built site by default) on a port of its own.
export async function serveSite(port, directory = process.env.MIRUTAFU_SITE) {
  assert.ok(directory, 'MIRUTAFU_SITE names the built site');
  const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1',
                                   '--directory', directory], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; ++i) {
    try { if ((await fetch(url)).ok) break; } catch { /* not yet */ }
    await sleep(100);
  }
  return { url, stop: () => server.kill() };
}

// A copy of the built site in `folder` (made if missing), its files linked,
// `without` one of them.
export function linkSite(folder, without = null) {
  const built = process.env.MIRUTAFU_SITE;
  mkdirSync(folder, { recursive: true });
  for (const file of readdirSync(built).filter(file => file !== without))
    symlinkSync(join(built, file), join(folder, file));
}

// A folder of the test's own, filled by `fill(folder)`, served on `port`;
// stop() stops the server and removes the folder.
export async function serveFolder(port, fill) {
  const folder = mkdtempSync(join(tmpdir(), 'mirutafu-site-'));
  fill(folder);
  const server = await serveSite(port, folder);
  return { url: server.url, stop: () => { server.stop(); rmSync(folder, { recursive: true, force: true }); } };
}

// The game's own frames: without the page's layer over the field (the
// watched pointer), which is the page's, not the game's.
export const kGameOnly = '#hand-layer { visibility: hidden !important; }';

// A test's screenshots of the whole page, kept in MIRUTAFU_SCREENSHOTS as
// PREFIX-STEP.png.
export function screenKeeper(prefix) {
  const folder = process.env.MIRUTAFU_SCREENSHOTS || join(tmpdir(), 'mirutafu-screens');
  mkdirSync(folder, { recursive: true });
  return async (page, step) => writeFileSync(join(folder, `${prefix}-${step}.png`), await page.screenshot());
}

export async function shoot(page) {
  return new Shot(await page.locator('#canvas').screenshot({ scale: 'css', style: kGameOnly }));
}

export async function waitFor(page, ready, seconds, what) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const shot = await shoot(page);
    if (ready(shot)) return shot;
    await sleep(50);
  }
  assert.fail(`${what} did not appear`);
}

// Where field pixel (x, y) lies on the page, whatever the canvas's scale.
export async function pageAt(page, [x, y]) {
  const box = await page.locator('#canvas').boundingBox();
  return [box.x + (x + 0.5) * box.width / 640, box.y + (y + 0.5) * box.height / 480];
}

export async function clickField(page, at, button = 'left') {
  const [x, y] = await pageAt(page, at);
  await page.mouse.click(x, y, { button, delay: 30 });
}

// As a hand does it: the pointer moved there over eight steps of 20 ms (a
// path the frames see), then the click.
const pointers = new WeakMap();
export async function glideAndClickField(page, at) {
  const [x, y] = await pageAt(page, at);
  const [fromX, fromY] = pointers.get(page) ?? [x, y];
  for (let step = 1; step <= 8; ++step) {
    await page.mouse.move(fromX + (x - fromX) * step / 8, fromY + (y - fromY) * step / 8);
    await sleep(20);
  }
  await page.mouse.down();
  await sleep(30);
  await page.mouse.up();
  pointers.set(page, [x, y]);
}

export async function tapField(page, at) {
  const [x, y] = await pageAt(page, at);
  await page.touchscreen.tap(x, y);
}

// Hits the tiles in order, as found on the canvas (or by `take`, on the
// screen it reads); the number of hits tried.
export async function playUntilTheBanner(page, hit = clickField, take = shoot) {
  let hits = 0;
  const until = Date.now() + 60000;
  while (Date.now() < until) {
    const shot = await take(page);
    if (isBanner(shot)) return hits;
    const tile = findNextTile(shot);
    if (!tile) continue;
    await hit(page, [tile.x, tile.y]);
    hits += 1;
    await sleep(30);
  }
  assert.fail('the game never reached its banner');
}
