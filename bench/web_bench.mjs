// The browser build in Debian's Chromium (headless, software WebGL): a cold
// load's time to the title's first picture, side by side with a bare SDL2
// page's (bench/web_floor/), served alike by the ranking server; what the
// site sends; steps per second and CPU per frame over ten seconds of the
// title and of a kusomuzu game. Run by bench/run --web (node web_bench.mjs
// SITE FLOOR SERVER); needs the playwright-core of tests/web.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, statSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createRequire } from 'node:module';
const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const { Shot, isTitle } = await import('../tests/web/screens.mjs');

const site = resolve(process.argv[2]);
const floor = resolve(process.argv[3]);
const server = process.argv[4];

// Both pages served as players get them: by the ranking server, each file's
// brotli or gzip copy to a browser that takes them. The floor in floor/.
const served = mkdtempSync(join(tmpdir(), 'mirutafu-bench-web-'));
for (const name of readdirSync(site)) symlinkSync(join(site, name), join(served, name));
symlinkSync(floor, join(served, 'floor'));
const child = spawn(server, ['--listen', '127.0.0.1:0', '--site', served,
                             '--database', `sqlite:${join(served, 'rankings.db')}`],
                    { stdio: ['ignore', 'pipe', 'ignore'] });
const base = await new Promise((resolve, reject) => {
  let text = '';
  child.stdout.on('data', chunk => {
    text += chunk;
    const found = text.match(/http:\/\/[0-9.:]+/);
    if (found) resolve(found[0]);
  });
  child.on('exit', code => reject(new Error(`the ranking server ended with ${code}`)));
});
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

// A canvas that shows a picture: not one colour all over.
const showsPicture = shot => {
  for (let i = 4; i < shot.data.length; i += 4)
    if (shot.data[i] !== shot.data[0] || shot.data[i + 1] !== shot.data[1] || shot.data[i + 2] !== shot.data[2]) return true;
  return false;
};

// One cold load (a new context: no cache, no storage, no service worker):
// the time from the navigation to the first screenshot whose canvas shows
// a picture, and the page's own mark of its first present; the bytes the
// server sent.
async function coldLoad(path, mark) {
  const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
  const page = await context.newPage();
  let bytes = 0;
  page.on('response', async response => {
    const length = Number(response.headers()['content-length'] || 0);
    bytes += length;
  });
  const start = Date.now();
  await page.goto(`${base}${path}`);
  while (!showsPicture(new Shot(await page.locator('canvas').screenshot()))) { /* poll */ }
  const seen = Date.now() - start;
  const marked = Math.round(await page.evaluate(
    name => performance.getEntriesByName(name)[0]?.startTime ?? -1, mark));
  await context.close();
  return { seen, marked, bytes };
}

// Side by side: two rounds of five loads each, the floor and the game in turn.
const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rounds = [];
for (let round = 0; round < 2; ++round) {
  const floorLoads = [], gameLoads = [];
  for (let i = 0; i < 5; ++i) {
    floorLoads.push(await coldLoad('/floor/index.html', 'floor-first-picture'));
    gameLoads.push(await coldLoad('/', 'mirutafu-first-picture'));
  }
  rounds.push({ floor: floorLoads, game: gameLoads });
}
const marks = rounds.flatMap(round => round.game.map(load => load.marked)).sort((a, b) => a - b);

async function measure(page, seconds) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map(m => [m.name, m.value]));
  const steps0 = await page.evaluate(() => Module.mirutafuSteps);
  const before = await metric();
  const t0 = Date.now();
  await new Promise(resolve => setTimeout(resolve, seconds * 1000));
  const steps1 = await page.evaluate(() => Module.mirutafuSteps);
  const after = await metric();
  const elapsed = (Date.now() - t0) / 1000;
  const steps = steps1 - steps0;
  return { stepsPerSecond: steps / elapsed,
           cpuPerStepMs: 1000 * (after.TaskDuration - before.TaskDuration) / steps };
}

const page = await browser.newPage({ viewport: { width: 640, height: 480 } });
await page.goto(`${base}/`);
while (!isTitle(new Shot(await page.locator('canvas').screenshot()))) { /* poll */ }
const title = await measure(page, 10);
await page.mouse.click(545, 445);
await new Promise(resolve => setTimeout(resolve, 2000));
const play = await measure(page, 10);
await browser.close();
child.kill('SIGTERM');
rmSync(served, { recursive: true, force: true });

// What a first visit is sent: each file's brotli copy where there is one
// (Chromium takes it), else its gzip copy, else the file; and gzip alone.
let raw = 0, sentBrotli = 0, sentGzip = 0, wasmSent = 0;
const sizeOf = path => { try { return statSync(path).size; } catch { return -1; } };
for (const name of readdirSync(site)) {
  if (name.endsWith('.gz') || name.endsWith('.br')) continue;
  const plain = sizeOf(join(site, name));
  const gz = sizeOf(join(site, name + '.gz'));
  const br = sizeOf(join(site, name + '.br'));
  raw += plain;
  sentGzip += gz >= 0 ? gz : plain;
  sentBrotli += br >= 0 ? br : gz >= 0 ? gz : plain;
  if (name.endsWith('.wasm')) wasmSent = br >= 0 ? br : plain;
}

const f = (x, d = 1) => x.toFixed(d);
const kib = n => `${Math.round(n / 1024)} KiB`;
const ms = values => `${median(values)} ms (${Math.min(...values)} / ${Math.max(...values)})`;
console.log('| Figure | Value | Goal |\n|---|---:|---|');
rounds.forEach((round, i) => {
  const floorSeen = round.floor.map(load => load.seen), gameSeen = round.game.map(load => load.seen);
  console.log(`| Round ${i + 1}: the bare SDL2 page's first picture, cold, median of 5 (min / max) | ${ms(floorSeen)} | – |`);
  console.log(`| Round ${i + 1}: the game's title, cold, median of 5 (min / max) | ${ms(gameSeen)} | – |`);
  console.log(`| Round ${i + 1}: the game against the bare page | ${f(median(gameSeen) / median(floorSeen), 2)}× | ≤ 1.3× |`);
});
console.log(`| The game's own mark of its first picture, median of 10 (min / max) | ${marks[5]} ms (${marks[0]} / ${marks[9]}) | – |`);
console.log(`| Sent on a first visit (brotli; gzip; raw); of it the WebAssembly | ${kib(sentBrotli)}; ${kib(sentGzip)}; ${kib(raw)}; ${kib(wasmSent)} | ≤ 600 KB |`);
console.log(`| The bare page, sent | ${kib(rounds[0].floor[0].bytes)} | – |`);
console.log(`| Steps per second, title / kusomuzu play | ${f(title.stepsPerSecond, 2)} / ${f(play.stepsPerSecond, 2)} | 60 |`);
console.log(`| Page CPU per step (Chromium's TaskDuration), title / kusomuzu play | ${f(title.cpuPerStepMs, 2)} / ${f(play.cpuPerStepMs, 2)} ms | – |`);
