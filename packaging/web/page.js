// The page around the game: it sizes the canvas, downloads the game's three
// files (the data and the WebAssembly at once, in parallel), starts it
// (online, offline, or watching a replay), routes the game's lines to where
// they belong and says in Japanese what went wrong when something does.
import { inJapanese, messageShown, showMessage, worldLine } from './messages.js';
import { reasonInJapanese } from './game_notes.js';
import { lookForWatchedGame, playerName, refreshWorldSoon, say, worldServed } from './world_panel.js';
import { endWatching, noteSkipped, noteWatchedGame, replayAsked, startWatching, watchArguments,
         watchedRun, watching, watchPaused } from './watching.js';
import { applySound, setUpControls } from './controls.js';
import { showCharts } from './charts.js';
import { dailyAsked, noteDailyGame, refreshDailySoon, sayOfDaily } from './daily_panel.js';

const canvas = document.getElementById('canvas');
const statusText = document.getElementById('status');
const progressTab = document.getElementById('progress-tab');
const progress = document.getElementById('progress');
const layout = document.getElementById('layout');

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
    layout.classList.remove('panel-open');
    return;
  }
  progress.hidden = !panelOpen;
  layout.classList.toggle('panel-open', panelOpen);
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

// Right clicks are game clicks: no menu over the field. A press on the
// field gives it the keys (Esc); a press elsewhere leaves them to the page.
canvas.addEventListener('contextmenu', event => event.preventDefault());
canvas.addEventListener('pointerdown', () => canvas.focus({ preventScroll: true }));

progressTab.addEventListener('click', () => {
  panelOpen = !panelOpen;
  placeProgressTab();
});

// After a watched replay: watch it again, go to the rankings, or play.
document.getElementById('restart').addEventListener('click', () => {
  if (watching) location.search = '';
  else location.reload();
});
document.getElementById('watch-again').addEventListener('click', () => {
  const asked = new URLSearchParams(location.search);
  asked.delete('t');
  location.search = asked.toString();
});

setUpControls(watchPaused);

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

// The game's lines, each at its level: notes about the world and the watch
// as information (told in the panel), the game's troubles as errors (told
// over the field), anything else of the runtime's as a warning.
function gameSaid(text) {
  const skipped = /^ミルタフ: watching from the game's countdown: ([0-9.]+) s before it skipped$/.exec(text);
  if (skipped) {
    console.info(text);
    noteSkipped(skipped[1]);
    return;
  }
  const world = worldLine(text, reasonInJapanese);
  if (world !== null) {
    console.info(text);
    say(world);
  } else if (text.startsWith('ミルタフ: ')) {
    console.error(text);
    showMessage(inJapanese(text));
  } else {
    console.warn(text);
  }
}

window.Module = {
  canvas,
  // The game decodes its pictures and sounds itself, when it needs them: the
  // browser's decoding of every file before the start would be wasted time.
  noImageDecoding: true,
  noAudioDecoding: true,
  print: text => {
    console.log(text);
    // A game reached the world rankings: its rank follows. A daily run's
    // first is its daily game (unless the day's was played before).
    const sent = /^ミルタフ: the (\S+) game of (-?\d+) went to the world rankings as run (\d+)/.exec(text);
    if (sent) {
      if (dailyDay) noteDailyGame({ day: dailyDay, run: Number(sent[3]), mode: sent[1], score: Number(sent[2]) });
      dailyDay = null;
      refreshPanels(true);
    }
  },
  printErr: gameSaid,
  // No setStatus: the runtime would start main a timer later to show its
  // "Running...". The page's own status goes once the runtime is up.
  onRuntimeInitialized: () => {
    statusText.style.display = 'none';
    applySound();
  },
  // 終了 on the title ends the program: the page says so and offers a new
  // start (a reload: the game starts afresh, its scores kept).
  onExit: code => {
    if (code !== 0 && !messageShown())
      showMessage(`ミルタフ: ゲームが終了しました (終了コード ${code})`);
    gameEnded = true;
    endWatching();
    canvas.hidden = true;
    progressTab.hidden = true;
    progress.hidden = true;
    if (watching) {
      document.querySelector('#ended p').textContent = 'リプレイが終わりました。';
      document.getElementById('restart').textContent = 'ゲームをはじめる';
      document.getElementById('watch-again').hidden = false;
      document.getElementById('to-rankings').hidden = !worldServed();
    }
    document.getElementById('ended').hidden = false;
    document.getElementById('restart').focus();
  },
  onAbort: what => showMessage('ミルタフ: ゲームが止まりました: ' + what),
  // The game's page of charts, sent at the start and after every game; the
  // player's standings with it (the rankings as already read).
  showProgress: page => {
    showCharts(page);
    refreshPanels(false);
  },
};

// The world's panels afresh: the rankings and the daily.
function refreshPanels(fresh) {
  refreshWorldSoon(fresh);
  refreshDailySoon(fresh);
}

// The day this start's daily ticket serves: its first game sent is the
// daily game (null once sent, or when this start plays no daily).
let dailyDay = null;

// A ticket for the run, as "ID:SEED", or 'none' (the run plays unranked);
// `daily`: the day's daily ticket.
function takeTicket(daily) {
  const asked = daily
    ? { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ daily: true }) }
    : { method: 'POST' };
  return fetch('/api/v1/tickets', { ...asked, signal: AbortSignal.timeout(1000) })
    .then(response => response.status === 201 ? response.json() : null)
    .then(ticket => {
      if (!ticket || !/^[0-9a-f]{32}$/.test(ticket.ticket) || !Number.isInteger(ticket.seed)) return 'none';
      if (daily && /^\d{4}-\d{2}-\d{2}$/.test(ticket.daily)) dailyDay = ticket.daily;
      return `${ticket.ticket}:${ticket.seed}`;
    })
    .catch(() => 'none')
    .then(ticket => {
      if (daily && !dailyDay) sayOfDaily('今日のデイリーのチケットを受け取れませんでした。このゲームはランキングに入りません。読み込み直すと、もう一度試します。');
      else if (daily) sayOfDaily(`今日のデイリー (${dailyDay}) を遊んでいます。タイトルでモードを選ぶと、そのモードのデイリーが始まります。`);
      return ticket;
    });
}

function start() {
  fit();
  placeProgressTab();
  const replay = replayAsked();
  if (watching) {
    // Whose game it is, beside the field, where the panel leaves the field
    // most of its size (not in a window the field fills).
    const closed = Math.min(stage.clientWidth, stage.clientHeight * 4 / 3);
    const open = Math.min(stage.clientWidth - 48 - Math.min(380, innerWidth * 0.46), stage.clientHeight * 4 / 3);
    panelOpen = open >= closed * 3 / 4;
    if (watchedRun) lookForWatchedGame(watchedRun, noteWatchedGame);
    startWatching();
  }
  const data = download('mirutafu.data').then(response => bytesOf('mirutafu.data', response));
  const wasm = download('mirutafu.wasm');
  wasm.catch(fail);  // said at once, not only once the script asks for it
  // A run that plays holds the game's lock: asked for as soon as the game's
  // script has run, before main asks.
  Module.mirutafuWillPlay = !replay;
  const watched = replay && (replay.bytes ? Promise.resolve(replay.bytes) :
    download(replay.url, replay.name, replay.missing, replay.headers).then(response => bytesOf(replay.name, response)));
  // Online: a ticket taken while the game downloads (a second at most).
  if (dailyAsked && !playerName)
    sayOfDaily('今日のデイリーは世界ランキングに参加すると遊べます: 名前を入れて「参加する」を押してから、「今日のデイリー」を押してください。');
  const online = !replay && playerName ? takeTicket(dailyAsked).then(ticket =>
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
  // The game's script runs as soon as it is here, beside the downloads: its
  // data and its arguments are handed over before the WebAssembly's
  // instance, which is what lets the runtime start main.
  const ready = Promise.all([data, watched, online]);
  ready.catch(fail);
  let dataPackage = null;  // the runtime's buffer for the data, filled once here
  Module.getPreloadedPackage = (name, size) => (dataPackage = new ArrayBuffer(size));
  Module.arguments = [];  // the runtime keeps this array: the arguments go into it
  // The data into the runtime's buffer and the arguments into its array.
  const handOver = ([bytes, replayBytes, joining]) => {
    if (!dataPackage || bytes.byteLength !== dataPackage.byteLength)
      throw new Error('mirutafu.data がほかの版のものです: サイトのファイルがそろっているか確かめて、読み込み直してください');
    new Uint8Array(dataPackage).set(new Uint8Array(bytes));
    Module.arguments.push(...(replayBytes ? watchArguments('/watch.replay') : joining));
    // Beside the data's own step the runtime already holds.
    if (replayBytes)
      Module.preRun.push(() => Module.FS.writeFile('/watch.replay', new Uint8Array(replayBytes)));
  };
  Module.instantiateWasm = (imports, receive) => {
    compiled.then(module => Promise.all([WebAssembly.instantiate(module, imports).catch(broken), ready])
      .then(([made, given]) => {
        handOver(given);
        receive(made, module);
      }))
      .catch(fail);
    return {};
  };
  const script = document.createElement('script');
  script.src = 'mirutafu.js';
  // A script the page adds is fetched at a low priority, after the
  // downloads: the WebAssembly's instance waits for it.
  script.fetchPriority = 'high';
  script.onerror = () => download('mirutafu.js')
    .then(() => { throw new Error('mirutafu.js を読み込めませんでした'); }).catch(fail);
  document.body.appendChild(script);
}

// Offline play and installing to a home screen: the service worker keeps
// the site (served over http(s) only; a page opened from a file has none).
// Registered a second after the game shows its first picture: what it keeps
// comes from the browser's cache the start filled, and its work stays out of
// the way of the first frames reaching the screen.
function keepOffline() {
  if (!('serviceWorker' in navigator) || !location.protocol.startsWith('http')) return;
  navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' })
    .catch(error => console.warn('ミルタフ: no offline play:', error));
}
new PerformanceObserver((entries, observer) => {
  if (!entries.getEntriesByName('mirutafu-first-picture').length) return;
  observer.disconnect();
  setTimeout(keepOffline, 1000);
}).observe({ type: 'mark' });
// A start that fails shows no picture: the site is kept for offline play all the same.
window.addEventListener('load', () => setTimeout(keepOffline, 10000));

// The runtime ends the program by throwing its ExitStatus (終了, a watch's
// end): the end the page shows, not an error.
const isExit = reason => reason && reason.name === 'ExitStatus';
window.addEventListener('unhandledrejection', event => { if (isExit(event.reason)) event.preventDefault(); });
window.addEventListener('error', event => {
  if (isExit(event.error)) {
    event.preventDefault();
    return;
  }
  if (!failed) showMessage('ミルタフ: ページでエラーが起きました: ' + event.message);
});

// Opened as a file, nothing is started (index.html says why).
// The game's files are asked for as soon as this script runs: the first
// paint needs none of them (the page's own text and style are in the HTML),
// and every millisecond before the WebAssembly arrives is one the title
// waits. The panels' requests wait for that paint: what the player reads
// first is drawn before them, and the game's files have the connections
// first.
if (location.protocol !== 'file:') {
  try {
    start();
  } catch (error) {
    fail(error);
  }
  if (performance.getEntriesByType('paint').length > 0) refreshPanels(true);
  else requestAnimationFrame(() => setTimeout(() => refreshPanels(true)));
}
