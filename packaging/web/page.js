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

document.getElementById('restart').addEventListener('click', () => location.reload());

// --- Downloading and starting the game ------------------------------------

// A file of the site, or an error that says which and why.
function download(url, name = url) {
  return fetch(url).then(
    response => {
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
    if (text.startsWith('ミルタフ: ')) showMessage(inJapanese(text));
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
  },
};

// ?replay=PATH: a replay kept on this site, watched (its last 35 seconds)
// in place of a game. Only this site's own: the page fetches nothing else.
function replayAsked() {
  const asked = new URLSearchParams(location.search).get('replay');
  if (asked === null) return null;
  const url = new URL(asked, location.href);
  if (url.origin !== location.origin)
    throw new Error(`リプレイはこのサイトにあるものだけを見られます: ${asked}`);
  return { name: asked, url: url.href };
}

function start() {
  const replay = replayAsked();
  const data = download('mirutafu.data').then(response => bytesOf('mirutafu.data', response));
  const wasm = download('mirutafu.wasm');
  wasm.catch(fail);  // said at once, not only once the script asks for it
  const watched = replay &&
    download(replay.url, replay.name).then(response => bytesOf(replay.name, response));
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
  Promise.all([data, watched]).then(([bytes, replayBytes]) => {
    Module.getPreloadedPackage = () => bytes;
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
