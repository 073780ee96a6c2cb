// What the page says, in Japanese, when the game cannot start: opened from a
// file, a file of the site missing, a download cut off, no storage, and the
// game already open in another tab.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { isTitle } from './screens.mjs';
import { chromiumOptions, linkSite, serveFolder, serveSite, waitFor } from './site.mjs';

const builtSite = process.env.MIRUTAFU_SITE;
const gameFiles = ['mirutafu.js', 'mirutafu.wasm', 'mirutafu.data'];
let server, browser;

before(async () => {
  // One copy of the site for each of its game files, without that file, and
  // one whole.
  server = await serveFolder(8300 + (process.pid % 200), sites => {
    for (const missing of gameFiles)
      linkSite(join(sites, missing), missing);
    linkSite(join(sites, 'whole'));
  });
  browser = await chromium.launch(chromiumOptions);
});

after(async () => {
  await browser?.close();
  server?.stop();
});

// The page's message once it shows, in a fresh profile without service workers.
async function messageOf(url, prepare = async () => {}) {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  try {
    const page = await context.newPage();
    await prepare(page);
    await page.goto(url);
    await page.locator('#message').waitFor({ state: 'visible', timeout: 30000 });
    return await page.locator('#message').textContent();
  } finally {
    await context.close();
  }
}

test('a page opened from a file says to serve it over http, and how', async () => {
  const text = await messageOf('file://' + join(builtSite, 'index.html'));
  assert.match(text, /^ミルタフ: このページはファイルとして開かれています \(file:\/\/\)/);
  assert.match(text, /ウェブサーバーで配信して \(たとえば python3 -m http\.server\)/);
});

test('a file missing from the site is named, with the server\'s answer', async () => {
  for (const missing of gameFiles) {
    const text = await messageOf(`${server.url}${missing}/`);
    assert.equal(text, `ミルタフ: 始められません: ${missing} がサーバーにありません (HTTP 404)。` +
                       'サイトのファイルがそろっているか確かめてください', missing);
  }
});

test('a ranked game to watch that the server does not have is said not to exist', async () => {
  const text = await messageOf(`${server.url}whole/?watch=999`);
  assert.equal(text, 'ミルタフ: 始められません: ランキングにゲーム 999 はありません。' +
                     'ランキングから見るゲームを選び直してください (HTTP 404)');
});

test('a download that fails is named, and the network blamed', async () => {
  const text = await messageOf(`${server.url}whole/`, async page => {
    await page.route('**/mirutafu.wasm', route => route.abort('internetdisconnected'));
  });
  assert.match(text, /mirutafu\.wasm をダウンロードできませんでした: ネットワークにつながっていないか/);
});

test('storage that cannot be opened is told, with the browser\'s reason', async () => {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  try {
    const page = await context.newPage();
    const site = await serveSite(8100 + (process.pid % 200));
    try {
      await page.addInitScript(() => Object.defineProperty(window, 'indexedDB', { value: undefined }));
      await page.goto(site.url);
      await page.locator('#message').waitFor({ state: 'visible', timeout: 30000 });
      const text = await page.locator('#message').textContent();
      assert.match(text, /^ミルタフ: 始められません: ブラウザーの保存領域 \(IndexedDB\) を開けません。.*: \S/);
    } finally {
      site.stop();
    }
  } finally {
    await context.close();
  }
});

test('a second tab is told that the game is open in the first', async () => {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  const site = await serveSite(8900 + (process.pid % 100));
  try {
    const first = await context.newPage();
    await first.goto(site.url);
    await waitFor(first, isTitle, 30, 'the title in the first tab');
    const second = await context.newPage();
    await second.goto(site.url);
    await second.locator('#message').waitFor({ state: 'visible', timeout: 30000 });
    assert.equal(await second.locator('#message').textContent(),
                 'ミルタフ: 始められません: ミルタフはほかのタブかウィンドウですでに開いています。' +
                 'そちらで遊ぶか、そちらを閉じてから読み込み直してください。');
  } finally {
    site.stop();
    await context.close();
  }
});
