// The moderation page in Debian's Chromium against the real ranking server,
// its tops kept: a program's game (pressing at 1.1 times the published
// floors, with a person's spread) waits at rank 1; a moderator (token from
// the command line, typed in) sees the rank it would take and the hand's
// figures, watches it in the browser build from the row's link, and refuses
// it with a typed reason; the same key's next game waits too, however low,
// and its owner is told why. A person's game is approved and then ranked.
// Names stay text.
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

test('a program\'s game waits at the top, is watched and refused, and its key\'s next game waits', { timeout: 300000 }, async () => {
  assert.ok(server && site, 'MIRUTAFU_SERVER and MIRUTAFU_SITE name the server and the site');
  const directory = mkdtempSync(join(tmpdir(), 'mirutafu-moderation-'));
  const database = `sqlite:${join(directory, 'rankings.db')}`;
  const token = execFileSync(server, ['--database', database, '--add-moderator', 'ミルタフ係'],
                             { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  assert.match(token, /^[0-9a-f]{64}$/);
  const { child, base } = await startRankingServer(directory, ['--site', site, '--held-top', '10,10,3']);
  const browser = await chromium.launch(chromiumOptions);
  try {
    const name = '<i>はなこ</i>';
    const key = 'h'.repeat(40);
    const { run } = await playRankedGame(base, directory, { name, key, hand: 'spread-bot' });
    const held = await verdictOf(base, run, key);
    assert.equal(held.status, 'held', JSON.stringify(held));
    assert.equal(held.games[0].would_rank, 1, JSON.stringify(held));
    const anonymous = await fetch(`${base}/api/v1/replays/${run}`);
    assert.equal(anonymous.status, 404, 'a held game\'s replay is no one else\'s');

    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', error => problems.push(String(error)));
    await page.goto(`${base}/moderation`);
    await page.locator('#token').pressSequentially(token);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');  // on 開く
    const row = page.locator(`#held tr[data-run="${run}"]`);
    await row.waitFor({ timeout: 10000 });
    assert.equal(await page.locator('#who').textContent(), 'ミルタフ係 として');
    assert.equal(await row.locator('td').nth(1).textContent(), name, 'the name as text');
    assert.equal(await page.locator('#held i').count(), 0, 'no element made of the name');
    assert.equal(await row.locator('td.rank').textContent(), '全期間 1 位');
    assert.match(await row.locator('td.hand').textContent(), /^mouse ペース [0-9.]+ 最短/);
    assert.equal(await row.locator('td.approved').textContent(), 'なし');

    // Watched in the browser build from the row's link, in this tab (whose
    // token goes with the replay's request), and back.
    const watch = row.locator('a');
    assert.equal(await watch.getAttribute('href'), `/?watch=${run}`);
    const beforeWatching = problems.length;
    await watch.click();
    await waitFor(page, isCountdown, 30, 'the held game\'s countdown');
    await page.goBack();
    problems.splice(beforeWatching);  // the watching page's own are the browser tests' (web.test.mjs)
    await row.waitFor({ timeout: 10000 });

    await row.locator('input.reason').pressSequentially('床の速さで正確すぎる');
    await row.locator('button.refuse').click();
    await page.locator('#said').filter({ hasText: `ラン ${run}: refuse` }).waitFor({ timeout: 10000 });
    const refused = await verdictOf(base, run, key);
    assert.equal(refused.status, 'refused');
    assert.equal(refused.reason, 'refused by a moderator: 床の速さで正確すぎる');

    // The key's next game, a person's pace or not, waits for a moderator.
    const next = await playRankedGame(base, directory, { name, key, hand: 'human' });
    const watched = await verdictOf(base, next.run, key);
    assert.equal(watched.status, 'held', JSON.stringify(watched));
    assert.equal(watched.reason, 'a moderator looks at every game of a key whose game a moderator refused or removed');
    await page.click('#enter');
    await page.locator(`#held tr[data-run="${next.run}"]`).waitFor({ timeout: 10000 });

    // A person's game at the top, approved: then ranked and in the rankings.
    const person = await playRankedGame(base, directory, { name: 'たろう', key: 't'.repeat(40) });
    assert.equal((await verdictOf(base, person.run, 't'.repeat(40))).status, 'held');
    await page.click('#enter');
    const personRow = page.locator(`#held tr[data-run="${person.run}"]`);
    await personRow.waitFor({ timeout: 10000 });
    await personRow.locator('button.approve').click();
    await page.locator('#said').filter({ hasText: `ラン ${person.run}: approve` }).waitFor({ timeout: 10000 });
    assert.equal((await verdictOf(base, person.run, 't'.repeat(40))).status, 'ranked');
    const rankings = await browser.newPage();
    await rankings.goto(`${base}/rankings`);
    const cells = await rankings.locator('td').allTextContents();
    assert.ok(cells.includes('たろう'), 'in the rankings');
    assert.ok(!cells.includes(name), 'the program\'s never');

    // A wrong token opens nothing.
    await page.locator('#token').fill('');
    await page.locator('#token').pressSequentially('0'.repeat(64));
    await page.click('#enter');
    await page.locator('#said').filter({ hasText: 'no moderator holds this token' }).waitFor({ timeout: 10000 });
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    child.kill('SIGTERM');
    rmSync(directory, { recursive: true, force: true });
  }
});
