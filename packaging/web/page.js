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
let progressShown = false;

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
  [/^the ranking server refused (\S+): (.*)$/,
   (file, why) => `ランキングサーバーがゲームを受け付けませんでした: ${why}`],
];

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

// The tab only where it leaves the field free: in the margin beside it.
function placeProgressTab() {
  const margin = (window.innerWidth - canvas.getBoundingClientRect().width) / 2;
  progressTab.hidden = !progressShown || margin < 48;
  if (progressTab.hidden) progress.hidden = true;
  progressTab.style.right = progress.hidden ? '0' : progress.offsetWidth + 'px';
}

// Before SDL's own resize handler, which reads the size; a change that came
// without a resize event (a phone settling its viewport) is passed on as one.
window.addEventListener('resize', () => { fit(); placeProgressTab(); });
new ResizeObserver(() => {
  if (fit()) window.dispatchEvent(new Event('resize'));
}).observe(stage);
fit();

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

// Open, the panel takes the right side and the tab stays at its edge.
progressTab.addEventListener('click', () => {
  progress.hidden = !progress.hidden;
  progressTab.style.right = progress.hidden ? '0' : progress.offsetWidth + 'px';
});

// After a watched replay, a new start is the game itself, not the replay again.
let watching = false;
document.getElementById('restart').addEventListener('click', () => {
  if (watching) location.search = '';
  else location.reload();
});

// --- Downloading and starting the game ------------------------------------

// A file of the site, or an error that says which and why.
// `missing`: what a 404 means, where it is not a file of the site missing.
function download(url, name = url, missing = null) {
  return fetch(url).then(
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
  print: text => console.log(text),
  printErr: text => {
    console.error(text);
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
    canvas.hidden = true;
    progressTab.hidden = true;
    progress.hidden = true;
    if (watching) document.querySelector('#ended p').textContent = 'リプレイが終わりました。';
    document.getElementById('ended').hidden = false;
    document.getElementById('restart').focus();
  },
  onAbort: what => showMessage('ミルタフ: ゲームが止まりました: ' + what),
  // The game's page of charts, sent at the start and after every game.
  showProgress: page => {
    progressPage.srcdoc = page;
    progressShown = true;
    progressTab.hidden = false;
    placeProgressTab();
    refreshWorldSoon();
  },
};

// --- The world rankings ----------------------------------------------------

// Joined by a name kept in this browser; the game is then started online
// with the server that serves this page (one address for the game, the
// interface and the rankings page). Without a name nothing is fetched.
const kNameKey = 'mirutafu-name';
const kModeNames = ['normal', 'hard', 'kusomuzu'];
const playerName = localStorage.getItem(kNameKey);
const worldStatus = document.getElementById('world-status');
const worldTables = document.getElementById('world-tables');
const nameInput = document.getElementById('player-name');
nameInput.value = playerName || '';

// A new name (or none: offline) takes effect in a new run of the game.
document.getElementById('join').addEventListener('submit', event => {
  event.preventDefault();
  const name = nameInput.value.trim();
  if (name) localStorage.setItem(kNameKey, name);
  else localStorage.removeItem(kNameKey);
  location.reload();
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

// Asked afresh each time: the rankings are cached for others, not for the
// player who has just played.
const fetchJson = (url, headers = {}) =>
  fetch(url, { headers, cache: 'no-cache', signal: AbortSignal.timeout(5000) }).then(response => {
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return response.json();
  });

// The game's own notes (in its storage): the player's key, and each mode's
// best and last game sent (run numbers).
function sentGames() {
  const fs = window.Module && Module.FS;
  const read = name => { try { return fs.readFile('/game/' + name, { encoding: 'utf8' }); } catch { return ''; } };
  if (!fs) return { key: '', modes: {} };
  const modes = {};
  for (const line of read('world-runs.csv').split('\n').slice(1)) {
    const [run, mode, score] = line.split(',');
    if (!run || !kModeNames.includes(mode)) continue;
    const game = { run: Number(run), score: Number(score) };
    const seen = modes[mode] || (modes[mode] = {});
    if (!seen.best || game.score > seen.best.score) seen.best = game;
    seen.last = game;
  }
  return { key: read('player.key').trim(), modes };
}

async function standing(game, key) {
  const state = await fetchJson(`/api/v1/runs/${game.run}`, { 'X-Player-Key': key });
  const played = state.games && state.games[state.games.length - 1];
  if (state.status === 'ranked' && played && played.rank)
    return `${game.score} 点 (世界 ${played.rank} 位)`;
  return state.status === 'queued' ? `${game.score} 点 (確認待ち)` : `${game.score} 点 (ランク外)`;
}

function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  if (className) made.className = className;
  return made;
}

async function refreshWorld() {
  if (!playerName) {
    worldStatus.textContent = '名前を入れて参加すると、ゲームが世界ランキングに送られます。';
    return;
  }
  let rankings;
  try {
    rankings = await Promise.all(kModeNames.map(mode => fetchJson(`/api/v1/rankings/${mode}`)));
  } catch (error) {
    worldStatus.textContent = `ランキングサーバーに届きません: ${error.message}`;
    return;
  }
  const { key, modes } = sentGames();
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
        section.append(element('p', `あなた: 最高 ${best}、前回 ${last}`, 'own'));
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
}

// After each game: at once, and again once the server has played it again.
let refreshTimer = null;
function refreshWorldSoon() {
  refreshWorld();
  clearTimeout(refreshTimer);
  refreshTimer = setTimeout(refreshWorld, 3000);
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
    return { name: `ランキングのゲーム ${watch} のリプレイ`, url: new URL(`/api/v1/replays/${watch}`, location.href).href,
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
  const replay = replayAsked();
  watching = replay !== null;
  const data = download('mirutafu.data').then(response => bytesOf('mirutafu.data', response));
  const wasm = download('mirutafu.wasm');
  wasm.catch(fail);  // said at once, not only once the script asks for it
  const watched = replay && (replay.bytes ? Promise.resolve(replay.bytes) :
    download(replay.url, replay.name, replay.missing).then(response => bytesOf(replay.name, response)));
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
if ('serviceWorker' in navigator && location.protocol.startsWith('http'))
  navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' })
    .catch(error => console.warn('ミルタフ: no offline play:', error));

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
}
