// The moderation page in Debian's Chromium against the real ranking server:
// a game above its mode's ceiling waits; a moderator (token from the
// command line) opens the page, watches the game in the browser build, and
// approves it; it then stands in the rankings. Names stay text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { isCountdown } from './screens.mjs';
import { chromiumOptions, playRankedGame, startRankingServer, verdictOf, waitFor } from './site.mjs';

const server = process.env.MIRUTAFU_SERVER;
const site = process.env.MIRUTAFU_SITE;

test('a held game is watched, approved on the moderation page and then ranked', { timeout: 180000 }, async () => {
  assert.ok(server && site, 'MIRUTAFU_SERVER and MIRUTAFU_SITE name the server and the site');
  const directory = mkdtempSync(join(tmpdir(), 'mirutafu-moderation-'));
  const database = `sqlite:${join(directory, 'rankings.db')}`;
  const token = execFileSync(server, ['--database', database, '--add-moderator', 'ミルタフ係'],
                             { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  assert.match(token, /^[0-9a-f]{64}$/);
  const { child, base } = await startRankingServer(directory, ['--site', site, '--ceiling', 'normal:5']);
  const browser = await chromium.launch(chromiumOptions);
  try {
    const name = '<i>はなこ</i>';
    const key = 'h'.repeat(40);
    const { run } = await playRankedGame(base, directory, { name, key });
    const held = await verdictOf(base, run, key);
    assert.equal(held.status, 'held', JSON.stringify(held));

    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', error => problems.push(String(error)));
    await page.goto(`${base}/moderation`);
    await page.fill('#token', token);
    await page.click('#enter');
    const row = page.locator(`#held tr[data-run="${run}"]`);
    await row.waitFor({ timeout: 10000 });
    assert.equal(await page.locator('#who').textContent(), 'ミルタフ係 として');
    assert.equal(await row.locator('td').nth(1).textContent(), name, 'the name as text');
    assert.equal(await page.locator('#held i').count(), 0, 'no element made of the name');

    // Watched in the browser build from the row's link.
    const watch = row.locator('a');
    assert.equal(await watch.getAttribute('href'), `/?watch=${run}`);
    const watcher = await browser.newPage();
    await watcher.goto(`${base}${await watch.getAttribute('href')}`);
    await waitFor(watcher, isCountdown, 30, 'the held game\'s countdown');
    await watcher.close();

    await row.locator('button.approve').click();
    await page.locator('#said').filter({ hasText: `ラン ${run}: approve` }).waitFor({ timeout: 10000 });
    assert.equal(await page.locator(`#held tr[data-run="${run}"]`).count(), 0, 'no longer waiting');
    assert.equal((await verdictOf(base, run, key)).status, 'ranked');
    const rankings = await browser.newPage();
    await rankings.goto(`${base}/rankings`);
    assert.ok((await rankings.locator('td').allTextContents()).includes(name), 'in the rankings');

    // A wrong token opens nothing.
    await page.fill('#token', '0'.repeat(64));
    await page.click('#enter');
    await page.locator('#said').filter({ hasText: 'no moderator holds this token' }).waitFor({ timeout: 10000 });
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    child.kill('SIGTERM');
    rmSync(directory, { recursive: true, force: true });
  }
});
