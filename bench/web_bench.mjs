// The browser build in Debian's Chromium (headless, without a GPU): a cold
// load's time to the first frame the browser really drew with the field's
// picture (Chromium's own trace screenshots, no polling of ours in the
// way), side by side with a bare SDL2 page's (bench/web_floor/), served
// alike by the ranking server, in nine interleaved rounds; each page's own
// marks; the bytes a first visit is sent (the service worker's included)
// against the compressed files the page needs; steps per second and CPU per
// frame over ten seconds of the title and of a kusomuzu game. Run by
// bench/run --web (node web_bench.mjs SITE FLOOR SERVER); needs the
// playwright-core and jpeg-js of tests/web.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, statSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createRequire } from 'node:module';
const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const jpeg = require('jpeg-js');
const { Shot, isTitle } = await import('../tests/web/screens.mjs');

const site = resolve(process.argv[2]);
const floor = resolve(process.argv[3]);
const server = process.argv[4];
const sleep = ms => new Promise(done => setTimeout(done, ms));

// Both pages served as players get them: by the ranking server, each file's
// brotli or gzip copy to a browser that takes them. The floor in floor/.
// The server's log (a line per request, with the bytes of its body) counts
// what each load was sent.
const served = mkdtempSync(join(tmpdir(), 'mirutafu-bench-web-'));
for (const name of readdirSync(site)) symlinkSync(join(site, name), join(served, name));
symlinkSync(floor, join(served, 'floor'));
const child = spawn(server, ['--listen', '127.0.0.1:0', '--site', served,
                             '--database', `sqlite:${join(served, 'rankings.db')}`],
                    { stdio: ['ignore', 'pipe', 'pipe'] });
let bytesSent = 0;
let pending = '';
child.stderr.on('data', chunk => {
  pending += chunk;
  const lines = pending.split('\n');
  pending = lines.pop();
  for (const line of lines) {
    try { bytesSent += JSON.parse(line).bytes || 0; } catch { /* not a request's line */ }
  }
});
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

// The middle of a trace screenshot (where both canvases stand), decoded.
function middleOf(snapshot) {
  const image = jpeg.decode(Buffer.from(snapshot, 'base64'), { useTArray: true });
  const values = [];
  for (let y = Math.floor(image.height * 0.2); y < image.height * 0.8; y += 2) {
    for (let x = Math.floor(image.width * 0.2); x < image.width * 0.8; x += 2) {
      const i = 4 * (y * image.width + x);
      values.push(image.data[i], image.data[i + 1], image.data[i + 2]);
    }
  }
  return values;
}

// Whether a screenshot shows the field as drawn: its middle as in the last
// screenshot (taken after the page's own first present), within what JPEG
// leaves (a mean of 6 levels); a page not yet painted, or painted without
// its picture, differs by far more.
function sameField(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; ++i) sum += Math.abs(a[i] - b[i]);
  return a.length === b.length && sum / a.length < 6;
}

// One cold load (a new context: no cache, no storage, no service worker),
// traced with screenshots: from the navigation's start to the first
// screenshot with the field drawn; the page's own marks (its HTML done, its
// first present) on the same clock.
async function coldLoad(path, mark) {
  const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
  const page = await context.newPage();
  await browser.startTracing(page, { screenshots: true,
    categories: ['devtools.timeline', 'disabled-by-default-devtools.screenshot', 'blink.user_timing', 'loading'] });
  await page.goto(`${base}${path}`);
  await page.waitForFunction(name => performance.getEntriesByName(name).length > 0, mark, { timeout: 60000 });
  await sleep(300);  // the frames after the mark, drawn and shot
  const events = JSON.parse(await browser.stopTracing()).traceEvents;
  const marks = await page.evaluate(name => ({
    html: performance.getEntriesByType('navigation')[0].responseEnd,
    present: performance.getEntriesByName(name)[0].startTime,
  }), mark);
  await context.close();
  const start = events.filter(event => event.name === 'navigationStart' && event.args?.data?.isLoadingMainFrame &&
                                        (event.args.data.documentLoaderURL || '').startsWith(base))
                      .map(event => event.ts)[0];
  const shots = events.filter(event => event.name === 'Screenshot' && event.ts >= start).sort((a, b) => a.ts - b.ts);
  const settled = shots.length ? middleOf(shots[shots.length - 1].args.snapshot) : [];
  const drawn = shots.find(event => sameField(middleOf(event.args.snapshot), settled));
  return { drawn: drawn ? Math.round((drawn.ts - start) / 1000) : NaN,
           html: Math.round(marks.html), present: Math.round(marks.present) };
}

// Side by side, nine rounds: the floor and the game in turn.
const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const floorLoads = [], gameLoads = [];
for (let round = 0; round < 9; ++round) {
  floorLoads.push(await coldLoad('/floor/index.html', 'floor-first-picture'));
  gameLoads.push(await coldLoad('/', 'mirutafu-first-picture'));
}

// A first visit's bytes: from the navigation until the service worker has
// kept the site and the page is quiet.
const visit = await browser.newContext({ viewport: { width: 640, height: 480 } });
const visitor = await visit.newPage();
const before = bytesSent;
await visitor.goto(`${base}/`);
await visitor.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller !== null,
                              null, { timeout: 60000 }).catch(() => {});
await sleep(3000);
const firstVisit = bytesSent - before;
await visit.close();

async function measure(page, seconds) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map(m => [m.name, m.value]));
  const steps0 = await page.evaluate(() => Module.mirutafuSteps);
  const startMetrics = await metric();
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const steps1 = await page.evaluate(() => Module.mirutafuSteps);
  const after = await metric();
  const elapsed = (Date.now() - t0) / 1000;
  const steps = steps1 - steps0;
  return { stepsPerSecond: steps / elapsed,
           cpuPerStepMs: 1000 * (after.TaskDuration - startMetrics.TaskDuration) / steps };
}

const page = await browser.newPage({ viewport: { width: 640, height: 480 } });
await page.goto(`${base}/`);
while (!isTitle(new Shot(await page.locator('#canvas').screenshot()))) { /* poll */ }
const title = await measure(page, 10);
await page.mouse.click(545, 445);
await sleep(2000);
const play = await measure(page, 10);
await browser.close();
child.kill('SIGTERM');
rmSync(served, { recursive: true, force: true });

// What the page needs, compressed as it is sent (brotli where there is a
// copy): its HTML, its scripts, the game's three files, the manifest and the
// icon; and the whole site's.
const sizeOf = path => { try { return statSync(path).size; } catch { return -1; } };
const sentSize = name => {
  const br = sizeOf(join(site, name + '.br'));
  return br >= 0 ? br : sizeOf(join(site, name));
};
let needed = 0, raw = 0, sentBrotli = 0, wasmSent = 0;
for (const name of readdirSync(site)) {
  if (name.endsWith('.gz') || name.endsWith('.br')) continue;
  raw += sizeOf(join(site, name));
  sentBrotli += sentSize(name);
  if (/\.(html|js|wasm|data|webmanifest)$|^icon\.png$/.test(name)) needed += sentSize(name);
  if (name.endsWith('.wasm')) wasmSent = sentSize(name);
}

const kib = n => `${Math.round(n / 1024)} KiB`;
const ms = values => `${median(values)} ms (${Math.min(...values)} / ${Math.max(...values)})`;
const floorDrawn = floorLoads.map(load => load.drawn), gameDrawn = gameLoads.map(load => load.drawn);
console.log('| Figure | Value | Goal |\n|---|---:|---|');
console.log(`| The bare SDL2 page's first drawn frame (trace screenshots), cold, median of 9 (min / max) | ${ms(floorDrawn)} | – |`);
console.log(`| The game's first drawn frame of its title, cold, median of 9 (min / max) | ${ms(gameDrawn)} | – |`);
console.log(`| The game against the bare page, rendered frames | ${(median(gameDrawn) / median(floorDrawn)).toFixed(2)}× | ≤ 1.3× |`);
console.log(`| Each page's HTML done (navigation's responseEnd): bare / game | ${ms(floorLoads.map(l => l.html))} / ${ms(gameLoads.map(l => l.html))} | – |`);
console.log(`| Each page's own mark of its first present: bare / game | ${ms(floorLoads.map(l => l.present))} / ${ms(gameLoads.map(l => l.present))} | – |`);
console.log(`| A first visit, sent (the service worker's keeping included) against what the page needs (brotli) | ${kib(firstVisit)} / ${kib(needed)} = ${(firstVisit / needed).toFixed(2)}× | ≤ 1.1× |`);
console.log(`| The whole site (brotli; raw); of it the WebAssembly | ${kib(sentBrotli)}; ${kib(raw)}; ${kib(wasmSent)} | ≤ 600 KB |`);
console.log(`| Steps per second, title / kusomuzu play | ${title.stepsPerSecond.toFixed(2)} / ${play.stepsPerSecond.toFixed(2)} | 60 |`);
console.log(`| Page CPU per step (Chromium's TaskDuration), title / kusomuzu play | ${title.cpuPerStepMs.toFixed(2)} / ${play.cpuPerStepMs.toFixed(2)} ms | – |`);
