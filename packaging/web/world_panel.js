// The world rankings beside the field: each mode's top 10 with a watch of
// each, the player's own games (their standing and a link to each), the
// latest game's rank and its share, and joining by a name the server is
// asked for first. Joined by a name kept in this browser, the game is started
// online with the server that serves this page (one address for the game,
// the interface and the rankings page). The rankings are shown to everyone.
import { localTime, troubleInJapanese } from './messages.js';
import { handKeyToWatch, keptKey, playerKey, reasonInJapanese, sentGames } from './game_notes.js';
import { offerShare } from './share.js';

const kNameKey = 'mirutafu-name';
const kModeNames = ['normal', 'hard', 'kusomuzu'];
export const kModeTitles = { normal: 'ノーマル', hard: 'ハード', kusomuzu: 'くそむず' };
export const playerName = localStorage.getItem(kNameKey);

const worldStatus = document.getElementById('world-status');
const worldTables = document.getElementById('world-tables');
const nameInput = document.getElementById('player-name');
const latest = document.getElementById('latest');
const tabRank = document.getElementById('tab-rank');
const shareButton = document.getElementById('share');
const shareSaid = document.getElementById('share-said');
const rankingsLink = document.getElementById('rankings-link');
nameInput.value = playerName || '';

let served = false;  // this site's server keeps world rankings
export const worldServed = () => served;

// A line of the game's about the world, told in the panel.
export function say(text) {
  if (text) worldStatus.textContent = text;
}

// Asked afresh each time (the rankings are cached for others, not for the
// player who has just played). A copy the service worker kept from an
// earlier visit (offline) comes with the time the server made it.
export async function fetchJson(url, headers = {}) {
  const response = await fetch(url, { headers, cache: 'no-cache', signal: AbortSignal.timeout(5000) });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const kept = response.headers.get('X-Mirutafu-Offline-Copy') !== null;
  const made = Date.parse(response.headers.get('Date') || '');
  return { said: await response.json(), keptAt: kept ? (Number.isNaN(made) ? 0 : made) : null };
}

export function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  if (className) made.className = className;
  return made;
}

// A sent game's standing: its words, its world rank (0: none yet) and top
// share (上位 N %).
async function standing(game, key) {
  const { said: state } = await fetchJson(`/api/v1/runs/${game.run}`, { 'X-Player-Key': key });
  const played = state.games && state.games[state.games.length - 1];
  if (state.status === 'ranked' && played && played.rank) {
    const top = Math.max(1, Math.ceil(100 - (played.percentile ?? 0)));
    return { text: `${game.score} 点 (世界 ${played.rank} 位)`, rank: played.rank, top, queued: false };
  }
  if (state.status === 'queued') return { text: `${game.score} 点 (確認待ち)`, rank: 0, queued: true };
  // Held for a moderator: why, and the rank it would take.
  if (state.status === 'held') {
    const board = { all: '', week: '今週の', day: '今日の', daily: '今日のデイリーの' }[played && played.board] ?? '';
    const would = played && played.would_rank ? `・入れば${board}世界 ${played.would_rank} 位` : '';
    return { text: `${game.score} 点 (保留: ${reasonInJapanese(state.reason)}${would})`, rank: 0, queued: false };
  }
  return { text: `${game.score} 点 (ランク外)`, rank: 0, queued: false };
}

// A link to watch one of the player's own games: a game not ranked is the
// owner's alone to fetch, so the key goes to the watching page of this tab.
export function ownWatchLink(game, key, words) {
  const link = element('a', words, 'button');
  link.href = `/?watch=${game.run}`;
  link.addEventListener('click', () => handKeyToWatch(game.run, key));
  return link;
}

// The line to share a ranked game by, and the link that watches it.
function shareOf(game, found) {
  return {
    text: `ミルタフ ${kModeTitles[game.mode]} ${game.score}点 世界${found.rank}位 (上位 ${found.top}%)`,
    url: new URL(`/?watch=${game.run}`, location.href).href,
  };
}

let shared = null;
offerShare(shareButton, shareSaid, () => shared);

// The latest game sent, beside the field: its world rank once it has one,
// a watch of it and, ranked, its share.
function showLatest(game, found, key) {
  latest.replaceChildren(`前回のゲーム (${kModeTitles[game.mode]}): ${found.text} `, ownWatchLink(game, key, '見る'));
  latest.hidden = false;
  tabRank.textContent = found.rank ? `世界 ${found.rank} 位` : '';
  tabRank.hidden = !found.rank;
  shared = found.rank ? shareOf(game, found) : null;
  shareButton.hidden = !shared;
  if (shared) shareButton.dataset.text = shared.text;
}

// Read once per visit unless asked afresh (after a game reached the server).
let rankingsAsked = null;
let watchedRun = null;
let onWatchedEntry = () => {};
export function lookForWatchedGame(run, found) {
  watchedRun = run;
  onWatchedEntry = found;
}

// The panel afresh: whether the latest game still waits for its verdict.
async function refreshWorld(fresh) {
  if (fresh || !rankingsAsked)
    rankingsAsked = Promise.all(kModeNames.map(mode => fetchJson(`/api/v1/rankings/${mode}`)));
  let answers;
  try {
    answers = await rankingsAsked;
  } catch (error) {
    rankingsAsked = null;
    served = false;
    rankingsLink.hidden = true;
    worldStatus.textContent = error.message === 'HTTP 404'
      ? 'このサイトには世界ランキングのサーバーがありません。' : troubleInJapanese(error);
    return false;
  }
  served = true;
  rankingsLink.hidden = false;
  const rankings = answers.map(answer => answer.said);
  const keptAt = answers.map(answer => answer.keptAt).filter(at => at !== null);
  if (watchedRun) {
    for (const ranking of rankings) {
      const entry = ranking.entries.find(candidate => String(candidate.run) === watchedRun);
      if (entry) onWatchedEntry({ ...entry, mode: ranking.mode });
    }
  }
  if (keptAt.length)
    worldStatus.textContent = `ランキングサーバーにつながらないため、${localTime(Math.min(...keptAt))} 時点のランキングを表示しています (最新ではありません)。`;
  else if (!playerName && !worldStatus.textContent)
    worldStatus.textContent = '名前を入れて参加すると、ゲームが世界ランキングに送られます。';
  const { modes, latest: newest } = playerName ? sentGames() : { modes: {}, latest: null };
  const key = playerName ? keptKey() : '';
  let waiting = false;
  if (newest && key && !keptAt.length) {
    try {
      const found = await standing(newest, key);
      waiting = found.queued;
      showLatest(newest, found, key);
    } catch { /* said with the mode's table below */ }
  }
  const sections = [];
  for (const ranking of rankings) {
    const section = element('section');
    section.dataset.mode = ranking.mode;
    section.append(element('h3', ranking.title));
    const own = modes[ranking.mode];
    if (own && key && !keptAt.length) {
      try {
        const best = await standing(own.best, key);
        const line = element('p', `あなた: 最高 ${best.text} `, 'own');
        line.append(ownWatchLink(own.best, key, '最高を見る'));
        if (own.last.run !== own.best.run) {
          const last = await standing(own.last, key);
          line.append(`、前回 ${last.text} `, ownWatchLink(own.last, key, '前回を見る'));
        } else {
          line.append(`、前回 ${best.text}`);
        }
        section.append(line);
      } catch (error) {
        section.append(element('p', `あなたの順位を読めません: ${troubleInJapanese(error)}`, 'own'));
      }
    }
    const list = element('ol');
    for (const entry of ranking.entries.slice(0, 10)) {
      const item = element('li', `${entry.name} ${entry.score} 点 `);
      const link = element('a', '見る');
      link.href = `/?watch=${encodeURIComponent(entry.run)}`;
      link.setAttribute('aria-label', `${entry.name} さんの ${entry.score} 点のゲームを見る`);
      item.append(link);
      list.append(item);
    }
    if (!ranking.entries.length) list.append(element('li', 'まだだれもいません'));
    section.append(list);
    sections.push(section);
  }
  worldTables.replaceChildren(...sections);
  return waiting;
}

// At once, and again while the server plays the latest game again.
// `fresh`: the rankings asked again (a game has reached the server).
let refreshTimer = null;
export function refreshWorldSoon(fresh, tries = 6) {
  clearTimeout(refreshTimer);
  refreshWorld(fresh).then(waiting => {
    if (waiting && tries > 0) refreshTimer = setTimeout(() => refreshWorldSoon(true, tries - 1), 2000);
  });
}

// A new name is asked of the server for this player's key before it is
// used: a name that is another's is refused now, not after a game. The
// name the server keeps (an input method's full-width space made an
// ordinary one) is the one kept here. No name leaves the rankings; either
// takes effect in a new run of the game.
const joinForm = document.getElementById('join');
joinForm.addEventListener('submit', async event => {
  event.preventDefault();
  const name = nameInput.value.trim();
  if (!name) {
    localStorage.removeItem(kNameKey);
    location.reload();
    return;
  }
  if (!window.Module || !Module.FS) {
    worldStatus.textContent = 'ゲームの読み込みが終わってから、もう一度「参加する」を押してください。';
    return;
  }
  const button = joinForm.querySelector('button');
  button.disabled = true;
  worldStatus.textContent = `「${name}」が使えるかサーバーに確かめています…`;
  try {
    const key = await playerKey();
    const response = await fetch('/api/v1/names', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ name, key }), signal: AbortSignal.timeout(5000),
    });
    const said = await response.json().catch(() => ({}));
    if (response.ok) {
      localStorage.setItem(kNameKey, said.name || name);
      location.reload();
      return;
    }
    if (response.status === 404 && !said.error)
      worldStatus.textContent = 'このサイトには世界ランキングのサーバーがありません。';
    else if (said.error)
      worldStatus.textContent = `${name} では参加できません: ${reasonInJapanese(said.error)}`;
    else
      worldStatus.textContent = `参加できません: ${troubleInJapanese(new Error(`HTTP ${response.status}`))}`;
  } catch (error) {
    worldStatus.textContent = `参加できません: ${troubleInJapanese(error)}`;
  }
  button.disabled = false;
});

// What the name field will keep, told as it is typed: the full-width space
// an input method types stands as an ordinary one.
nameInput.addEventListener('input', () => {
  const typed = nameInput.value;
  const kept = typed.replace(/\u3000/g, ' ');
  document.getElementById('name-kept').textContent =
    kept !== typed ? `全角の空白は半角の空白になります:「${kept.trim()}」` : '';
});
