// Reading the game's screens from a screenshot of the canvas, as the native
// tests do (tests/support/screens.cpp): the same colours and places, for the same
// 640 x 480 field.
import { PNG } from 'pngjs';

export class Shot {
  // A screenshot of the canvas at any size, read as the 640 x 480 field it
  // shows (each field pixel taken at its centre).
  constructor(buffer) {
    const png = PNG.sync.read(buffer);
    this.width = 640;
    this.height = 480;
    if (png.width === 640 && png.height === 480) {
      this.data = png.data;
      return;
    }
    this.data = Buffer.alloc(640 * 480 * 4);
    for (let y = 0; y < 480; ++y) {
      const from = Math.min(png.height - 1, Math.floor((y + 0.5) * png.height / 480));
      for (let x = 0; x < 640; ++x) {
        const across = Math.min(png.width - 1, Math.floor((x + 0.5) * png.width / 640));
        png.data.copy(this.data, 4 * (y * 640 + x), 4 * (from * png.width + across),
                      4 * (from * png.width + across) + 4);
      }
    }
  }
  at(x, y) {
    const i = 4 * (y * this.width + x);
    return { r: this.data[i], g: this.data[i + 1], b: this.data[i + 2] };
  }
  count(x0, y0, x1, y1, test) {
    let n = 0;
    for (let y = Math.max(0, y0); y <= Math.min(this.height - 1, y1); ++y)
      for (let x = Math.max(0, x0); x <= Math.min(this.width - 1, x1); ++x) n += test(this.at(x, y)) ? 1 : 0;
    return n;
  }
}

const near = (a, b, t) => Math.abs(a.r - b.r) <= t && Math.abs(a.g - b.g) <= t && Math.abs(a.b - b.b) <= t;
const isGreenText = c => c.g > 150 && c.r < 80 && c.b < 80;
export const isDark = c => c.r < 60 && c.g < 60 && c.b < 60;

export const isTitle = s => s.count(150, 20, 350, 70, isDark) > 100 && near(s.at(30, 350), { r: 150, g: 120, b: 230 }, 80);
export const isCountdown = s => s.count(250, 100, 375, 350, isGreenText) > 2000;
export const isBanner = s => s.count(100, 100, 245, 350, isGreenText) > 3000;
export const isResults = s => s.count(30, 30, 200, 46, isDark) > 50 &&
  near(s.at(525, 450), { r: 40, g: 160, b: 80 }, 70) && near(s.at(525, 350), { r: 40, g: 120, b: 220 }, 70);
export const isRanking = s => s.count(50, 70, 200, 86, isDark) > 50 && near(s.at(555, 50), { r: 40, g: 120, b: 220 }, 70);

const tileColours = [[232, 48, 58], [242, 140, 24], [42, 168, 74], [42, 111, 224], [155, 63, 214]];

// The centre of tile `number` (1 to 5) on the field, or null.
export function findTile(s, number) {
  const [r, g, b] = tileColours[number - 1];
  let x0 = s.width, y0 = s.height, x1 = -1, y1 = -1, n = 0;
  for (let y = 0; y < s.height; ++y)
    for (let x = 0; x < s.width; ++x) {
      if (!near(s.at(x, y), { r, g, b }, 24)) continue;
      x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y); ++n;
    }
  return n >= 20 ? { x: (x0 + x1) >> 1, y: (y0 + y1) >> 1 } : null;
}

// The centre of the lowest-numbered tile on the field.
export function findNextTile(s) {
  for (let number = 1; number <= 5; ++number) {
    const tile = findTile(s, number);
    if (tile) return tile;
  }
  return null;
}

// Play, its tiles all on the field (no countdown over them).
export const isPlay = s => !isCountdown(s) && findTile(s, 1) !== null && findTile(s, 5) !== null;

// Where a player clicks, in field coordinates (tests/button_centres.h).
export const buttons = {
  normal: [165, 200], hard: [475, 200], ranking: [165, 350], quit: [475, 350], kusomuzu: [545, 445],
  retry: [525, 435], resultsToTitle: [525, 350], rankingToTitle: [555, 35],
};
