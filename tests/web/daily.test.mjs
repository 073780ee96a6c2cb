// The daily, in Debian's Chromium against the real ranking server, with a
// player on the desktop beside: the native game in a real window (Xvfb)
// plays `mirutafu --daily`; then a browser on a desktop and a phone held
// upright play it from the panel's 「今日のデイリー」 (a phone first asked for
// ?daily before joining, and told to join). All three stand on one daily
// board of the day, each with a watch; each browser's panel shows the
// day, the board, its own daily rank and streak, the race against the
// day's first, and shares the daily's line. The screenshots are kept in
// MIRUTAFU_SCREENSHOTS (daily-*.png): the board with the desktop's player
// and the browser's, and the watch of each.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { isCountdown, isResults, isTitle, buttons } from './screens.mjs';
import { chromiumOptions, clickField, glideAndClickField, playUntilTheBanner, screenKeeper, sleep,
         startRankingServer, tapField, waitFor } from './site.mjs';
import { findWindow, glideAndClickWindow, makeGameFolder, playWindowUntilTheBanner, startDisplay, startNativeGame,
         waitForWindow } from './desktop.mjs';

const site = process.env.MIRUTAFU_SITE;
const shortDay = day => `${Number(day.slice(5, 7))}/${Number(day.slice(8, 10))}`;

// The native game's daily, from joining to the line it shares.
async function playDesktopDaily(base, folder, name) {
  const display = await startDisplay();
  try {
    const joining = startNativeGame(display, folder, ['--online', name, '--server', base]);
    let window = await findWindow(display);
    await waitForWindow(window, isTitle, 30, 'the title');
    await glideAndClickWindow(window, buttons.quit);
    assert.equal(await joining.ended, 0, joining.said.err);

    const daily = startNativeGame(display, folder, ['--daily']);
    window = await findWindow(display);
    await waitForWindow(window, isTitle, 30, 'the daily\'s title');
    await glideAndClickWindow(window, buttons.normal);
    await waitForWindow(window, isCountdown, 5, 'the countdown');
    assert.ok(await playWindowUntilTheBanner(window) > 5);
    await glideAndClickWindow(window, [5, 475]);
    await waitForWindow(window, isResults, 10, 'the results');
    for (let i = 0; i < 300 && !/ミルタフ デイリー .*\n/.test(daily.said.out); ++i) await sleep(100);
    const share = (daily.said.out.match(/ミルタフ デイリー .*/) || [])[0];
    assert.ok(share, daily.said.out + daily.said.err);
    await glideAndClickWindow(window, buttons.resultsToTitle);
    await waitForWindow(window, isTitle, 10, 'the title again');
    await glideAndClickWindow(window, buttons.quit);
    assert.equal(await daily.ended, 0, daily.said.err);
    return share;
  } finally {
    display.stop();
  }
}

// Where each shot of a part of the page is kept.
function keepPart(prefix) {
  const folder = process.env.MIRUTAFU_SCREENSHOTS || join(tmpdir(), 'mirutafu-screens');
  mkdirSync(folder, { recursive: true });
  return async (locator, step) => writeFileSync(join(folder, `${prefix}-${step}.png`), await locator.screenshot());
}

const profiles = [
  { name: 'desktop', player: 'けんじ',
    options: { viewport: { width: 1280, height: 720 }, permissions: ['clipboard-read', 'clipboard-write'] },
    press: clickField, hit: async (page, at) => { await sleep(200); await glideAndClickField(page, at); } },
  { name: 'phone-upright', player: 'はなこ',
    options: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    press: tapField, hit: async (page, at) => { await sleep(250); await tapField(page, at); } },
];

// A browser's daily from the panel: joined by a name typed key by key, the
// daily started by its button, played, and what the panel then shows.
async function playBrowserDaily(context, base, profile, day) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', error => problems.push(String(error)));
  page.on('console', line => { if (line.type() === 'error') problems.push(line.text()); });
  const keep = screenKeeper(`daily-${profile.name}`);
  const keepOf = keepPart(`daily-${profile.name}`);
  if (profile.name !== 'desktop') {
    // Asked for before joining: said how to join, the game plays offline.
    await page.goto(`${base}/?daily`);
    await waitFor(page, isTitle, 30, 'the title');
    await page.locator('#daily-status').filter({ hasText: '参加すると遊べます' }).waitFor({ timeout: 10000 });
  } else {
    await page.goto(`${base}/`);
    await waitFor(page, isTitle, 30, 'the title');
    await page.click('#progress-tab');
  }
  await page.locator('#daily-title').filter({ hasText: `今日のデイリー (${shortDay(day)})` }).waitFor({ timeout: 10000 });
  await page.click('#player-name');
  await page.keyboard.type(profile.player, { delay: 40 });
  await Promise.all([page.waitForEvent('load'), page.keyboard.press('Enter')]);
  await waitFor(page, isTitle, 30, 'the title, joined');
  if (profile.name === 'desktop' && await page.locator('#progress').isHidden()) await page.click('#progress-tab');

  const start = page.locator('#daily-start');
  await start.scrollIntoViewIfNeeded();
  assert.equal(await start.textContent(), '今日のデイリー');
  await Promise.all([page.waitForURL(/\?daily$/), start.click()]);
  await waitFor(page, isTitle, 30, 'the daily\'s title');
  if (profile.name === 'desktop') await page.click('#progress-tab');
  await page.locator('#daily-status').filter({ hasText: `今日のデイリー (${day}) を遊んでいます` }).waitFor({ timeout: 10000 });
  await profile.press(page, buttons.normal);
  await waitFor(page, isCountdown, 5, 'the countdown');
  assert.ok(await playUntilTheBanner(page, profile.hit) > 5);
  await profile.press(page, [2, 470]);
  await waitFor(page, isResults, 10, 'the results');
  if (profile.name === 'desktop' && await page.locator('#progress').isHidden()) await page.click('#progress-tab');

  // The player's daily: rank of all, the streak, the race, the share.
  const own = page.locator('#daily-own');
  await own.filter({ hasText: /デイリー \d+ 位 \/ \d+ 人・🔥 1 日連続/ }).waitFor({ timeout: 30000 });
  const [, score, rank, of] = (await own.textContent()).match(/(\d+) 点・デイリー (\d+) 位 \/ (\d+) 人/);
  const race = page.locator('#daily-race');
  await race.waitFor({ state: 'visible', timeout: 20000 });
  assert.equal(await race.locator('svg path').count(), Number(rank) === 1 ? 2 : 3, 'axes and one line a player');
  assert.match(await race.locator('figcaption').textContent(), /30 秒の当たりの数: あなた/);
  const board = page.locator('#daily-board li');
  await page.waitForFunction(count => document.querySelectorAll('#daily-board li a').length === count,
                             Number(of), { timeout: 10000 });
  const share = page.locator('#daily-share');
  await share.scrollIntoViewIfNeeded();
  await share.click();
  const line = `ミルタフ デイリー ${shortDay(day)} ノーマル ${score}点 世界${rank}位/${of}人 🔥1日`;
  const { run } = (await (await fetch(`${base}/api/v1/rankings/normal?period=daily`)).json())
    .entries.find(entry => entry.name === profile.player);
  if (profile.name === 'desktop') {
    await page.locator('#daily-share-said').filter({ hasText: 'コピーしました' }).waitFor({ timeout: 5000 });
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${line} ${base}/?watch=${run}`);
  } else {
    await page.waitForFunction(() => window.sharedWith, null, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => window.sharedWith),
                     { title: 'ミルタフ', text: line, url: `${base}/?watch=${run}` });
  }
  await page.locator('#daily').scrollIntoViewIfNeeded();
  await keep(page, '1-after-the-game');
  await keepOf(page.locator('#daily'), '2-panel');
  assert.deepEqual(problems, [], 'no uncaught error, nothing logged as one');
  return { page, board, keep, run: Number(run), score: Number(score) };
}

test('one daily board: the desktop\'s player and two browsers\', with their watches', { timeout: 600000 }, async () => {
  assert.ok(process.env.MIRUTAFU_SERVER && process.env.MIRUTAFU_PROGRAM && site,
            'MIRUTAFU_SERVER, MIRUTAFU_PROGRAM and MIRUTAFU_SITE name the programs and the site');
  const directory = mkdtempSync(join(tmpdir(), 'mirutafu-daily-'));
  const { child, base } = await startRankingServer(directory, ['--site', site]);
  try {
    const folder = join(directory, 'desktop');
    makeGameFolder(folder);
    const desktopShare = await playDesktopDaily(base, folder, 'ゆうき');
    const today = await (await fetch(`${base}/api/v1/rankings/normal?period=daily`)).json();
    const day = today.date;
    assert.equal(today.entries.length, 1);
    assert.equal(today.entries[0].name, 'ゆうき');
    assert.match(desktopShare, new RegExp(`^ミルタフ デイリー ${shortDay(day)} ノーマル \\d+点 世界1位/1人 🔥1日 ${base}/\\?watch=\\d+$`));

    const played = [];
    for (const profile of profiles) {
      const context = await chromium.launchPersistentContext(join(directory, `profile-${profile.name}`),
        { ...chromiumOptions, ...profile.options });
      if (profile.name !== 'desktop') {
        await context.addInitScript(() => {
          navigator.share = data => { window.sharedWith = data; return Promise.resolve(); };
        });
      }
      try {
        const game = await playBrowserDaily(context, base, profile, day);
        played.push({ profile, game });
        // Both the desktop's player and this browser's on the board, each
        // watched from it.
        const names = await game.board.allTextContents();
        for (const name of ['ゆうき', profile.player])
          assert.ok(names.some(text => text.startsWith(`${name} `)), `${name} on the board: ${names}`);
        for (const [name, step] of [['ゆうき', '3-watch-desktop-player'], [profile.player, '4-watch-own']]) {
          await game.page.goto(`${base}/`);
          await waitFor(game.page, isTitle, 30, 'the title again');
          if (profile.name === 'desktop') await game.page.click('#progress-tab');
          const link = game.page.locator('#daily-board li', { hasText: name }).locator('a');
          await link.scrollIntoViewIfNeeded();
          await Promise.all([game.page.waitForURL(/\?watch=\d+$/), link.click()]);
          await game.page.locator('#watching').filter({ hasText: name }).waitFor({ timeout: 30000 });
          await waitFor(game.page, isCountdown, 30, `${name}'s watched countdown`);
          await game.keep(game.page, step);
        }
      } finally {
        await context.close();
      }
    }
    // One board of the day: all three, the better first; ordinary boards
    // hold them as any game.
    const board = await (await fetch(`${base}/api/v1/rankings/normal?period=daily&date=${day}`)).json();
    assert.deepEqual(board.entries.map(entry => entry.name).sort(), ['けんじ', 'はなこ', 'ゆうき'].sort());
    const scores = board.entries.map(entry => entry.score);
    assert.deepEqual(scores, [...scores].sort((a, b) => b - a));
  } finally {
    child.kill('SIGTERM');
    rmSync(directory, { recursive: true, force: true });
  }
});
