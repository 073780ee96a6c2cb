// Watching a kept game: which replay (?watch=RUN from the ranking server,
// ?watch=file chosen by the player, ?replay=PATH of this site; &t=SECONDS
// to start that far in), whose game it is, the watched hand drawn by the
// page on a layer of its own over the field (the game's frames stay as they
// are), and pause and seek by the second.
import { keyHandedToWatch } from './game_notes.js';
import { applySound } from './controls.js';
import { showMessage } from './messages.js';
import { kModeTitles } from './world_panel.js';

const search = new URLSearchParams(location.search);
const watchingText = document.getElementById('watching');
const controls = document.getElementById('watch-controls');
const pauseButton = document.getElementById('watch-pause');
const seek = document.getElementById('watch-seek');
const seekTime = document.getElementById('watch-time');
const layer = document.getElementById('hand-layer');

export const watchedRun = (() => {
  const run = search.get('watch');
  return run && run !== 'file' ? run : null;
})();
export const watching = search.has('watch') || search.has('replay');
const fromSecond = (() => {
  const asked = Number(search.get('t'));
  return Number.isInteger(asked) && asked > 0 && asked <= 86400 ? asked : 0;
})();

let watchedGame = null;
let skippedNote = '';
function showAbout() {
  if (!watching) return;
  const about = watchedGame
    ? `${watchedGame.name} さんのゲーム: ${kModeTitles[watchedGame.mode] || watchedGame.mode}・${watchedGame.score} 点・${new Date(watchedGame.date).toLocaleDateString('sv-SE')}`
    : 'リプレイを見ています。';
  watchingText.textContent = skippedNote ? `${about}\n${skippedNote}` : about;
  watchingText.hidden = false;
}

// The rankings' entry of the watched run: whose, which mode, its score and day.
export function noteWatchedGame(entry) {
  watchedGame = entry;
  showAbout();
}

// The game said how much came before the watched game's countdown.
export function noteSkipped(seconds) {
  skippedNote = `ゲームの前の ${seconds} 秒 (タイトル画面など) は飛ばしています。`;
  showAbout();
}

// The replay asked for: its name for messages, and where its bytes come
// from (a URL with the headers to send, or the bytes themselves); null when
// none is.
export function replayAsked() {
  const watch = search.get('watch');
  if (watch === 'file') {
    const text = atob(sessionStorage.getItem('mirutafu-watch') || '');
    return { name: '選んだリプレイ', bytes: Uint8Array.from(text, c => c.charCodeAt(0)).buffer };
  }
  if (watch !== null) {
    if (!/^[1-9][0-9]{0,17}$/.test(watch))
      throw new Error(`見るゲームの番号が正しくありません: ${watch}`);
    // A game not ranked is its owner's (the key handed by the panel) and a
    // moderator's (the moderation page's token, this tab's) to watch.
    const headers = {};
    const token = sessionStorage.getItem('moderator-token');
    if (token) headers.Authorization = `Bearer ${token}`;
    const key = keyHandedToWatch(watch);
    if (key) headers['X-Player-Key'] = key;
    return { name: `ランキングのゲーム ${watch} のリプレイ`, url: new URL(`/api/v1/replays/${watch}`, location.href).href,
             headers, missing: `ランキングにゲーム ${watch} はありません。ランキングから見るゲームを選び直してください` };
  }
  const asked = search.get('replay');
  if (asked === null) return null;
  const url = new URL(asked, location.href);
  if (url.origin !== location.origin)
    throw new Error(`リプレイはこのサイトにあるものだけを見られます: ${asked}`);
  return { name: asked, url: url.href };
}

// The game's arguments for the replay written at `path`.
export const watchArguments = path =>
  fromSecond ? ['--replay', path, '--from', String(fromSecond)] : ['--replay', path];

// --- Pause and seek --------------------------------------------------------

const clock = seconds => `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;
let paused = false;

function setPaused(hold) {
  paused = hold;
  Module.mirutafuHeld = hold;
  if (!hold && Module.mirutafuRelease) Module.mirutafuRelease();
  applySound(hold);
  pauseButton.textContent = hold ? '再生' : '一時停止';
  pauseButton.setAttribute('aria-pressed', String(hold));
}
export const watchPaused = () => paused;

pauseButton.addEventListener('click', () => setPaused(!paused));

// A seek starts the watch again that many seconds in (the frames before run
// unseen, as fast as they go), once the slider rests: the arrow keys step it
// a second at a time without a start at every step.
let seekTimer = null;
seek.addEventListener('change', () => {
  clearTimeout(seekTimer);
  seekTimer = setTimeout(() => {
    const asked = new URLSearchParams(location.search);
    asked.set('t', seek.value);
    location.search = asked.toString();
  }, 600);
});

// --- The watched hand ------------------------------------------------------

// The pointer (an arrow) where the watched hand is, a ring while a button
// is down (a click, or a tap), drawn at the layer's own pixels.
function drawHand(hand) {
  const canvas = document.getElementById('canvas');
  const box = canvas.getBoundingClientRect();
  const scale = window.devicePixelRatio || 1;
  const width = Math.round(box.width * scale), height = Math.round(box.height * scale);
  if (layer.width !== width || layer.height !== height) {
    layer.width = width;
    layer.height = height;
  }
  layer.style.left = `${canvas.offsetLeft}px`;
  layer.style.top = `${canvas.offsetTop}px`;
  layer.style.width = `${box.width}px`;
  layer.style.height = `${box.height}px`;
  const draw = layer.getContext('2d');
  draw.clearRect(0, 0, width, height);
  if (!hand) return;
  const x = (hand.x + 0.5) * width / 640, y = (hand.y + 0.5) * height / 480;
  const unit = Math.max(1, width / 640) * 1.2;
  if (hand.pressed) {
    draw.beginPath();
    draw.arc(x, y, 14 * unit, 0, 2 * Math.PI);
    draw.fillStyle = 'rgba(255, 140, 0, 0.35)';
    draw.fill();
    draw.lineWidth = 3 * unit;
    draw.strokeStyle = 'rgba(200, 80, 0, 0.9)';
    draw.stroke();
  }
  draw.beginPath();
  draw.moveTo(x, y);
  draw.lineTo(x, y + 17 * unit);
  draw.lineTo(x + 4.5 * unit, y + 13 * unit);
  draw.lineTo(x + 8 * unit, y + 20 * unit);
  draw.lineTo(x + 11 * unit, y + 18.5 * unit);
  draw.lineTo(x + 7.5 * unit, y + 12 * unit);
  draw.lineTo(x + 13 * unit, y + 12 * unit);
  draw.closePath();
  draw.fillStyle = '#fff';
  draw.fill();
  draw.lineWidth = 1.5 * unit;
  draw.strokeStyle = '#000';
  draw.stroke();
}

let lastFrame = -1;
function follow() {
  const hand = window.Module && Module.mirutafuWatched;
  if (hand && hand.frame !== lastFrame) {
    lastFrame = hand.frame;
    const total = Math.max(1, Math.ceil((hand.last - hand.first) / 60));
    const at = Math.min(total, Math.max(0, Math.floor((hand.frame - hand.first) / 60)));
    if (Number(seek.max) !== total) seek.max = String(total);
    if (document.activeElement !== seek) seek.value = String(at);
    seekTime.textContent = `${clock(at)} / ${clock(total)}`;
    seek.setAttribute('aria-valuetext', `${at} 秒 / ${total} 秒`);
    controls.hidden = false;
    drawHand(hand);
  }
  if (!ended) requestAnimationFrame(follow);
}

let ended = false;
export function startWatching() {
  if (!watching) return;
  layer.hidden = false;
  showAbout();
  requestAnimationFrame(follow);
}

// The watched run is over: no pointer left over the page of the end.
export function endWatching() {
  ended = true;
  layer.hidden = true;
  controls.hidden = true;
}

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
