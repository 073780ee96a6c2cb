// The browser build in Debian's Chromium (headless, software WebGL): the
// page's load time to the first title frame, steps per second and CPU per
// frame over ten seconds of the title and of a kusomuzu game. Run by
// bench/run --web; needs build-web/site (tools/build_web.sh) and the
// playwright-core of tests/web.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { createRequire } from 'node:module';
const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const { Shot, isTitle } = await import('../tests/web/screens.mjs');

const site = process.argv[2];
const port = 8900 + (process.pid % 100);
const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site],
                     { stdio: 'ignore' });
await new Promise(resolve => setTimeout(resolve, 1000));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

// Two figures per load: the game's own mark of its first picture on the
// page's timeline (from the navigation's start), and the title seen in a
// screenshot, which adds the screenshots' own cost and spacing.
const marks = [];
const loads = [];
for (let i = 0; i < 5; ++i) {
  const page = await browser.newPage({ viewport: { width: 640, height: 480 } });
  const start = Date.now();
  await page.goto(`http://127.0.0.1:${port}/`);
  while (!isTitle(new Shot(await page.locator('canvas').screenshot()))) { /* poll */ }
  loads.push(Date.now() - start);
  marks.push(Math.round(await page.evaluate(
      () => performance.getEntriesByName('mirutafu-first-picture')[0].startTime)));
  await page.close();
}
loads.sort((a, b) => a - b);
marks.sort((a, b) => a - b);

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
await page.goto(`http://127.0.0.1:${port}/`);
while (!isTitle(new Shot(await page.locator('canvas').screenshot()))) { /* poll */ }
const title = await measure(page, 10);
await page.mouse.click(545, 445);
await new Promise(resolve => setTimeout(resolve, 2000));
const play = await measure(page, 10);
await browser.close();
server.kill();

// What a first visit downloads: every file of the site, as served gzipped.
let raw = 0, gzipped = 0, wasmGzipped = 0;
for (const name of readdirSync(site)) {
  const bytes = readFileSync(join(site, name));
  const packed = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  gzipped += packed;
  if (name.endsWith('.wasm')) wasmGzipped = packed;
}

const f = (x, d = 1) => x.toFixed(d);
const kib = n => `${Math.round(n / 1024)} KiB`;
console.log('| Figure | Value | Goal |\n|---|---:|---|');
console.log(`| Load to first title frame, median of 5 (min / max): the game's mark | ${marks[2]} ms (${marks[0]} / ${marks[4]}) | ≤ 400 ms |`);
console.log(`| The same, seen in screenshots | ${loads[2]} ms (${loads[0]} / ${loads[4]}) | – |`);
console.log(`| The site, gzipped (raw); of it the WebAssembly | ${kib(gzipped)} (${kib(raw)}); ${kib(wasmGzipped)} | ≤ 600 KB |`);
console.log(`| Steps per second, title / kusomuzu play | ${f(title.stepsPerSecond, 2)} / ${f(play.stepsPerSecond, 2)} | 60 |`);
console.log(`| Page CPU per step (Chromium's TaskDuration), title / kusomuzu play | ${f(title.cpuPerStepMs, 2)} / ${f(play.cpuPerStepMs, 2)} ms | – |`);
