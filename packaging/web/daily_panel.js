// The daily in the panel: one run a day on the same layouts for every
// player (the day is Japan's), started by 「今日のデイリー」 or the address
// ?daily. Shown: the day, its board's top 10 in the mode chosen, the
// player's daily rank and streak, the line to share, and the race of the
// player's hits over the game's 30 seconds against the day's first's.
import { troubleInJapanese } from './messages.js';
import { keptKey, reasonInJapanese } from './game_notes.js';
import { element, fetchJson, kModeTitles, ownWatchLink, playerName } from './world_panel.js';
import { offerShare } from './share.js';

const kDailiesKey = 'mirutafu-dailies';
const kDailiesKept = 60;

const section = document.getElementById('daily');
const title = document.getElementById('daily-title');
const own = document.getElementById('daily-own');
const status = document.getElementById('daily-status');
const board = document.getElementById('daily-board');
const race = document.getElementById('daily-race');
const modeButtons = [...document.querySelectorAll('#daily-modes button')];
const shareButton = document.getElementById('daily-share');

// Asked for by the address: this start plays today's daily.
export const dailyAsked = new URLSearchParams(location.search).has('daily');

// The daily games this browser sent ({ day, run, mode, score }), oldest first.
function dailiesNoted() {
  try {
    const kept = JSON.parse(localStorage.getItem(kDailiesKey) || '[]');
    return Array.isArray(kept) ? kept.filter(daily => daily && Number.isInteger(daily.run)) : [];
  } catch {
    return [];
  }
}

// The daily run's first game reached the server: it is the day's daily
// game unless the day's was played before (the server says which).
export function noteDailyGame(daily) {
  const kept = dailiesNoted().filter(noted => noted.run !== daily.run);
  kept.push(daily);
  localStorage.setItem(kDailiesKey, JSON.stringify(kept.slice(-kDailiesKept)));
}

// "12/18" of "2026-12-18".
const shortDay = day => `${Number(day.slice(5, 7))}/${Number(day.slice(8, 10))}`;

// The day before `day`, as Japan's calendar has it.
function dayBefore(day) {
  const date = new Date(`${day}T00:00:00Z`);
  date.setUTCDate(date.getUTCDate() - 1);
  return date.toISOString().slice(0, 10);
}

// Hits so far against the game's time, the player's and the day's first's.
const kSvg = 'http://www.w3.org/2000/svg';
function raceChart(said) {
  const width = 320, height = 150, left = 34, bottom = 22, top = 10, right = 8;
  const most = Math.max(1, said.mine.hits.length, said.first ? said.first.hits.length : 0);
  const x = ms => left + Math.min(ms, 30000) * (width - left - right) / 30000;
  const y = hits => top + (most - hits) * (height - top - bottom) / most;
  const svg = document.createElementNS(kSvg, 'svg');
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  svg.setAttribute('role', 'img');
  const first = said.first && said.first.run !== said.mine.run ? said.first : null;
  svg.setAttribute('aria-label', `30 秒の当たりの数: あなた ${said.mine.hits.length} 回` +
                   (first ? `、1 位の ${first.name} さん ${first.hits.length} 回` : ''));
  const add = (tag, attributes, text) => {
    const made = document.createElementNS(kSvg, tag);
    for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
    if (text !== undefined) made.textContent = text;
    svg.append(made);
  };
  add('path', { d: `M${left} ${top}V${height - bottom}H${width - right}`, stroke: '#666', fill: 'none' });
  add('text', { x: left - 4, y: top + 10, 'text-anchor': 'end', 'font-size': 14, fill: '#333' }, String(most));
  add('text', { x: width - right, y: height - 5, 'text-anchor': 'end', 'font-size': 14, fill: '#333' }, '30 秒');
  const line = (hits, colour) => {
    let path = `M${x(0)} ${y(0)}`;
    hits.forEach((ms, i) => { path += `H${x(ms).toFixed(1)}V${y(i + 1).toFixed(1)}`; });
    add('path', { d: `${path}H${x(30000)}`, stroke: colour, 'stroke-width': 2, fill: 'none' });
  };
  if (first) line(first.hits, '#c8283c');
  line(said.mine.hits, '#1f5fc8');
  const caption = element('figcaption', first
    ? `30 秒の当たりの数: あなた (青) ${said.mine.hits.length} 回、1 位の ${first.name} さん (赤) ${first.hits.length} 回`
    : `30 秒の当たりの数: あなた ${said.mine.hits.length} 回 (この日の 1 位はあなたです)`);
  return [caption, svg];
}

let shared = null;
offerShare(shareButton, document.getElementById('daily-share-said'), () => shared);

// The player's daily game of the day, once the server has its verdict.
// True while there is more to wait for: the verdict, or a board read
// before the verdict that does not hold the game yet (`entries`: the
// board shown, when it is of the game's mode).
async function showOwn(daily, key, entries) {
  const { said: state } = await fetchJson(`/api/v1/runs/${daily.run}`, { 'X-Player-Key': key });
  shared = null;
  race.hidden = true;
  if (state.status === 'queued') {
    own.replaceChildren(`あなたのデイリー (${kModeTitles[daily.mode]}): ${daily.score} 点 (確認待ち)`);
    return true;
  }
  if (!state.daily) {
    // Not the day's daily game: a practice, or not ranked at all.
    own.replaceChildren(`あなたの ${daily.score} 点のゲームは練習です: ${reasonInJapanese(state.reason || state.status)} `,
                        ownWatchLink(daily, key, '見る'));
    return false;
  }
  const { rank, of, streak } = state.daily;
  const place = rank ? `デイリー ${rank} 位 / ${of} 人` : state.status === 'held'
    ? `保留: ${reasonInJapanese(state.reason)}` : `ランク外 (${reasonInJapanese(state.reason)})`;
  own.replaceChildren(`あなたのデイリー (${kModeTitles[daily.mode]}): ${daily.score} 点・${place}・🔥 ${streak} 日連続 `,
                      ownWatchLink(daily, key, '見る'));
  if (rank) {
    shared = {
      text: `ミルタフ デイリー ${shortDay(daily.day)} ${kModeTitles[daily.mode]} ${daily.score}点 世界${rank}位/${of}人 🔥${streak}日`,
      url: new URL(`/?watch=${daily.run}`, location.href).href,
    };
    shareButton.dataset.text = shared.text;
  }
  try {
    const { said } = await fetchJson(`/api/v1/runs/${daily.run}/race`, { 'X-Player-Key': key });
    race.replaceChildren(...raceChart(said));
    race.hidden = false;
  } catch { /* the race is told once the server can play the two again */ }
  return Boolean(rank && rank <= 10 && entries && !entries.some(entry => Number(entry.run) === daily.run));
}

// Japan's day by this device's clock: which board to show first (the
// server's answer names the day itself).
const japanToday = () => new Date(Date.now() + 9 * 3600 * 1000).toISOString().slice(0, 10);

let shownMode = null;  // chosen by the player; else the mode of today's daily game
// Each mode's board as read once per visit, or afresh once a game has
// reached the server (as the world's rankings are).
let boardsAsked = {};
async function refreshDaily(fresh) {
  if (fresh) boardsAsked = {};
  const key = playerName ? keptKey() : '';
  const noted = dailiesNoted();
  const latest = noted[noted.length - 1];
  const mode = shownMode || (latest && latest.day === japanToday() ? latest.mode : 'normal');
  boardsAsked[mode] ??= fetchJson(`/api/v1/rankings/${mode}?period=daily`);
  let today;
  try {
    ({ said: today } = await boardsAsked[mode]);
  } catch {
    delete boardsAsked[mode];
    section.hidden = !status.textContent;  // no server of rankings here: no daily either
    return false;
  }
  section.hidden = false;
  title.textContent = `今日のデイリー (${shortDay(today.date)})`;
  showBoard(mode, today.entries);
  shareButton.hidden = true;
  race.hidden = true;
  own.hidden = !(latest && key && (latest.day === today.date || latest.day === dayBefore(today.date)));
  if (own.hidden) return false;
  if (latest.day !== today.date) {
    own.replaceChildren('昨日のデイリーを遊びました。今日も遊ぶと連続記録が伸びます。');
    return false;
  }
  try {
    const waiting = await showOwn(latest, key, mode === latest.mode ? today.entries : null);
    shareButton.hidden = !shared;
    return waiting;
  } catch (error) {
    own.replaceChildren(`あなたのデイリーの順位を読めません: ${troubleInJapanese(error)}`);
    return false;
  }
}

function showBoard(mode, entries) {
  for (const button of modeButtons) button.setAttribute('aria-pressed', String(button.dataset.mode === mode));
  const items = entries.slice(0, 10).map(entry => {
    const item = element('li', `${entry.name} ${entry.score} 点 `);
    const link = element('a', '見る');
    link.href = `/?watch=${encodeURIComponent(entry.run)}`;
    link.setAttribute('aria-label', `${entry.name} さんの今日のデイリー ${entry.score} 点のゲームを見る`);
    item.append(link);
    return item;
  });
  board.replaceChildren(...(items.length ? items : [element('li', 'まだだれもいません')]));
  board.setAttribute('aria-label', `今日のデイリー (${kModeTitles[mode]}) の上位 10 人`);
}

for (const button of modeButtons) {
  button.addEventListener('click', () => {
    shownMode = button.dataset.mode;
    refreshDailySoon(false);
  });
}

// At once, and again while the server plays the daily game again.
// `fresh`: the board asked again (a game has reached the server).
let refreshTimer = null;
export function refreshDailySoon(fresh, tries = 6) {
  clearTimeout(refreshTimer);
  refreshDaily(fresh).then(waiting => {
    if (waiting && tries > 0) refreshTimer = setTimeout(() => refreshDailySoon(true, tries - 1), 2000);
  });
}

// What became of this start's daily, told in the daily's own section.
export function sayOfDaily(text) {
  status.textContent = text;
  section.hidden = false;
}
