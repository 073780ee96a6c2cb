// The browser build on a phone, by Chromium's device emulation: touch only,
// three device pixels to a CSS pixel, held upright and on its side. The
// field fills the page's width or height at the screen's own pixels, and a
// whole game is played by tapping the tiles.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { isTitle, isCountdown, isResults, isRanking, buttons } from './screens.mjs';
import { chromiumOptions, serveSite, waitFor, tapField, playUntilTheBanner } from './site.mjs';

let site, browser;

before(async () => {
  site = await serveSite(8500 + (process.pid % 200));
  browser = await chromium.launch(chromiumOptions);
});

after(async () => {
  await browser?.close();
  site?.stop();
});

const upright = { width: 390, height: 844 };
const onItsSide = { width: 844, height: 390 };

async function phone() {
  const context = await browser.newContext({
    viewport: upright, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  return { context, page: await context.newPage() };
}

// The canvas on the page (CSS pixels) and its own pixels.
const fieldOnScreen = page => page.evaluate(() => {
  const canvas = document.querySelector('canvas');
  const box = canvas.getBoundingClientRect();
  return { x: box.x, y: box.y, width: box.width, height: box.height,
           pixelsWide: canvas.width, pixelsHigh: canvas.height,
           pageWidth: innerWidth, pageHeight: innerHeight,
           scrolls: document.scrollingElement.scrollHeight > innerHeight,
           touchAction: getComputedStyle(canvas).touchAction,
           userSelect: getComputedStyle(canvas).userSelect || getComputedStyle(canvas).webkitUserSelect };
});

// The field as large as the page allows: the full width upright, the full
// height on its side, 4:3, with three device pixels to each CSS pixel.
function assertFills(field, { width, height }, what) {
  assert.ok(field.width >= width - 4 || field.height >= height - 3,
            `${what}: as large as the page allows (${field.width} x ${field.height} of ${width} x ${height})`);
  assert.ok(field.width <= width && field.height <= height, `${what}: inside the page`);
  assert.equal(field.width * 3, field.height * 4, `${what}: 4:3`);
  assert.deepEqual([field.pixelsWide, field.pixelsHigh], [field.width * 3, field.height * 3],
                   `${what}: drawn at the device's own pixels`);
  assert.equal(field.scrolls, false, `${what}: the page does not scroll`);
}

test('upright, a whole game is played by tapping the tiles', async () => {
  const { context, page } = await phone();
  try {
    await page.goto(site.url);
    await waitFor(page, isTitle, 30, 'the title');
    const field = await fieldOnScreen(page);
    assertFills(field, upright, 'upright');
    assert.deepEqual([field.width, field.height], [388, 291]);
    assert.equal(field.touchAction, 'none', 'no zoom or scroll by touch on the field');
    assert.equal(field.userSelect, 'none', 'no text selection on the field');
    await tapField(page, buttons.normal);
    await waitFor(page, isCountdown, 5, 'the countdown');
    const taps = await playUntilTheBanner(page, tapField);
    assert.ok(taps > 10, `tiles found and tapped (${taps})`);
    // The pointer was left where the last tile was, maybe over a button of
    // the results: a tap in the corner during the banner (which takes no
    // clicks) moves it off them.
    await tapField(page, [2, 470]);
    await waitFor(page, isResults, 10, 'the results');
    const score = await page.evaluate(() =>
      new DataView(Module.FS.readFile('/game/n.dat').buffer).getInt32(0, true));
    assert.ok(score > 10, `the taps counted: ${score} at the top of the table`);
    // The kept replay says a finger made the presses (the ranking server
    // holds a finger to its own floors, with no path to travel).
    const presses = await page.evaluate(() => {
      const folder = '/game/replays';
      const name = Module.FS.readdir(folder).find(file => file.endsWith('.replay'));
      const bytes = Module.FS.readFile(`${folder}/${name}`);
      const view = new DataView(bytes.buffer, bytes.byteOffset);
      let at = 24 + 4 + 24 + 8;  // magic, version, length; seed, date; mode, score
      for (let i = 0; i < 3; ++i) at += 5 + view.getUint32(at + 1, true);
      const runs = view.getUint32(at, true);
      at += 4;
      const counted = { version: view.getUint32(16, true), byFinger: 0, byMouse: 0 };
      for (let r = 0; r < runs; ++r, at += 13) {
        const buttons = bytes[at + 4];
        if (buttons & 7) counted[buttons & 8 ? 'byFinger' : 'byMouse'] += 1;
      }
      return counted;
    });
    assert.equal(presses.version, 2);
    assert.ok(presses.byFinger > 10, `presses by a finger: ${JSON.stringify(presses)}`);
    assert.equal(presses.byMouse, 0, `no press said to be a mouse's: ${JSON.stringify(presses)}`);
  } finally {
    await context.close();
  }
});

test('turned on its side, the field fills the height and taps land where they are meant', async () => {
  const { context, page } = await phone();
  try {
    await page.goto(site.url);
    await waitFor(page, isTitle, 30, 'the title');
    await page.setViewportSize(onItsSide);
    await page.waitForFunction(() => document.querySelector('canvas').height === 390 * 3);
    const field = await fieldOnScreen(page);
    assertFills(field, onItsSide, 'on its side');
    assert.deepEqual([field.width, field.height], [520, 390]);
    assert.ok(field.x > 100, 'centred, the page around it shows the field\'s edge');
    await tapField(page, buttons.ranking);
    await waitFor(page, isRanking, 5, 'the ranking, tapped on its side');
    await page.setViewportSize(upright);
    await page.waitForFunction(() => document.querySelector('canvas').width === 388 * 3);
    await tapField(page, buttons.rankingToTitle);
    await waitFor(page, isTitle, 5, 'the title, tapped upright again');
  } finally {
    await context.close();
  }
});
