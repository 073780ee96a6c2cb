// The ranking server's page in Debian's Chromium: a real game, played by the
// game's own code with a ticket's seed, sent under a name that is markup and
// a script, ranked by the server, and shown on the page as text: no element
// made of it, no script run, nothing fetched from elsewhere.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startRankingServer } from './site.mjs';

const server = process.env.MIRUTAFU_SERVER;
const scriptedGame = process.env.MIRUTAFU_SCRIPTED_GAME;

// A normal game by the scripted game, seeded with `seed`: the replay it kept.
function playGame(directory, seed) {
  const game = join(directory, 'game');
  mkdirSync(game);
  for (const table of ['n.dat', 'h.dat', 'k.dat']) writeFileSync(join(game, table), Buffer.alloc(48));
  execFileSync(scriptedGame, [String(seed), 'human'], { cwd: game });
  const kept = readdirSync(join(game, 'replays')).filter(name => name.endsWith('.replay'));
  assert.equal(kept.length, 1);
  return readFileSync(join(game, 'replays', kept[0]));
}

test('a name of markup and script is shown on the rankings page as text', { timeout: 120000 }, async () => {
  assert.ok(server && scriptedGame, 'MIRUTAFU_SERVER and MIRUTAFU_SCRIPTED_GAME name the programs');
  const directory = mkdtempSync(join(tmpdir(), 'mirutafu-rankings-'));
  const { child, base } = await startRankingServer(directory);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  try {
    const ticket = await (await fetch(`${base}/api/v1/tickets`, { method: 'POST' })).json();
    const issued = Date.now();
    const replay = playGame(directory, ticket.seed);
    // Sent once its frames could have been played: a game from the title to
    // its results is 34 to 36 s of frames.
    await new Promise(resolve => setTimeout(resolve, Math.max(0, issued + 40000 - Date.now())));
    const name = '<svg onload=f()>';
    const sent = await fetch(`${base}/api/v1/runs`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ ticket: ticket.ticket, name, key: 'k'.repeat(40), replay: replay.toString('base64') }),
    });
    assert.equal(sent.status, 202, await sent.clone().text());
    const { run } = await sent.json();
    let state;
    for (let i = 0; i < 200; ++i) {
      state = await (await fetch(`${base}/api/v1/runs/${run}`, { headers: { 'X-Player-Key': 'k'.repeat(40) } })).json();
      if (state.status !== 'queued') break;
      await new Promise(resolve => setTimeout(resolve, 50));
    }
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
