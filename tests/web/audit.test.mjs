// The web's own auditors on the pages players and moderators open, served by
// the ranking server as players get them: Lighthouse (mobile and desktop
// presets) scores the game page's accessibility and best practices at 100,
// its desktop layout never shifts (CLS at most 0.02), and its mobile
// performance (the median of five runs) stands within 5 of the bare SDL2
// page's in the same run;
// axe-core finds no violation on the game page (its panel closed and open,
// a phone upright), the rankings page (with games on it) and the
// moderation page (a held game listed). The figures are printed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { isTitle } from './screens.mjs';
import { axeViolations, lighthouseOf } from './auditors.mjs';
import { chromiumOptions, playRankedGame, sleep, startRankingServer, verdictOf, waitFor } from './site.mjs';

const server = process.env.MIRUTAFU_SERVER;
const site = process.env.MIRUTAFU_SITE;
const floor = process.env.MIRUTAFU_FLOOR;

test('the auditors give the pages full marks, and the game starts as lightly as a bare SDL2 page', { timeout: 600000 }, async () => {
  assert.ok(server && site && floor, 'MIRUTAFU_SERVER, MIRUTAFU_SITE and MIRUTAFU_FLOOR name the server and the pages');
  const directory = mkdtempSync(join(tmpdir(), 'mirutafu-audit-'));
  // The site with the bare page beside it, in floor/.
  const served = join(directory, 'site');
  execFileSync('mkdir', [served]);
  for (const name of readdirSync(site)) symlinkSync(join(site, name), join(served, name));
  symlinkSync(floor, join(served, 'floor'));
  const database = `sqlite:${join(directory, 'rankings.db')}`;
  const token = execFileSync(server, ['--database', database, '--add-moderator', '監査係'],
                             { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  const { child, base } = await startRankingServer(directory, ['--site', served, '--held-top', '10,10,3']);
  const browser = await chromium.launch(chromiumOptions);
  try {
    // Two games at the top: the first approved (on the boards), the second held.
    const first = await playRankedGame(base, directory, { name: 'はなこ', key: 'a'.repeat(40) });
    assert.equal((await verdictOf(base, first.run, 'a'.repeat(40))).status, 'held');
    const approved = await fetch(`${base}/api/v1/moderation/runs/${first.run}`, {
      method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify({ action: 'approve', reason: '' }) });
    assert.equal(approved.status, 200, await approved.text());

    // Lighthouse, each page in a fresh profile: the game on both presets,
    // the bare page on the mobile one. The mobile runs five times each, in
    // turn, their median taken: one run's performance moves by up to seven
    // points on the same build.
    const mobileRuns = [], bareRuns = [];
    for (let round = 0; round < 5; ++round) {
      mobileRuns.push(await lighthouseOf(`${base}/`, 'mobile'));
      bareRuns.push(await lighthouseOf(`${base}/floor/index.html`, 'mobile'));
    }
    const middle = runs => [...runs].sort((a, b) => a.scores.performance - b.scores.performance)[2];
    const mobile = middle(mobileRuns), bare = middle(bareRuns);
    const desktop = await lighthouseOf(`${base}/`, 'desktop');
    console.log(`# Lighthouse mobile performance, five runs: the game ${mobileRuns.map(run => run.scores.performance)}, ` +
                `the bare page ${bareRuns.map(run => run.scores.performance)}`);
    for (const [what, report] of [['mobile (median)', mobile], ['bare page, mobile (median)', bare], ['desktop', desktop]]) {
      assert.equal(report.runtimeError, null, `${what}: Lighthouse ran`);
      console.log(`# Lighthouse ${what}: ${JSON.stringify(report.scores)}, CLS ${report.cls.toFixed(3)}, ` +
                  `TBT ${Math.round(report.tbt)} ms, LCP ${Math.round(report.lcp)} ms`);
    }
    for (const [what, report] of [...mobileRuns.map(run => ['mobile', run]), ['desktop', desktop]]) {
      assert.deepEqual(report.failed, [], `${what}: every weighed audit of accessibility and best practices passes`);
      assert.equal(report.scores.accessibility, 100, what);
      assert.equal(report.scores['best-practices'], 100, what);
    }
    assert.ok(desktop.cls <= 0.02, `the desktop page shifts by ${desktop.cls}`);
    assert.ok(mobile.scores.performance >= bare.scores.performance - 5,
              `mobile performance ${mobile.scores.performance} against the bare page's ${bare.scores.performance}`);

    // axe-core on each page as a player and a moderator see it.
    const views = [
      { what: 'game, desktop, panel closed', path: '/', viewport: { width: 1280, height: 720 } },
      { what: 'game, desktop, panel open', path: '/', viewport: { width: 1280, height: 720 }, open: true },
      { what: 'game, phone upright', path: '/', viewport: { width: 390, height: 844 }, phone: true },
      { what: 'game, watching', path: `/?watch=${first.run}`, viewport: { width: 1280, height: 720 } },
      { what: 'rankings', path: '/rankings', viewport: { width: 1280, height: 720 } },
      { what: 'moderation', path: '/moderation', viewport: { width: 1280, height: 720 }, moderate: true },
    ];
    const second = await playRankedGame(base, directory, { name: 'たろう', key: 'b'.repeat(40) });
    assert.equal((await verdictOf(base, second.run, 'b'.repeat(40))).status, 'held');
    for (const view of views) {
      const context = await browser.newContext({ viewport: view.viewport, ...(view.phone
        ? { deviceScaleFactor: 3, isMobile: true, hasTouch: true } : {}) });
      const page = await context.newPage();
      await page.goto(`${base}${view.path}`);
      if (view.path.startsWith('/?') || view.path === '/') await waitFor(page, shot => view.path !== '/' || isTitle(shot), 30, 'the game');
      if (view.open) {
        await page.click('#progress-tab');
        await page.locator('#world section').first().waitFor({ timeout: 10000 });
      }
      if (view.moderate) {
        await page.locator('#token').pressSequentially(token);
        await page.keyboard.press('Tab');
        await page.keyboard.press('Enter');  // on 開く
        await page.locator(`#held tr[data-run="${second.run}"]`).waitFor({ timeout: 10000 });
      }
      await sleep(500);
      assert.deepEqual(await axeViolations(page), [], `axe-core on ${view.what}`);
      await context.close();
    }
  } finally {
    await browser.close();
    child.kill('SIGTERM');
    rmSync(directory, { recursive: true, force: true });
  }
});
