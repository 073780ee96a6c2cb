// The page around the game: it sizes the canvas, downloads the game's three
// files (the data and the WebAssembly at once, in parallel), starts it, and
// says in Japanese what went wrong when something does. The game's own
// messages (written in English for the desktop's terminals) are told here
// in Japanese, with their reasons as given.
'use strict';

const canvas = document.getElementById('canvas');
const statusText = document.getElementById('status');
const message = document.getElementById('message');
const progressTab = document.getElementById('progress-tab');
const progress = document.getElementById('progress');
const progressPage = document.getElementById('progress-page');

function showMessage(text) {
  message.textContent = (message.textContent ? message.textContent + '\n' : '') + text;
  message.style.display = 'block';
  statusText.style.display = 'none';
}

// --- The game's messages, in Japanese -------------------------------------

const kVerbs = { read: '読めません', save: '保存できません' };
const kTranslations = [
  [/^cannot start: the game is already open in another tab or window$/,
   () => '始められません: ミルタフはほかのタブかウィンドウですでに開いています。そちらで遊ぶか、そちらを閉じてから読み込み直してください。'],
  [/^cannot start: the browser's storage cannot be opened: (.*)$/,
   why => `始められません: ブラウザーの保存領域 (IndexedDB) を開けません。プライベートブラウズや保存の制限が原因のことがあります: ${why}`],
  [/^cannot start: the browser's storage: (.*)$/,
   why => `始められません: ブラウザーの保存領域に書き込めません: ${why}`],
  [/^cannot start: cannot make (\S+): (.*)$/, (file, why) => `始められません: ${file} を作れません: ${why}`],
  [/^cannot start: (.*)$/, why => `始められません: ${why}`],
  [/^cannot (read|save) score file (\S+): (.*)$/,
   (what, file, why) => `スコアの表 ${file} を${kVerbs[what]}: ${why}`],
  [/^the game was added to (\S+), but may not be on the disk yet: (.*)$/,
   (file, why) => `ゲームは ${file} に書きましたが、保存が確かではありません: ${why}`],
  [/^the game was not added to the history: (\S+): (.*)$/,
   (file, why) => `ゲームを履歴 ${file} に書けませんでした: ${why}`],
  [/^the game's replay was not kept: the run has lasted over six hours$/,
   () => 'リプレイは残せませんでした: 6 時間を超える記録です'],
  [/^the game's replay was not kept: (\S+): (.*)$/,
   (file, why) => `リプレイ ${file} を残せませんでした: ${why}`],
  [/^the last game, cut short by a crash, was completed from (\S+)$/,
   file => `途中で止まった前回のゲームを ${file} から最後まで記録しました`],
  [/^(\S+): the game it holds cannot be completed$/,
   file => `${file} のゲームは最後まで記録できません`],
];

// The game's lines about the world rankings: told in the panel, not as a
// message over the field (an unranked run is no fault of the player's).
const kWorldLines = [
  [/^online as (.*) at (\S+)$/, name => `${name} として参加しています。`],
  [/^offline: no game is sent$/, () => ''],
  [/^this run plays unranked: (.*)$/,
   why => `このゲームは世界ランキングに送られません (サーバーからチケットを受け取れませんでした): ${why}`],
  [/^(\S+) stays in the outbox: (.*)$/,
   (file, why) => `ゲームを送れませんでした。あとでもう一度送ります: ${why}`],
  [/^the ranking server refused (\S+): (.*?)(?: 「(.*)」)?$/,
   (file, why, japanese) => `ランキングサーバーがゲームを受け付けませんでした: ${japanese || why}`],
];

// The server's reasons a player may read, in Japanese (the server speaks
// English: its logs and interface keep it). Matched on their start.
const kServerReasons = [
  ['the name belongs to another player\'s key', 'この名前はほかのプレイヤーが使っています。別の名前を選んでください'],
  ['the name must be 1 to 16 characters', '名前は 1 文字から 16 文字にしてください'],
  ['the name begins or ends with a space', '名前の最初と最後に空白は使えません'],
  ['the name holds two spaces in a row', '名前に空白を二つ続けては使えません'],
  ['the name holds a control', '名前に使えない文字 (制御文字) があります'],
  ['the name holds marks that hide or repeat', '名前に見えない文字があります'],
  ['the name mixes digits', '名前に種類の違う数字が混ざっています'],
  ['the name mixes scripts', '名前に混ぜて使えない文字があります (漢字・かな・ローマ字か、一つの文字体系だけにしてください)'],
  ['the name is not valid UTF-8', '名前の文字を読めません'],
  ['too many requests', 'リクエストが多すぎます。しばらくしてからもう一度どうぞ'],
  ['the database', 'サーバーが一時的に使えません。しばらくしてからもう一度どうぞ'],
];

function reasonInJapanese(reason) {
  const known = kServerReasons.find(([start]) => reason.startsWith(start));
  return known ? known[1] : reason;
}

function worldLine(line) {
  const text = line.replace(/^ミルタフ: /, '');
  for (const [pattern, say] of kWorldLines) {
    const found = pattern.exec(text);
    if (found) return say(...found.slice(1));
  }
  return null;
}

function inJapanese(line) {
  const text = line.replace(/^ミルタフ: /, '');
  for (const [pattern, say] of kTranslations) {
    const found = pattern.exec(text);
    if (found) return 'ミルタフ: ' + say(...found.slice(1));
  }
  return 'ミルタフ: ゲームからの知らせ: ' + text;
}

// --- The field as large as the page allows --------------------------------

// 4:3, in whole CSS pixels (a width that is a multiple of 4, so the height
// is whole too), within the stage (the page). SDL follows the canvas's CSS
// size at the device's own pixels and draws the field there: whole
// multiples nearest-neighbour, sharp scaling between, as on the desktop.
// Whether the size changed.
const stage = document.getElementById('stage');
function fit() {
  const room = Math.min(stage.clientWidth, stage.clientHeight * 4 / 3);
  const width = Math.max(4, Math.floor(room / 4) * 4) + 'px';
  const height = Math.max(3, Math.floor(room / 4) * 3) + 'px';
  if (canvas.style.width === width && canvas.style.height === height) return false;
  canvas.style.width = width;
  canvas.style.height = height;
  return true;
}

// The panel is there from the start (how to play, the world rankings).
// Upright, it is always there below the field. On its side, the tab
// only where it leaves the field free (in the margin beside it, or at the
// open panel's edge); the open panel takes its room from the field.
const upright = () => window.matchMedia('(orientation: portrait)').matches;
let panelOpen = false;
let gameEnded = false;  // the page of the end stands alone
function placeProgressTab() {
  if (gameEnded) return;
  if (upright()) {
    progress.hidden = false;
    document.getElementById('layout').classList.remove('panel-open');
    return;
  }
  progress.hidden = !panelOpen;
  document.getElementById('layout').classList.toggle('panel-open', panelOpen);
  const margin = (stage.clientWidth - canvas.getBoundingClientRect().width) / 2;
  progressTab.hidden = margin < 48 && progress.hidden;
}

// Before SDL's own resize handler, which reads the size; a change that came
// without a resize event (a phone settling its viewport) is passed on as one.
window.addEventListener('resize', () => { placeProgressTab(); fit(); });
// The tab placed after the frame's layout: placing it may open or close the
// panel, which resizes the stage being observed.
new ResizeObserver(() => {
  if (fit()) window.dispatchEvent(new Event('resize'));
  requestAnimationFrame(placeProgressTab);
}).observe(stage);

// Right clicks are game clicks: no menu over the field.
canvas.addEventListener('contextmenu', event => event.preventDefault());

// Sound starts on the first tap or click: on a phone a tap's pointerup,
// touchend or click is what lets a page play sound, not its touchstart.
function resumeSound() {
  const audio = window.Module && Module.SDL2 && Module.SDL2.audioContext;
  if (audio && audio.state !== 'running') audio.resume();
}
for (const type of ['pointerup', 'touchend', 'click', 'keydown'])
  document.addEventListener(type, resumeSound, { capture: true });

progressTab.addEventListener('click', () => {
  panelOpen = !panelOpen;
  placeProgressTab();
});

// After a watched replay: watch it again, go to the rankings, or play.
let watching = false;
document.getElementById('restart').addEventListener('click', () => {
  if (watching) location.search = '';
  else location.reload();
});
document.getElementById('watch-again').addEventListener('click', () => location.reload());

// --- Downloading and starting the game ------------------------------------

// A file of the site, or an error that says which and why.
// `missing`: what a 404 means, where it is not a file of the site missing.
function download(url, name = url, missing = null, headers = {}) {
  return fetch(url, { headers }).then(
    response => {
      if (response.status === 404 && missing)
        throw new Error(`${missing} (HTTP 404)`);
      if (!response.ok)
        throw new Error(`${name} がサーバーにありません (HTTP ${response.status})。サイトのファイルがそろっているか確かめてください`);
      return response;
    },
    () => { throw new Error(`${name} をダウンロードできませんでした: ネットワークにつながっていないか、サーバーが応答しません`); });
}

function bytesOf(name, response) {
  return response.arrayBuffer().catch(() => {
    throw new Error(`${name} のダウンロードが途中で切れました: ネットワークを確かめて読み込み直してください`);
  });
}

let failed = false;
function fail(error) {
  if (failed) return;
  failed = true;
  showMessage('ミルタフ: 始められません: ' + (error && error.message ? error.message : String(error)));
}

var Module = {
  canvas: canvas,
  // The game decodes its pictures and sounds itself, when it needs them: the
  // browser's decoding of every file before the start would be wasted time.
  noImageDecoding: true,
  noAudioDecoding: true,
  print: text => {
    console.log(text);
    // A game reached the world rankings: its rank follows.
    if (/^ミルタフ: the \S+ game of -?\d+ went to the world rankings as run \d+/.test(text)) refreshWorldSoon();
  },
  printErr: text => {
    console.error(text);
    const skipped = /^ミルタフ: watching from the game's countdown: ([0-9.]+) s before it skipped$/.exec(text);
    if (skipped) {
      watchNote = `ゲームの前の ${skipped[1]} 秒 (タイトル画面など) は飛ばしています。`;
      showWatching();
      return;
    }
    const world = worldLine(text);
    if (world !== null) {
      if (world) worldStatus.textContent = world;
    } else if (text.startsWith('ミルタフ: ')) {
      showMessage(inJapanese(text));
    }
  },
  setStatus: text => { if (!text) statusText.style.display = 'none'; },
  // 終了 on the title ends the program: the page says so and offers a new
  // start (a reload: the game starts afresh, its scores kept).
  onExit: code => {
    if (code !== 0 && !message.textContent)
      showMessage(`ミルタフ: ゲームが終了しました (終了コード ${code})`);
    gameEnded = true;
    canvas.hidden = true;
    progressTab.hidden = true;
    progress.hidden = true;
    if (watching) {
      document.querySelector('#ended p').textContent = 'リプレイが終わりました。';
      document.getElementById('restart').textContent = 'ゲームをはじめる';
      document.getElementById('watch-again').hidden = false;
      document.getElementById('to-rankings').hidden = !worldServed;
    }
    document.getElementById('ended').hidden = false;
    document.getElementById('restart').focus();
  },
  onAbort: what => showMessage('ミルタフ: ゲームが止まりました: ' + what),
  // The game's page of charts, sent at the start and after every game.
  showProgress: page => {
    progressPage.srcdoc = page;
    progressPage.hidden = false;
    refreshWorldSoon();
  },
};

// --- The world rankings ----------------------------------------------------

// Joined by a name kept in this browser; the game is then started online
// with the server that serves this page (one address for the game, the
// interface and the rankings page). The rankings are shown to everyone.
const kNameKey = 'mirutafu-name';
const kModeNames = ['normal', 'hard', 'kusomuzu'];
const kModeTitles = { normal: 'ノーマル', hard: 'ハード', kusomuzu: 'クソムズ' };
const playerName = localStorage.getItem(kNameKey);
const worldStatus = document.getElementById('world-status');
const worldTables = document.getElementById('world-tables');
const nameInput = document.getElementById('player-name');
const latest = document.getElementById('latest');
const tabRank = document.getElementById('tab-rank');
nameInput.value = playerName || '';
let worldServed = false;  // this site's server keeps world rankings

// Asked afresh each time: the rankings are cached for others, not for the
// player who has just played.
const fetchJson = (url, headers = {}) =>
  fetch(url, { headers, cache: 'no-cache', signal: AbortSignal.timeout(5000) }).then(response => {
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return response.json();
  });

// The player's key, as the game keeps it (made here, as the game makes it,
// when the player joins before any online run): 64 hexadecimal digits.
async function playerKey() {
  const fs = Module.FS;
  try {
    const kept = fs.readFile('/game/player.key', { encoding: 'utf8' }).trim();
    if (/^[0-9a-f]{64}$/.test(kept)) return kept;
  } catch { /* none yet */ }
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  const key = Array.from(bytes, byte => byte.toString(16).padStart(2, '0')).join('');
  fs.writeFile('/game/player.key', key + '\n');
  await new Promise((resolve, reject) => fs.syncfs(false, error => error ? reject(error) : resolve()));
  return key;
}

// A new name is asked of the server for this player's key before it is
// used: a name that is another's is refused now, not after a game. No name
// leaves the rankings; either takes effect in a new run of the game.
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
  worldStatus.textContent = `${name} が使えるかサーバーに確かめています…`;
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
      worldStatus.textContent = `参加できません: サーバーの答えが HTTP ${response.status} でした。しばらくしてからもう一度どうぞ。`;
  } catch (error) {
    worldStatus.textContent = `参加できません: ランキングサーバーに届きません (${error.message})。ネットワークを確かめてもう一度どうぞ。`;
  }
  button.disabled = false;
});

// A replay file of the player's, watched in a new run of the page.
document.getElementById('watch-file').addEventListener('change', event => {
  const file = event.target.files[0];
  if (!file) return;
  if (file.size > 1 << 20) {
    showMessage(`ミルタフ: ${file.name} はリプレイにしては大きすぎます`);
    return;
  }
  file.arrayBuffer().then(bytes => {
    let text = '';
    for (const byte of new Uint8Array(bytes)) text += String.fromCharCode(byte);
    sessionStorage.setItem('mirutafu-watch', btoa(text));
    location.search = '?watch=file';
  });
});

// The game's own notes (in its storage): the player's key, each mode's best
// and last game sent, and the latest of all (run numbers).
function sentGames() {
  const fs = window.Module && Module.FS;
  const read = name => { try { return fs.readFile('/game/' + name, { encoding: 'utf8' }); } catch { return ''; } };
  if (!fs) return { key: '', modes: {}, latest: null };
  const modes = {};
  let newest = null;
  for (const line of read('world-runs.csv').split('\n').slice(1)) {
    const [run, mode, score] = line.split(',');
    if (!run || !kModeNames.includes(mode)) continue;
    const game = { run: Number(run), mode, score: Number(score) };
    const seen = modes[mode] || (modes[mode] = {});
    if (!seen.best || game.score > seen.best.score) seen.best = game;
    seen.last = game;
    newest = game;
  }
  return { key: read('player.key').trim(), modes, latest: newest };
}

// A sent game's standing: its words, and its world rank (0: none yet).
async function standing(game, key) {
  const state = await fetchJson(`/api/v1/runs/${game.run}`, { 'X-Player-Key': key });
  const played = state.games && state.games[state.games.length - 1];
  if (state.status === 'ranked' && played && played.rank)
    return { text: `${game.score} 点 (世界 ${played.rank} 位)`, rank: played.rank, queued: false };
  if (state.status === 'queued') return { text: `${game.score} 点 (確認待ち)`, rank: 0, queued: true };
  // Held for a moderator: why, and the rank it would take.
  if (state.status === 'held') {
    const board = { all: '', week: '今週の', day: '今日の' }[played && played.board] ?? '';
    const would = played && played.would_rank ? `・入れば${board}世界 ${played.would_rank} 位` : '';
    return { text: `${game.score} 点 (保留: ${heldWords(state.reason)}${would})`, rank: 0, queued: false };
  }
  return { text: `${game.score} 点 (ランク外)`, rank: 0, queued: false };
}

// Why a game waits for a moderator, in the player's words.
function heldWords(reason) {
  if (reason.startsWith('a moderator looks at every game that enters the top'))
    return 'トップに入るゲームは、すべてモデレーターが見てからランキングに載ります';
  if (reason.startsWith('a moderator looks at every game of a key'))
    return 'このプレイヤーのゲームは、モデレーターが見てからランキングに載ります';
  return 'モデレーターが見てからランキングに載ります';
}

function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  if (className) made.className = className;
  return made;
}

// The latest game sent, beside the field: its world rank once it has one.
function showLatest(game, found) {
  const words = `前回のゲーム (${kModeTitles[game.mode]}): ${found.text}`;
  latest.textContent = words;
  latest.hidden = false;
  tabRank.textContent = found.rank ? `世界 ${found.rank} 位` : '';
  tabRank.hidden = !found.rank;
}

// Whether the latest game still waits for its verdict.
async function refreshWorld() {
  let rankings;
  try {
    rankings = await Promise.all(kModeNames.map(mode => fetchJson(`/api/v1/rankings/${mode}`)));
  } catch (error) {
    worldServed = false;
    document.getElementById('rankings-link').hidden = true;
    worldStatus.textContent = error.message === 'HTTP 404'
      ? 'このサイトには世界ランキングのサーバーがありません。'
      : `ランキングサーバーに届きません: ${error.message}`;
    return false;
  }
  worldServed = true;
  document.getElementById('rankings-link').hidden = false;
  if (watchedRun) findWatchedGame(rankings);
  if (!playerName && !worldStatus.textContent)
    worldStatus.textContent = '名前を入れて参加すると、ゲームが世界ランキングに送られます。';
  const { key, modes, latest: newest } = playerName ? sentGames() : { key: '', modes: {}, latest: null };
  let waiting = false;
  if (newest && key) {
    try {
      const found = await standing(newest, key);
      waiting = found.queued;
      showLatest(newest, found);
    } catch { /* said with the mode's table below */ }
  }
  const sections = [];
  for (const ranking of rankings) {
    const section = element('section');
    section.dataset.mode = ranking.mode;
    section.append(element('h3', ranking.title));
    const own = modes[ranking.mode];
    if (own && key) {
      try {
        const best = await standing(own.best, key);
        const last = await standing(own.last, key);
        section.append(element('p', `あなた: 最高 ${best.text}、前回 ${last.text}`, 'own'));
      } catch (error) {
        section.append(element('p', `あなたの順位を読めません: ${error.message}`, 'own'));
      }
    }
    const list = element('ol');
    for (const entry of ranking.entries.slice(0, 10)) {
      const item = element('li', `${entry.name} ${entry.score} 点 `);
      const link = element('a', '見る');
      link.href = `/?watch=${encodeURIComponent(entry.run)}`;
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

// After each game: at once, and again while the server plays it again.
let refreshTimer = null;
function refreshWorldSoon(tries = 6) {
  clearTimeout(refreshTimer);
  refreshWorld().then(waiting => {
    if (waiting && tries > 0) refreshTimer = setTimeout(() => refreshWorldSoon(tries - 1), 2000);
  });
}

// The game being watched, beside the field: whose, which mode, its score
// and date (from the rankings that list it), and what was skipped.
let watchedGame = null;
let watchNote = '';
const watchingText = document.getElementById('watching');
function showWatching() {
  if (!watching) return;
  const about = watchedGame
    ? `${watchedGame.name} さんのゲーム: ${kModeTitles[watchedGame.mode] || watchedGame.mode}・${watchedGame.score} 点・${watchedGame.date.slice(0, 10)}`
    : 'リプレイを見ています。';
  watchingText.textContent = watchNote ? `${about}\n${watchNote}` : about;
  watchingText.style.whiteSpace = 'pre-line';
  watchingText.hidden = false;
}

// The watched run (?watch=RUN), looked for in the rankings the panel fetched.
let watchedRun = null;
function findWatchedGame(rankings) {
  for (const ranking of rankings) {
    const entry = ranking.entries.find(candidate => String(candidate.run) === watchedRun);
    if (entry) watchedGame = { ...entry, mode: ranking.mode };
  }
  showWatching();
}

function takeTicket() {
  return fetch('/api/v1/tickets', { method: 'POST', signal: AbortSignal.timeout(1000) })
    .then(response => response.status === 201 ? response.json() : null)
    .then(ticket => ticket && /^[0-9a-f]{32}$/.test(ticket.ticket) && Number.isInteger(ticket.seed)
      ? `${ticket.ticket}:${ticket.seed}` : 'none')
    .catch(() => 'none');
}

// ?replay=PATH: a replay kept on this site, watched (its last 35 seconds)
// in place of a game. Only this site's own: the page fetches nothing else.
// ?watch=RUN: a ranked game's replay from the ranking server serving this
// page; ?watch=file: the file the player chose. The player's own scores are
// not touched by watching.
function replayAsked() {
  const search = new URLSearchParams(location.search);
  const watch = search.get('watch');
  if (watch === 'file') {
    const text = atob(sessionStorage.getItem('mirutafu-watch') || '');
    const bytes = Uint8Array.from(text, c => c.charCodeAt(0));
    return { name: '選んだリプレイ', bytes: bytes.buffer };
  }
  if (watch !== null) {
    if (!/^[1-9][0-9]{0,17}$/.test(watch))
      throw new Error(`見るゲームの番号が正しくありません: ${watch}`);
    // A held game is a moderator's to watch: the moderation page's token
    // (this tab's) goes with the request.
    const token = sessionStorage.getItem('moderator-token');
    return { name: `ランキングのゲーム ${watch} のリプレイ`, url: new URL(`/api/v1/replays/${watch}`, location.href).href,
             headers: token ? { Authorization: `Bearer ${token}` } : {},
             missing: `ランキングにゲーム ${watch} はありません。ランキングから見るゲームを選び直してください` };
  }
  const asked = search.get('replay');
  if (asked === null) return null;
  const url = new URL(asked, location.href);
  if (url.origin !== location.origin)
    throw new Error(`リプレイはこのサイトにあるものだけを見られます: ${asked}`);
  return { name: asked, url: url.href };
}

function start() {
  fit();
  placeProgressTab();
  const replay = replayAsked();
  watching = replay !== null;
  if (watching) {
    // Whose game it is, beside the field, where the panel leaves the field
    // most of its size (not in a window the field fills).
    const closed = Math.min(stage.clientWidth, stage.clientHeight * 4 / 3);
    const open = Math.min(stage.clientWidth - 48 - Math.min(380, innerWidth * 0.46), stage.clientHeight * 4 / 3);
    panelOpen = open >= closed * 3 / 4;
    showWatching();
    const run = new URLSearchParams(location.search).get('watch');
    if (run && run !== 'file') watchedRun = run;
  }
  const data = download('mirutafu.data').then(response => bytesOf('mirutafu.data', response));
  const wasm = download('mirutafu.wasm');
  wasm.catch(fail);  // said at once, not only once the script asks for it
  const watched = replay && (replay.bytes ? Promise.resolve(replay.bytes) :
    download(replay.url, replay.name, replay.missing, replay.headers).then(response => bytesOf(replay.name, response)));
  // Online: a ticket taken while the game downloads (a second at most).
  const online = !replay && playerName ? takeTicket().then(ticket =>
    ['--online', playerName, '--server', location.origin, '--ticket', ticket]) : Promise.resolve(['--offline']);
  // Compiled as it downloads (where the server names its type), while the
  // data and the script still come; instantiated when the script asks.
  const broken = error => {
    throw error instanceof WebAssembly.CompileError || error instanceof WebAssembly.LinkError
      ? new Error(`mirutafu.wasm が壊れているか、ほかの版のものです: ${error.message}`)
      : error;
  };
  const compiled = wasm.then(response => {
    const streaming = (response.headers.get('Content-Type') || '').startsWith('application/wasm');
    return streaming ? WebAssembly.compileStreaming(response)
                     : bytesOf('mirutafu.wasm', response).then(bytes => WebAssembly.compile(bytes));
  }).catch(broken);
  compiled.catch(fail);
  Module.instantiateWasm = (imports, receive) => {
    compiled.then(module => WebAssembly.instantiate(module, imports).catch(broken)
                              .then(instance => receive(instance, module)))
      .catch(fail);
    return {};
  };
  // The game's script runs once its data is here: it asks for the data at once.
  Promise.all([data, watched, online]).then(([bytes, replayBytes, joining]) => {
    Module.getPreloadedPackage = () => bytes;
    if (!replayBytes) Module.arguments = joining;
    if (replayBytes) {
      Module.arguments = ['--replay', '/watch.replay'];
      Module.preRun = [() => Module.FS.writeFile('/watch.replay', new Uint8Array(replayBytes))];
    }
    const script = document.createElement('script');
    script.src = 'mirutafu.js';
    script.onerror = () => download('mirutafu.js')
      .then(() => { throw new Error('mirutafu.js を読み込めませんでした'); }).catch(fail);
    document.body.appendChild(script);
  }).catch(fail);
}

// Offline play and installing to a home screen: the service worker keeps
// the site (served over http(s) only; a page opened from a file has none).
// Registered once the game shows its first picture: its install fetches the
// whole site again, which must not stand in the start's way.
function keepOffline() {
  if (!('serviceWorker' in navigator) || !location.protocol.startsWith('http')) return;
  navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' })
    .catch(error => console.warn('ミルタフ: no offline play:', error));
}
if (performance.getEntriesByName('mirutafu-first-picture').length) keepOffline();
else new PerformanceObserver((entries, observer) => {
  if (!entries.getEntriesByName('mirutafu-first-picture').length) return;
  observer.disconnect();
  keepOffline();
}).observe({ type: 'mark' });
// A start that fails shows no picture: the site is kept for offline play all the same.
window.addEventListener('load', () => setTimeout(keepOffline, 10000));

window.addEventListener('error', event => {
  if (!failed) showMessage('ミルタフ: ページでエラーが起きました: ' + event.message);
});

if (location.protocol === 'file:') {
  showMessage('ミルタフ: このページはファイルとして開かれています (file://)。この開き方ではブラウザーがゲームのファイルを読み込ませません。' +
              'サイトのフォルダーをウェブサーバーで配信して (たとえば python3 -m http.server)、http://localhost:8000/ を開いてください。');
} else {
  try {
    start();
  } catch (error) {
    fail(error);
  }
  refreshWorld();
}
