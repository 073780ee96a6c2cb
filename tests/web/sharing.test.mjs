// A player's own game, from the name typed to the game shared and watched,
// in Debian's Chromium against the real ranking server, on a desktop and on
// a phone held upright: the name typed with real keys into the field while
// the game runs (a typo taken back with Backspace, Enter joins); sound
// turned off stays off through a reload; a game played and ranked; シェア
// gives its line and the link of its watch (the system's share on the
// phone, the clipboard on the desktop); the link opens the watch, where the
// page draws the watched pointer over the field, pauses (the field and its
// frames stand still), seeks by the second, and ends without an error.
// Offline, the rankings kept are shown with their time, never as live (the
// server gone, for the page and its service worker). The screenshots of
// each step are kept in MIRUTAFU_SCREENSHOTS.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { isCountdown, isResults, isTitle, buttons } from './screens.mjs';
import { chromiumOptions, clickField, glideAndClickField, playUntilTheBanner, shoot, sleep,
         screenKeeper, startRankingServer, tapField, waitFor } from './site.mjs';

const site = process.env.MIRUTAFU_SITE;

const profiles = [
  { name: 'desktop', mode: 'normal', title: 'ノーマル', player: 'kenji',
    options: { viewport: { width: 1280, height: 720 }, permissions: ['clipboard-read', 'clipboard-write'] },
    press: clickField, hit: async (page, at) => { await sleep(200); await glideAndClickField(page, at); } },
  { name: 'phone-upright', mode: 'hard', title: 'ハード', player: 'hanako',
    options: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    press: tapField, hit: async (page, at) => { await sleep(250); await tapField(page, at); } },
];

// Pixels the page has drawn on its layer over the field.
const layerPixels = page => page.evaluate(() => {
  const layer = document.getElementById('hand-layer');
  const data = layer.getContext('2d').getImageData(0, 0, layer.width, layer.height).data;
  let drawn = 0;
  for (let i = 3; i < data.length; i += 4) if (data[i] > 0) drawn += 1;
  return drawn;
});
const watchedFrame = page => page.evaluate(() => Module.mirutafuWatched && Module.mirutafuWatched.frame);

for (const profile of profiles) {
  test(`${profile.name}: a name typed, a ranked game shared, its link watched, paused and sought`,
       { timeout: 300000 }, async () => {
    assert.ok(process.env.MIRUTAFU_SERVER && site, 'MIRUTAFU_SERVER and MIRUTAFU_SITE name the server and the site');
    const directory = mkdtempSync(join(tmpdir(), 'mirutafu-sharing-'));
    const { child, base } = await startRankingServer(directory, ['--site', site]);
    const context = await chromium.launchPersistentContext(join(directory, 'profile'),
      { ...chromiumOptions, ...profile.options });
    const keep = screenKeeper(profile.name);
    // The system's share sheet, where Chromium on Linux has none: what the
    // page hands it is what a phone would share.
    if (profile.name !== 'desktop') {
      await context.addInitScript(() => {
        navigator.share = data => { window.sharedWith = data; return Promise.resolve(); };
      });
    }
    try {
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', error => problems.push(String(error)));
      page.on('console', line => { if (line.type() === 'error') problems.push(line.text()); });
      await page.goto(`${base}/`);
      await waitFor(page, isTitle, 30, 'the title');
      if (profile.name === 'desktop') await page.click('#progress-tab');
      await keep(page, '1-title');
      // Sound off, kept through the reload below.
      if (profile.name === 'desktop') await page.click('#sound');

      // Typed as a person types, while the game runs beside the field.
      await profile.press(page, [320, 240]);  // the field first: it had the keys
      await page.click('#player-name');
      await page.keyboard.type(`${profile.player.slice(0, -1)}x`, { delay: 40 });
      await page.keyboard.press('Backspace');
      await page.keyboard.type(profile.player.slice(-1));
      assert.equal(await page.inputValue('#player-name'), profile.player);
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('Shift+ArrowRight');
      assert.deepEqual(await page.evaluate(() => [document.activeElement.selectionStart, document.activeElement.selectionEnd]),
                       [profile.player.length - 1, profile.player.length], 'the arrows move in the field');
      await Promise.all([page.waitForEvent('load'), page.keyboard.press('Enter')]);
      assert.equal(await page.evaluate(() => localStorage.getItem('mirutafu-name')), profile.player);
      await waitFor(page, isTitle, 30, 'the title, online');

      const audioState = () => page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext
        ? Module.SDL2.audioContext.state : 'none');
      await profile.press(page, buttons[profile.mode]);
      await waitFor(page, isCountdown, 5, 'the countdown');
      if (profile.name === 'desktop') {
        if (await page.locator('#progress').isHidden()) await page.click('#progress-tab');
        assert.equal(await page.locator('#sound').textContent(), '音: オフ', 'the player\'s choice kept');
        assert.notEqual(await audioState(), 'running', 'no sound while it is off');
        await page.click('#sound');
        await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', null, { timeout: 5000 });
        assert.equal(await page.locator('#sound').getAttribute('aria-pressed'), 'true');
      }
      if (profile.name !== 'desktop') {
        await sleep(3500);
        await keep(page, `2-play-${profile.mode}`);
      }
      assert.ok(await playUntilTheBanner(page, profile.hit) > 5);
      await profile.press(page, [2, 470]);
      await waitFor(page, isResults, 10, 'the results');
      const share = page.locator('#share');
      await share.waitFor({ state: 'visible', timeout: 20000 });
      const latest = await page.locator('#latest').textContent();
      const [, score] = latest.match(/: (\d+) 点 \(世界 1 位\)/) || [];
      assert.ok(score, latest);
      const ranking = await (await fetch(`${base}/api/v1/rankings/${profile.mode}`)).json();
      const run = ranking.entries[0].run;
      const line = `ミルタフ ${profile.title} ${score}点 世界1位 (上位 100%)`;
      const link = `${base}/?watch=${run}`;
      await share.scrollIntoViewIfNeeded();
      await share.click();
      if (profile.name === 'desktop') {
        await page.locator('#share-said').filter({ hasText: 'コピーしました' }).waitFor({ timeout: 5000 });
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${line} ${link}`);
      } else {
        await page.waitForFunction(() => window.sharedWith, null, { timeout: 5000 });
        assert.deepEqual(await page.evaluate(() => window.sharedWith), { title: 'ミルタフ', text: line, url: link });
      }
      await keep(page, '3-results-shared');
      // The player's own game, linked from the panel too.
      assert.equal(await page.locator('#latest a').getAttribute('href'), `/?watch=${run}`);

      // The shared link: the watch of that run, its pointer drawn over the field.
      await page.goto(link);
      await page.locator('#watching').filter({ hasText: profile.player }).waitFor({ timeout: 30000 });
      await waitFor(page, isCountdown, 30, 'the watched countdown');
      await page.waitForFunction(() => Module.mirutafuWatched, null, { timeout: 10000 });
      await sleep(300);
      assert.ok(await layerPixels(page) > 50, 'the watched pointer drawn on the page\'s layer');
      await keep(page, '4-watching-pointer');

      // Paused: nothing moves, no frame passes; then on again.
      await page.click('#watch-pause');
      await sleep(300);
      const heldAt = await watchedFrame(page);
      const still = await shoot(page);
      await sleep(1000);
      assert.equal(await watchedFrame(page), heldAt, 'no frame passes while paused');
      assert.deepEqual(Buffer.from((await shoot(page)).data), Buffer.from(still.data), 'the field stands still');
      assert.equal(await page.locator('#watch-pause').getAttribute('aria-pressed'), 'true');
      await page.click('#watch-pause');
      await sleep(500);
      assert.ok(await watchedFrame(page) > heldAt, 'frames pass again');

      // Sought to ten seconds in with the keyboard, a second a step.
      await page.focus('#watch-seek');
      await page.keyboard.press('Home');
      for (let i = 0; i < 10; ++i) await page.keyboard.press('ArrowRight');
      await page.waitForURL(/[?&]t=10(&|$)/, { timeout: 10000 });
      await page.waitForFunction(() => Module.mirutafuWatched, null, { timeout: 30000 });
      const sought = await page.evaluate(() => Module.mirutafuWatched.frame - Module.mirutafuWatched.first);
      assert.ok(sought >= 600 && sought < 600 + 5 * 60, `watching begins ten seconds in (frame ${sought} of the watch)`);
      // The time beside it follows at the page's next frame.
      await page.waitForFunction(() => /^0:1\d \/ 0:\d\d$/.test(document.getElementById('watch-time').textContent),
                                 null, { timeout: 2000 });

      // Its end: the page of the end, no error thrown on the way.
      await page.locator('#ended').waitFor({ state: 'visible', timeout: 60000 });
      await page.click('#watch-again');
      await waitFor(page, isCountdown, 30, 'watched again from its start');
      await page.keyboard.press('Escape');
      await page.locator('#canvas').focus();
      await page.keyboard.press('Escape');  // the field's key: the watch ends
      await page.locator('#ended').waitFor({ state: 'visible', timeout: 10000 });
      await sleep(500);
      assert.deepEqual(problems, [], 'no uncaught error, nothing logged as one');
      await page.close();
    } finally {
      await context.close();
      child.kill('SIGTERM');
      rmSync(directory, { recursive: true, force: true });
    }
  });
}

test('offline, the rankings kept are shown with their time, never as live', { timeout: 120000 }, async () => {
  const directory = mkdtempSync(join(tmpdir(), 'mirutafu-offline-'));
  const { child, base } = await startRankingServer(directory, ['--site', site]);
  const context = await chromium.launchPersistentContext(join(directory, 'profile'),
    { ...chromiumOptions, viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  try {
    const page = await context.newPage();
    await page.goto(`${base}/`);
    await waitFor(page, isTitle, 30, 'the title');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();  // now through the service worker, which keeps the rankings' answers
    await waitFor(page, isTitle, 30, 'the title again');
    await page.locator('#world section[data-mode="normal"] li').first().waitFor({ timeout: 10000 });
    assert.doesNotMatch(await page.locator('#world-status').textContent(), /時点/);
    // The server gone (for the page and its service worker alike): the
    // site and the rankings from what was kept.
    child.kill('SIGTERM');
    await new Promise(resolve => child.once('exit', resolve));
    await page.reload();
    await waitFor(page, isTitle, 30, 'the title, the server gone');
    const status = page.locator('#world-status');
    await status.filter({ hasText: '時点のランキング' }).waitFor({ timeout: 10000 });
    assert.match(await status.textContent(),
                 /^ランキングサーバーにつながらないため、\d{1,2}\/\d{1,2} \d\d:\d\d 時点のランキングを表示しています \(最新ではありません\)。$/);
    assert.equal(await page.locator('#world section[data-mode="normal"] li').first().textContent(), 'まだだれもいません');
    await screenKeeper('phone-upright')(page, '5-rankings-kept');
  } finally {
    await context.close();
    child.kill('SIGTERM');
    rmSync(directory, { recursive: true, force: true });
  }
});
