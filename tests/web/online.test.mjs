// The browser build served by the ranking server itself (one address for the
// game, the interface and the rankings page), in Debian's Chromium, as a new
// player meets it on a desktop and on a phone held upright and on its side:
// how to play and the world's top 10 before joining; a name that is
// another's refused when it is chosen, in Japanese; a free name joined; a
// game played by clicking or tapping as a person reacts; the page reloaded
// (on the desktop with the first answer to the game's submission lost on the
// way) and the game still shown ranked, nothing refused; then ?watch= of
// that game shows whose it is and starts at its countdown. Every control and
// text beside the field is large enough for a finger and an eye. The
// screenshots of each step are kept in MIRUTAFU_SCREENSHOTS.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { isTitle, isCountdown, isResults, buttons } from './screens.mjs';
import { chromiumOptions, sleep, shoot, waitFor, clickField, glideAndClickField, tapField,
         playUntilTheBanner, screenKeeper, startRankingServer } from './site.mjs';

const site = process.env.MIRUTAFU_SITE;

// Typed as a person types into the field: what stood there selected and
// replaced, then key by key (an input method's text as it commits it).
async function typeInto(page, field, text) {
  await page.click(field);
  await page.keyboard.press('ControlOrMeta+A');
  await page.keyboard.press('Backspace');
  await page.keyboard.type(text, { delay: 30 });
  assert.equal(await page.inputValue(field), text);
}

const readTable = (page, name) => page.evaluate(n => Array.from(Module.FS.readFile('/game/' + n)), name);

// Field pixels that differ between two screenshots.
function differences(a, b) {
  let count = 0;
  for (let i = 0; i < a.data.length; i += 4)
    if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) count += 1;
  return count;
}

// What of the page (outside the canvas) is too small for a finger or an
// eye: controls under 44 x 44 CSS pixels, text under 14 px.
const tooSmall = page => page.evaluate(() => {
  const shown = element => {
    const box = element.getBoundingClientRect();
    return box.width > 0 && box.height > 0 && getComputedStyle(element).visibility !== 'hidden';
  };
  const found = [];
  for (const control of document.querySelectorAll('button, input:not([type=file]), a, label.button')) {
    if (!shown(control)) continue;
    const box = control.getBoundingClientRect();
    if (box.width < 44 || box.height < 44)
      found.push(`${control.tagName} "${control.textContent.trim().slice(0, 20)}" ${Math.round(box.width)} x ${Math.round(box.height)}`);
  }
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let text = walker.nextNode(); text; text = walker.nextNode()) {
    const parent = text.parentElement;
    if (!text.textContent.trim() || !parent || !shown(parent)) continue;
    const size = parseFloat(getComputedStyle(parent).fontSize);
    if (size < 14) found.push(`text "${text.textContent.trim().slice(0, 20)}" at ${size} px`);
  }
  return found;
});

const profiles = [
  { name: 'desktop', options: { viewport: { width: 1280, height: 720 } }, player: 'ブラウザの人',
    hit: async (page, at) => { await sleep(200); await glideAndClickField(page, at); }, loseAnswer: true },
  { name: 'upright', options: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    player: 'はなこ', hit: async (page, at) => { await sleep(250); await tapField(page, at); } },
  { name: 'on-its-side', options: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    player: 'じろう', hit: async (page, at) => { await sleep(250); await tapField(page, at); } },
];

for (const profile of profiles) {
  test(`${profile.name}: the way in, a name refused and one joined, a ranked game kept ranked through a reload, and watched`,
       { timeout: 300000 }, async () => {
    assert.ok(process.env.MIRUTAFU_SERVER && site, 'MIRUTAFU_SERVER and MIRUTAFU_SITE name the server and the site');
    const directory = mkdtempSync(join(tmpdir(), 'mirutafu-online-'));
    const { child, base } = await startRankingServer(directory, ['--site', site]);
    const context = await chromium.launchPersistentContext(join(directory, 'profile'),
      { ...chromiumOptions, ...profile.options });
    const keep = screenKeeper(profile.name);
    const upright = profile.name === 'upright';
    // The panel: below the field upright, behind the tab on its side.
    const openPanel = async page => {
      if (!upright && await page.locator('#progress').isHidden()) await page.click('#progress-tab');
      await page.locator('#progress').waitFor({ state: 'visible', timeout: 5000 });
      await sleep(200);  // the field settled in the room left to it
      const field = await page.locator('#canvas').boundingBox();
      for (const what of ['#progress', '#progress-tab']) {
        if (await page.locator(what).isHidden()) continue;
        const box = await page.locator(what).boundingBox();
        const apart = box.x >= field.x + field.width - 1 || box.x + box.width <= field.x + 1 ||
                      box.y >= field.y + field.height - 1 || box.y + box.height <= field.y + 1;
        assert.ok(apart, `${what} does not lie over the field`);
      }
    };
    try {
      const page = await context.newPage();
      const elsewhere = [];
      page.on('request', request => { if (!request.url().startsWith(base)) elsewhere.push(request.url()); });
      await page.goto(`${base}/`);
      await waitFor(page, isTitle, 30, 'the title');
      if (upright) {
        assert.ok(await page.locator('#progress').isVisible(), 'upright, the panel is there below the field');
        assert.ok(await page.locator('#progress-tab').isHidden());
      }
      await openPanel(page);
      const field = await page.locator('#canvas').boundingBox();
      const panel = await page.locator('#progress').boundingBox();
      if (upright) assert.ok(panel.y >= field.y + field.height - 1, 'the panel below the field');
      else assert.ok(panel.x >= field.x + field.width - 1, 'the panel beside the field, not over it');
      // The way in, before any name: how to play, the top 10, the rankings page.
      assert.match(await page.locator('#howto').textContent(), /1, 2, 3, 4, 5 の順に/);
      assert.ok(await page.locator('#howto').isVisible());
      await page.locator('#world section[data-mode="normal"] li').first().waitFor({ timeout: 10000 });
      assert.equal(await page.locator('#world section[data-mode="normal"] li').textContent(), 'まだだれもいません');
      assert.equal(await page.locator('#rankings-link').getAttribute('href'), '/rankings');
      assert.ok(await page.locator('#rankings-link').isVisible());
      assert.match(await page.locator('#world-status').textContent(), /名前を入れて参加/);
      assert.deepEqual(await tooSmall(page), [], 'every control and text large enough');
      await keep(page, '1-title');

      // A name that is another player's, refused as it is chosen.
      const taken = await fetch(`${base}/api/v1/names`, {
        method: 'POST', body: JSON.stringify({ name: 'たろう', key: 'b'.repeat(64) }) });
      assert.equal(taken.status, 200);
      await typeInto(page, '#player-name', 'たろう');
      await page.click('#join button');
      await page.locator('#world-status').filter({ hasText: 'ほかのプレイヤー' }).waitFor({ timeout: 10000 });
      assert.equal(await page.locator('#world-status').textContent(),
                   'たろう では参加できません: この名前はほかのプレイヤーが使っています。別の名前で参加してください');
      assert.equal(await page.evaluate(() => localStorage.getItem('mirutafu-name')), null, 'not joined');
      await keep(page, '2-name-refused');

      await typeInto(page, '#player-name', profile.player);
      await Promise.all([page.waitForEvent('load'), page.click('#join button')]);
      await waitFor(page, isTitle, 30, 'the title, online');

      // On the desktop the answer to the game's submission is lost on its
      // way back: the server took the game, the page never heard so.
      let lost = 0;
      if (profile.loseAnswer) {
        await page.route('**/api/v1/runs', async route => {
          if (route.request().method() !== 'POST' || lost > 0) return route.fallback();
          lost += 1;
          await route.fetch();
          await route.abort('connectionreset');
        });
      }
      const hit = profile.name === 'desktop' ? clickField : tapField;
      await hit(page, buttons.normal);
      await waitFor(page, isCountdown, 5, 'the countdown');
      assert.ok(await playUntilTheBanner(page, profile.hit) > 10);
      await hit(page, [2, 470]);
      const results = await waitFor(page, isResults, 10, 'the results');
      const table = await readTable(page, 'n.dat');
      const score = new DataView(Uint8Array.from(table).buffer).getInt32(0, true);
      assert.ok(score > 5, `the game's score (${score})`);

      // Played again and ranked by the server.
      let ranking;
      for (let i = 0; i < 100; ++i) {
        ranking = await (await fetch(`${base}/api/v1/rankings/normal`)).json();
        if (ranking.entries.length) break;
        await sleep(200);
      }
      assert.deepEqual(ranking.entries.map(entry => [entry.name, entry.score]), [[profile.player, score]]);
      const run = ranking.entries[0].run;
      if (profile.loseAnswer) {
        assert.equal(lost, 1, 'the answer was lost');
        const outbox = await page.evaluate(() => Module.FS.readdir('/game/outbox').filter(n => n.endsWith('.replay')));
        assert.equal(outbox.length, 1, 'unanswered, the game stays in the outbox');
      } else {
        await openPanel(page);
        await page.locator('#latest').filter({ hasText: '世界 1 位' }).waitFor({ timeout: 15000 });
        assert.equal(await page.locator('#latest').textContent(), `前回のゲーム (ノーマル): ${score} 点 (世界 1 位) 見る`);
        if (!upright) assert.equal(await page.locator('#tab-rank').textContent(), '世界 1 位', 'and on the tab beside the field');
      }
      await keep(page, '3-results');

      // Reloaded: a game whose answer was lost is sent again and answered
      // as the first time; a sent one is not sent again. Ranked, nothing refused.
      await page.reload();
      await waitFor(page, isTitle, 30, 'the title after a reload');
      await openPanel(page);
      const own = page.locator('#world section[data-mode="normal"] .own');
      await own.filter({ hasText: '世界 1 位' }).waitFor({ timeout: 15000 });
      assert.equal(await own.textContent(), `あなた: 最高 ${score} 点 (世界 1 位) 最高を見る、前回 ${score} 点 (世界 1 位)`);
      assert.equal(await own.locator('a').getAttribute('href'), `/?watch=${run}`, 'the player\'s own game, to watch');
      assert.equal(await page.locator('#latest').textContent(), `前回のゲーム (ノーマル): ${score} 点 (世界 1 位) 見る`);
      const entry = page.locator('#world section[data-mode="normal"] li');
      assert.equal(await entry.count(), 1);
      assert.match(await entry.textContent(), new RegExp(`^${profile.player} ${score} 点 見る$`));
      assert.equal(await entry.locator('a').getAttribute('href'), `/?watch=${run}`);
      assert.doesNotMatch(await page.locator('body').textContent(), /受け付けませんでした/);
      assert.deepEqual(await page.evaluate(() => Module.FS.readdir('/game/outbox').filter(n => n.endsWith('.replay'))), []);
      assert.deepEqual(await page.evaluate(() => {
        try { return Module.FS.readdir('/game/outbox/refused').filter(n => n.endsWith('.replay')); } catch { return []; }
      }), [], 'nothing moved aside as refused');
      assert.equal((await (await fetch(`${base}/api/v1/rankings/normal`)).json()).entries.length, 1);
      assert.deepEqual(await tooSmall(page), [], 'every control and text large enough, joined');
      assert.deepEqual(elsewhere, [], 'nothing fetched from another address');
      await keep(page, '4-reloaded');
      await page.close();

      // Watched from the server: whose game, from its countdown (the title
      // never shown), to the same results screen; the tables untouched.
      const watcher = await context.newPage();
      await watcher.goto(`${base}/?watch=${run}`);
      const info = watcher.locator('#watching');
      await info.filter({ hasText: profile.player }).waitFor({ timeout: 30000 });
      assert.match(await info.textContent(), new RegExp(`^${profile.player} さんのゲーム: ノーマル・${score} 点・\\d{4}-\\d\\d-\\d\\d`));
      const until = Date.now() + 30000;
      let first = null;
      while (Date.now() < until && !first) {
        const shot = await shoot(watcher);
        assert.ok(!isTitle(shot), 'the watched game starts at its countdown, not on the title');
        if (isCountdown(shot)) first = shot;
      }
      assert.ok(first, 'the watched countdown');
      await info.filter({ hasText: '秒 (タイトル画面など) は飛ばしています' }).waitFor({ timeout: 5000 });
      assert.deepEqual(await tooSmall(watcher), [], 'every control and text large enough, watching');
      await keep(watcher, '5-watching');
      if (profile.name === 'desktop') {
        // The panel closed, the field as large as when the game was played.
        await watcher.click('#progress-tab');
        await watcher.mouse.move(2, 2);
        await waitFor(watcher, isResults, 60, 'the watched results');
        await sleep(300);
        assert.equal(differences(await shoot(watcher), results), 0, 'the same results screen, the same score');
        assert.deepEqual(await readTable(watcher, 'n.dat'), table, 'the player\'s table untouched');
        // At its end: watch it again, or go to the rankings.
        await watcher.locator('#ended').waitFor({ state: 'visible', timeout: 15000 });
        assert.ok(await watcher.locator('#watch-again').isVisible());
        assert.equal(await watcher.locator('#to-rankings').getAttribute('href'), '/rankings');
        assert.ok(await watcher.locator('#to-rankings').isVisible());
        await keep(watcher, '6-watched');
        await watcher.click('#watch-again');
        await waitFor(watcher, isCountdown, 30, 'the same game watched again');
      }
      await watcher.close();
    } finally {
      await context.close();
      child.kill('SIGTERM');
      rmSync(directory, { recursive: true, force: true });
    }
  });
}
