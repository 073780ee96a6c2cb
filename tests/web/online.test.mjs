// The browser build served by the ranking server itself (one address for the
// game, the interface and the rankings page), in Debian's Chromium: a name
// entered in the panel beside the field, a game played by clicking as a
// person reacts, its rank shown in the panel; then ?watch= of that game
// plays it on the canvas to the same results screen, and the player's own
// tables stay as they were.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { isTitle, isCountdown, isResults, buttons } from './screens.mjs';
import { chromiumOptions, sleep, shoot, waitFor, clickField, glideAndClickField, playUntilTheBanner, startRankingServer } from './site.mjs';

const server = process.env.MIRUTAFU_SERVER;
const site = process.env.MIRUTAFU_SITE;
const player = 'ブラウザの人';

const readTable = (page, name) => page.evaluate(n => Array.from(Module.FS.readFile('/game/' + n)), name);

// A person's hand: it sees a tile, then clicks it once it has found and
// reached it.
const humanClick = async (page, at) => { await sleep(200); await glideAndClickField(page, at); };

// Field pixels that differ between two screenshots.
function differences(a, b) {
  let count = 0;
  for (let i = 0; i < a.data.length; i += 4)
    if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) count += 1;
  return count;
}

test('a name entered beside the field, a ranked game, its rank in the panel and the game watched again',
     { timeout: 240000 }, async () => {
  assert.ok(server && site, 'MIRUTAFU_SERVER and MIRUTAFU_SITE name the server and the site');
  const directory = mkdtempSync(join(tmpdir(), 'mirutafu-online-'));
  const { child, base } = await startRankingServer(directory, ['--site', site]);
  const profile = join(directory, 'profile');
  // Wide enough for the panel's tab in the margin beside the field.
  const context = await chromium.launchPersistentContext(profile,
    { ...chromiumOptions, viewport: { width: 1000, height: 600 } });
  try {
    const page = await context.newPage();
    const elsewhere = [];
    page.on('request', request => { if (!request.url().startsWith(base)) elsewhere.push(request.url()); });
    await page.goto(`${base}/`);
    await waitFor(page, isTitle, 30, 'the title');
    await page.click('#progress-tab');
    assert.match(await page.locator('#world-status').textContent(), /名前を入れて参加/);
    await page.fill('#player-name', player);
    await Promise.all([page.waitForEvent('load'), page.click('#join button')]);
    await waitFor(page, isTitle, 30, 'the title, online');

    await clickField(page, buttons.normal);
    await waitFor(page, isCountdown, 5, 'the countdown');
    assert.ok(await playUntilTheBanner(page, humanClick) > 10);
    await page.mouse.move(2, 2);
    const results = await waitFor(page, isResults, 10, 'the results');
    const table = await readTable(page, 'n.dat');
    const score = new DataView(Uint8Array.from(table).buffer).getInt32(0, true);
    assert.ok(score > 5, `the game's score (${score})`);

    // Sent in the background, played again and ranked by the server.
    let ranking;
    for (let i = 0; i < 100; ++i) {
      ranking = await (await fetch(`${base}/api/v1/rankings/normal`)).json();
      if (ranking.entries.length) break;
      await sleep(200);
    }
    assert.deepEqual(ranking.entries.map(entry => [entry.name, entry.score]), [[player, score]]);
    const run = ranking.entries[0].run;

    // The panel shows the top 10 and the player's own rank.
    if (await page.locator('#progress').isHidden()) await page.click('#progress-tab');
    const own = page.locator('#world section[data-mode="normal"] .own');
    await own.filter({ hasText: '世界 1 位' }).waitFor({ timeout: 15000 });
    assert.equal(await own.textContent(), `あなた: 最高 ${score} 点 (世界 1 位)、前回 ${score} 点 (世界 1 位)`);
    const entry = page.locator('#world section[data-mode="normal"] li');
    await entry.filter({ hasText: player }).waitFor({ timeout: 15000 });
    assert.equal(await entry.count(), 1);
    assert.match(await entry.textContent(), new RegExp(`^${player} ${score} 点 見る$`));
    assert.equal(await entry.locator('a').getAttribute('href'), `/?watch=${run}`);
    assert.deepEqual(elsewhere, [], 'nothing fetched from another address');

    // Reloaded: the sent game's removal from the outbox reached the page's
    // storage, so nothing is sent again and nothing is shown as refused.
    const outbox = () => page.evaluate(() => {
      try { return Module.FS.readdir('/game/outbox').filter(name => name.endsWith('.replay')); }
      catch (e) { return []; }
    });
    assert.deepEqual(await outbox(), [], 'the outbox is empty before the reload');
    // What IndexedDB holds, read back over the page's files: a removal that
    // never reached it would bring the sent game back here.
    await page.evaluate(() => new Promise((resolve, reject) =>
      Module.FS.syncfs(true, error => error ? reject(error) : resolve())));
    assert.deepEqual(await outbox(), [], 'the outbox is empty in the page\'s storage');
    await page.reload();
    await waitFor(page, isTitle, 30, 'the title after a reload');
    assert.deepEqual(await outbox(), [], 'the outbox is empty after the reload');
    if (await page.locator('#progress').isHidden()) await page.click('#progress-tab');
    await own.filter({ hasText: '世界 1 位' }).waitFor({ timeout: 15000 });
    assert.doesNotMatch(await page.locator('#progress').textContent(), /受け付けませんでした/);
    assert.equal((await (await fetch(`${base}/api/v1/rankings/normal`)).json()).entries.length, 1);
    await page.close();

    // Watched from the server: the same results screen, the tables untouched.
    const watcher = await context.newPage();
    await watcher.goto(`${base}/?watch=${run}`);
    await waitFor(watcher, isCountdown, 30, 'the watched countdown');
    await watcher.mouse.move(2, 2);
    const watched = await waitFor(watcher, isResults, 60, 'the watched results');
    await sleep(300);
    assert.equal(differences(await shoot(watcher), results), 0, 'the same results screen, the same score');
    assert.deepEqual(await readTable(watcher, 'n.dat'), table, 'the player\'s table untouched');
    assert.ok(watched);
    await watcher.close();
  } finally {
    await context.close();
    child.kill('SIGTERM');
    rmSync(directory, { recursive: true, force: true });
  }
});
