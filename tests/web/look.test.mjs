// The browser build shows the Linux build's screens (saved with their replay
// in MIRUTAFU_LOOK_DIR by mirutafu_look_tests): the title of a fresh start,
// and a play frame, the 終了 banner and the results of the same replay,
// watched through the page's ?replay=. At 640 x 480 CSS pixels, one device
// pixel each, the canvas holds the field at 1x.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PNG } from 'pngjs';
import { chromium } from 'playwright-core';
import { Shot, isTitle, isPlay, isBanner, isResults, buttons } from './screens.mjs';
import { chromiumOptions, linkSite, serveFolder, clickField, sleep, kGameOnly } from './site.mjs';

const looks = process.env.MIRUTAFU_LOOK_DIR;
let site, browser;

before(async () => {
  assert.ok(looks, 'MIRUTAFU_LOOK_DIR names the Linux build\'s screens');
  // The site with the replay beside it.
  site = await serveFolder(8600 + (process.pid % 100), folder => {
    linkSite(folder);
    copyFileSync(join(looks, 'look.replay'), join(folder, 'look.replay'));
  });
  browser = await chromium.launch(chromiumOptions);
});

after(async () => {
  await browser?.close();
  site?.stop();
});

// RGB rows of a binary PPM (P6, 255).
function readPpm(path) {
  const bytes = readFileSync(path);
  const header = bytes.subarray(0, 20).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, `${path}: a binary PPM`);
  return { width: Number(header[1]), height: Number(header[2]), rgb: bytes.subarray(header[0].length) };
}

// The canvas's own pixels, read back as the page shows them.
async function canvasShot(page) {
  return PNG.sync.read(await page.locator('#canvas').screenshot({ scale: 'device', style: kGameOnly }));
}

async function waitForScreen(page, ready, seconds, what) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const png = await canvasShot(page);
    if (ready(new Shot(PNG.sync.write(png)))) return png;
    await sleep(30);
  }
  assert.fail(`${what} did not appear`);
}

function differences(expected, png) {
  let pixels = 0, largest = 0;
  for (let i = 0, j = 0; i < expected.rgb.length; i += 3, j += 4) {
    const most = Math.max(Math.abs(expected.rgb[i] - png.data[j]),
                          Math.abs(expected.rgb[i + 1] - png.data[j + 1]),
                          Math.abs(expected.rgb[i + 2] - png.data[j + 2]));
    pixels += most > 0 ? 1 : 0;
    largest = Math.max(largest, most);
  }
  return { pixels, largest };
}

test('the browser build shows the Linux build\'s screens pixel for pixel', async () => {
  const context = await browser.newContext({ viewport: { width: 640, height: 480 }, deviceScaleFactor: 1,
                                             serviceWorkers: 'block' });
  try {
    const page = await context.newPage();
    const shots = {};
    await page.goto(site.url);
    shots.title = await waitForScreen(page, isTitle, 30, 'the title');
    await clickField(page, buttons.quit);
    await page.locator('#ended').waitFor({ state: 'visible', timeout: 10000 });
    await page.goto(site.url + '?replay=look.replay');
    shots.play = await waitForScreen(page, isPlay, 30, 'the replay\'s play');
    shots.banner = await waitForScreen(page, isBanner, 40, 'the replay\'s banner');
    shots.results = await waitForScreen(page, isResults, 10, 'the replay\'s results');
    await page.locator('#ended').waitFor({ state: 'visible', timeout: 15000 });
    for (const name of ['title', 'play', 'banner', 'results']) {
      const expected = readPpm(join(looks, `${name}.ppm`));
      const png = shots[name];
      assert.deepEqual([png.width, png.height], [expected.width, expected.height], `${name}: its size`);
      const { pixels, largest } = differences(expected, png);
      if (pixels > 0) writeFileSync(join(looks, `browser-${name}.png`), PNG.sync.write(png));
      assert.equal(pixels, 0, `${name}: ${pixels} pixels differ from the Linux build's, by up to ${largest} levels`);
    }
  } finally {
    await context.close();
  }
});
