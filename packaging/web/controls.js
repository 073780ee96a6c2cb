// The page's own controls around the game: sound on or off (kept with the
// player's settings in this browser), the field full screen, and installing
// the game where the browser offers it.

const kSoundKey = 'mirutafu-sound';
const soundButton = document.getElementById('sound');
const fullscreenButton = document.getElementById('fullscreen');
const installButton = document.getElementById('install');

export const soundOn = () => localStorage.getItem(kSoundKey) !== 'off';

const audioContext = () => window.Module && Module.SDL2 && Module.SDL2.audioContext;

// Sound starts on the first tap or click (on a phone a tap's pointerup,
// touchend or click is what lets a page play sound, not its touchstart),
// unless the player turned it off. `held`: the frames are held (a paused
// watch), and the sound with them.
export function applySound(held = false) {
  const audio = audioContext();
  if (!audio) return;
  if (soundOn() && !held) {
    if (audio.state !== 'running') audio.resume();
  } else if (audio.state === 'running') {
    audio.suspend();
  }
}

function showSound() {
  soundButton.textContent = soundOn() ? '音: オン' : '音: オフ';
  soundButton.setAttribute('aria-pressed', String(soundOn()));
}

export function setUpControls(framesHeld) {
  for (const type of ['pointerup', 'touchend', 'click', 'keydown'])
    document.addEventListener(type, () => applySound(framesHeld()), { capture: true });
  showSound();
  soundButton.addEventListener('click', () => {
    localStorage.setItem(kSoundKey, soundOn() ? 'off' : 'on');
    showSound();
    applySound(framesHeld());
  });

  // The field alone on the whole screen; the browser's Esc leaves it.
  const stage = document.getElementById('stage');
  fullscreenButton.hidden = !document.fullscreenEnabled;
  fullscreenButton.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen().catch(() => { fullscreenButton.hidden = true; });
  });

  // Offered only where the browser would install the page.
  let offer = null;
  window.addEventListener('beforeinstallprompt', event => {
    event.preventDefault();
    offer = event;
    installButton.hidden = false;
  });
  installButton.addEventListener('click', async () => {
    if (!offer) return;
    offer.prompt();
    await offer.userChoice.catch(() => null);
    offer = null;
    installButton.hidden = true;
  });
  window.addEventListener('appinstalled', () => { installButton.hidden = true; });
}
