// The browser build (build-web/site) in Debian's Chromium, headless, through
// playwright-core: the game is played by clicking the tiles found on the
// canvas, as the native window tests do.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { isTitle, isCountdown, isPlay, isResults, isRanking, isDark, buttons } from './screens.mjs';
import { chromiumOptions, serveSite, shoot, waitFor, clickField, playUntilTheBanner } from './site.mjs';

let site, url, context, profile;

before(async () => {
  site = await serveSite(8700 + (process.pid % 200));
  url = site.url;
  profile = mkdtempSync(join(tmpdir(), 'mirutafu-chromium-'));
  // A profile of its own that lives through reloads.
  context = await chromium.launchPersistentContext(profile,
    { ...chromiumOptions, viewport: { width: 640, height: 480 } });
});

after(async () => {
  await context?.close();
  site?.stop();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function openGame(page) {
  await page.goto(url);
  await waitFor(page, isTitle, 30, 'the title');
}

const readScore = (page, name) => page.evaluate(n => {
  const bytes = Module.FS.readFile('/game/' + n);
  return { length: bytes.length, score: new DataView(bytes.buffer).getInt32(0, true) };
}, name);

for (const [mode, file] of [['normal', 'n.dat'], ['hard', 'h.dat'], ['kusomuzu', 'k.dat']]) {
  test(`a whole ${mode} game played by clicking the tiles on the canvas`, async () => {
    const page = await context.newPage();
    await openGame(page);
    await clickField(page, buttons[mode]);
    await waitFor(page, isCountdown, 5, 'the countdown');
    const clicks = await playUntilTheBanner(page);
    assert.ok(clicks > 10, `tiles found and clicked (${clicks})`);
    await page.mouse.move(2, 470);
    await waitFor(page, isResults, 10, 'the results');
    const saved = await readScore(page, file);
    assert.equal(saved.length, 48);
    assert.ok(saved.score > 0, `the game's score (${saved.score}) at the top of the table`);
    await page.close();
  });
}

test('the scores survive a reload: the ranking screen shows them', async () => {
  const page = await context.newPage();
  await openGame(page);
  const before = await readScore(page, 'n.dat');
  assert.ok(before.score > 0, 'a score from the games before');
  await page.reload();
  await waitFor(page, isTitle, 30, 'the title after the reload');
  assert.deepEqual(await readScore(page, 'n.dat'), before);
  await clickField(page, buttons.ranking);
  const ranking = await waitFor(page, isRanking, 5, 'the ranking');
  assert.ok(ranking.count(60, 170, 200, 186, isDark) > 20, "the normal column's first entry");
  await page.close();
});

test('a page in the background holds the game, which goes on when the page is back', async () => {
  const page = await context.newPage();
  await openGame(page);
  await clickField(page, buttons.normal);
  await waitFor(page, isCountdown, 5, 'the countdown');
  // The window losing the focus, as when the player turns to another one.
  await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
  await new Promise(resolve => setTimeout(resolve, 3000));
  assert.ok(isCountdown(await shoot(page)), 'the countdown (1.5 s) still shown after 3 s away');
  await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
  await waitFor(page, isPlay, 5, 'the play after the countdown');
  await page.close();
});

test('a right click is a game click and opens no menu', async () => {
  const page = await context.newPage();
  await openGame(page);
  const prevented = page.evaluate(() => new Promise(resolve =>
    document.querySelector('canvas').addEventListener('contextmenu', e => setTimeout(() => resolve(e.defaultPrevented)), { once: true })));
  await clickField(page, buttons.ranking, 'right');
  assert.equal(await prevented, true, 'the browser menu is held back');
  await waitFor(page, isRanking, 5, 'the ranking, chosen by the right button');
  await page.close();
});

test('as large as the page allows, at the screen\'s own pixels, the canvas takes clicks where they land', async () => {
  const page = await context.newPage();
  await openGame(page);
  await page.setViewportSize({ width: 1400, height: 1000 });
  await page.waitForFunction(() => document.querySelector('canvas').width === 1332);
  const box = await page.locator('#canvas').boundingBox();
  assert.deepEqual([box.width, box.height], [1332, 999], 'the height fills the page, 4:3');
  assert.ok(isTitle(await shoot(page)), 'the title, read at any size');
  await clickField(page, buttons.ranking);
  await page.setViewportSize({ width: 640, height: 480 });
  await waitFor(page, isRanking, 5, 'the ranking, clicked at 2.08x');
  await clickField(page, buttons.rankingToTitle);
  await waitFor(page, isTitle, 5, 'the title again');
  await page.close();
});

test('終了 ends the game with a page that says so, and starts it again', async () => {
  const page = await context.newPage();
  await openGame(page);
  await clickField(page, buttons.quit);
  await page.locator('#ended').waitFor({ state: 'visible', timeout: 10000 });
  assert.match(await page.locator('#ended').textContent(), /ミルタフを終了しました/);
  assert.equal(await page.locator('#canvas').isVisible(), false, 'no dead canvas left');
  await page.locator('#restart').click();
  await waitFor(page, isTitle, 30, 'the title, started again');
  await clickField(page, buttons.ranking);
  await waitFor(page, isRanking, 5, 'the ranking: the new start takes clicks');
  await page.close();
});

test('with room beside the field, a tab opens the charts of the games played', async () => {
  const page = await context.newPage();
  try {
    await openGame(page);
    assert.equal(await page.locator('#progress-tab').isVisible(), false,
                 'no room at 640 x 480: the field stays free');
    // 1600 x 900: a 1200 x 900 field, 200 pixels beside it on each side.
    await page.setViewportSize({ width: 1600, height: 900 });
    await page.locator('#progress-tab').waitFor({ state: 'visible', timeout: 5000 });
    const tab = await page.locator('#progress-tab').boundingBox();
    const field = await page.locator('#canvas').boundingBox();
    assert.ok(tab.x >= field.x + field.width, 'the tab in the margin, not over the field');
    await page.locator('#progress-tab').click();
    const charts = page.frameLocator('#progress-page');
    // The three games of the tests above: a score chart for each mode.
    await charts.locator('#kusomuzu svg').first().waitFor({ timeout: 5000 });
    for (const mode of ['normal', 'hard', 'kusomuzu'])
      assert.ok(await charts.locator(`#${mode} circle`).count() >= 1, `${mode}: its game charted`);
    await page.locator('#progress-tab').click();
    assert.equal(await page.locator('#progress').isVisible(), false, 'the tab closes it again');
  } finally {
    await page.setViewportSize({ width: 640, height: 480 });
    await page.close();
  }
});

test('offline: the site kept by its service worker starts and plays a game, and keeps it', async () => {
  const page = await context.newPage();
  await openGame(page);
  const manifest = await page.evaluate(() => fetch('manifest.webmanifest').then(r => r.json()));
  assert.equal(manifest.name, 'ミルタフ', 'installable: a manifest with the game\'s name');
  assert.ok(manifest.icons.some(icon => icon.sizes === '512x512'), 'and a large icon');
  await page.evaluate(() => navigator.serviceWorker.ready);
  const readTable = () => page.evaluate(() => Array.from(Module.FS.readFile('/game/h.dat')));
  const before = await readTable();
  await context.setOffline(true);
  try {
    await page.reload();
    await waitFor(page, isTitle, 30, 'the title, offline');
    await clickField(page, buttons.hard);
    await waitFor(page, isCountdown, 5, 'the countdown, offline');
    await playUntilTheBanner(page);
    await page.mouse.move(2, 470);
    await waitFor(page, isResults, 10, 'the results, offline');
    await page.reload();
    await waitFor(page, isTitle, 30, 'the title, offline again');
    assert.notDeepEqual(await readTable(), before, 'the offline game entered the table and was kept');
  } finally {
    await context.setOffline(false);
    await page.close();
  }
});
