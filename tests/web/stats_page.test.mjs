// The progress page of `mirutafu --stats --html FILE`, written by the native
// program from a history of 30 normal and 8 hard games, opened in Debian's
// Chromium: no error, the four charts drawn where the page puts them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PNG } from 'pngjs';
import { chromium } from 'playwright-core';

const program = process.env.MIRUTAFU_PROGRAM;

function history() {
  const lines = ['date,mode,score,hits,misses,fastest_set_ms,mean_ms_between_hits,replay'];
  for (let i = 0; i < 30; ++i)
    lines.push(`2026-12-${String(1 + (i % 28)).padStart(2, '0')}T20:00:00,normal,${15 + i},${16 + i},1,${3000 - 40 * i},900,`);
  for (let i = 0; i < 8; ++i)
    lines.push(`2026-12-0${1 + i}T21:00:00,hard,${8 + i},${10 + i},2,${3600 - 50 * i},1100,`);
  return lines.join('\n') + '\n';
}

test('the progress page opens without errors and shows its charts', async () => {
  assert.ok(program, 'MIRUTAFU_PROGRAM names the native program');
  const directory = mkdtempSync(join(tmpdir(), 'mirutafu-stats-'));
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  try {
    writeFileSync(join(directory, 'history.csv'), history());
    execFileSync(program, ['--stats', '--html', 'page.html'], { cwd: directory });
    const page = await browser.newPage({ viewport: { width: 800, height: 1300 } });
    const errors = [];
    page.on('pageerror', error => errors.push(String(error)));
    page.on('console', message => { if (message.type() === 'error') errors.push(message.text()); });
    page.on('request', request => {
      if (!request.url().startsWith('file:')) errors.push(`fetched ${request.url()}`);
    });
    await page.goto('file://' + join(directory, 'page.html'));
    assert.deepEqual(errors, []);
    assert.equal(await page.title(), 'ミルタフ: 成績');
    assert.equal(await page.locator('svg').count(), 4, 'scores and sets of normal and hard');
    assert.equal(await page.locator('#normal circle').count(), 60);
    assert.equal(await page.locator('#kusomuzu svg').count(), 0);
    // Each chart is drawn: its line's colour covers part of its box.
    for (const [index, colour] of [[0, [0x2a, 0x6f, 0xe0]], [2, [0xe0, 0x70, 0x1a]]]) {
      const chart = page.locator('svg').nth(index);
      const box = await chart.boundingBox();
      assert.ok(box.width > 600 && box.height > 150, `chart ${index} laid out: ${JSON.stringify(box)}`);
      const png = PNG.sync.read(await chart.screenshot());
      let coloured = 0;
      for (let i = 0; i < png.data.length; i += 4) {
        const near = [0, 1, 2].every(c => Math.abs(png.data[i + c] - colour[c]) < 40);
        coloured += near ? 1 : 0;
      }
      assert.ok(coloured > 500, `chart ${index}: ${coloured} pixels of its line`);
    }
  } finally {
    await browser.close();
    rmSync(directory, { recursive: true, force: true });
  }
});
