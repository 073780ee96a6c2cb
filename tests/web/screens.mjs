// Reading the game's screens from a screenshot of the canvas, as the native
// tests do (tests/support/screens.cpp): the same colours and places, for the same
// 640 x 480 field.
import { PNG } from 'pngjs';

export class Shot {
  constructor(buffer) {
    const png = PNG.sync.read(buffer);
    this.width = png.width;
    this.height = png.height;
    this.data = png.data;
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

// The centre of the lowest-numbered tile on the field.
export function findNextTile(s) {
  for (const [r, g, b] of tileColours) {
    let x0 = s.width, y0 = s.height, x1 = -1, y1 = -1, n = 0;
    for (let y = 0; y < s.height; ++y)
      for (let x = 0; x < s.width; ++x) {
        if (!near(s.at(x, y), { r, g, b }, 24)) continue;
        x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y); ++n;
      }
    if (n >= 20) return { x: (x0 + x1) >> 1, y: (y0 + y1) >> 1 };
  }
  return null;
}

// Where a player clicks, in field coordinates (tests/button_centres.h).
export const buttons = {
  normal: [165, 200], hard: [475, 200], ranking: [165, 350], quit: [475, 350], kusomuzu: [545, 445],
  retry: [525, 435], resultsToTitle: [525, 350], rankingToTitle: [555, 35],
};
