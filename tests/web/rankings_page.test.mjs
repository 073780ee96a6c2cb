// The ranking server's page in Debian's Chromium: a real game, played by the
// game's own code with a ticket's seed, sent under a name that is markup and
// a script, ranked by the server, and shown on the page as text: no element
// made of it, no script run, nothing fetched from elsewhere.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { playRankedGame, startRankingServer, verdictOf } from './site.mjs';

const server = process.env.MIRUTAFU_SERVER;
const scriptedGame = process.env.MIRUTAFU_SCRIPTED_GAME;

test('a name of markup and script is shown on the rankings page as text', { timeout: 120000 }, async () => {
  assert.ok(server && scriptedGame, 'MIRUTAFU_SERVER and MIRUTAFU_SCRIPTED_GAME name the programs');
  const directory = mkdtempSync(join(tmpdir(), 'mirutafu-rankings-'));
  const { child, base } = await startRankingServer(directory);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  try {
    const name = '<svg onload=f()>';
    const { run, replay } = await playRankedGame(base, directory, { name, key: 'k'.repeat(40) });
    const state = await verdictOf(base, run, 'k'.repeat(40));
    assert.equal(state.status, 'ranked', JSON.stringify(state));

    const page = await browser.newPage();
    await page.addInitScript(() => { window.f = () => { window.scriptRan = true; }; });
    const problems = [];
    page.on('pageerror', error => problems.push(String(error)));
    page.on('request', request => {
      if (!request.url().startsWith(base)) problems.push(`fetched ${request.url()}`);
    });
    const response = await page.goto(`${base}/rankings`);
    assert.equal(response.status(), 200);
    const cells = await page.locator('td').allTextContents();
    assert.ok(cells.includes(name), `the name as text among ${JSON.stringify(cells)}`);
    assert.equal(await page.locator('svg').count(), 0, 'no element made of the name');
    assert.equal(await page.evaluate(() => window.scriptRan === true), false, 'no script ran');
    assert.deepEqual(problems, []);
    // Its replay downloads from the page's link.
    const link = page.locator(`a[href="/api/v1/replays/${run}"]`);
    assert.equal(await link.count(), 1);
    const download = await fetch(`${base}/api/v1/replays/${run}`);
    assert.deepEqual(Buffer.from(await download.arrayBuffer()), replay);
    // And is watched in the browser build from the page's other link.
    assert.equal(await page.locator(`a[href="/?watch=${run}"]`).count(), 1);
  } finally {
    await browser.close();
    child.kill('SIGTERM');
    rmSync(directory, { recursive: true, force: true });
  }
});
