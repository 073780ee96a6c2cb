// What the game keeps and knows, asked of the game itself (its answers to
// the page's questions, online/page_answers.cpp) rather than known twice:
// the server's reasons in Japanese, the games it sent; and the player's key
// in the game's storage.

const running = () => window.Module && Module.calledRun && typeof Module._mirutafu_ask === 'function';

// Called directly: the game is mostly waiting for its next frame, where
// Module.ccall would take the call for an asynchronous one.
function ask(name, asked = '') {
  if (!running()) return '';
  const namePointer = Module.allocateUTF8(name);
  const askedPointer = Module.allocateUTF8(asked);
  try {
    return Module.UTF8ToString(Module._mirutafu_ask(namePointer, askedPointer));
  } catch {
    return '';  // the game has ended: it answers nothing more
  } finally {
    Module._free(namePointer);
    Module._free(askedPointer);
  }
}

// The server's reason as the game tells a player, or the reason itself
// where the game knows no Japanese for it.
export const reasonInJapanese = reason => ask('reason-in-japanese', reason) || reason;

// The games sent to the world rankings: each mode's best and last, and the
// newest of all ({ run, mode, score }), as the game noted them.
export function sentGames() {
  const answer = ask('sent-games');
  const said = answer ? JSON.parse(answer) : { modes: {}, newest: null };
  const newestMode = said.newest;
  const latest = newestMode ? { ...said.modes[newestMode].last, mode: newestMode } : null;
  for (const [mode, games] of Object.entries(said.modes)) {
    games.best.mode = mode;
    games.last.mode = mode;
  }
  return { modes: said.modes, latest };
}

// The player's key as the game keeps it (64 hexadecimal digits), or '' when
// it has none yet.
export function keptKey() {
  try {
    const kept = Module.FS.readFile('/game/player.key', { encoding: 'utf8' }).trim();
    return /^[0-9a-f]{64}$/.test(kept) ? kept : '';
  } catch {
    return '';
  }
}

// The key, made where there is none yet: a player who joins before any
// online run. Written as the game writes it (the file, then IndexedDB),
// so the game's first online run finds it.
export async function playerKey() {
  const kept = keptKey();
  if (kept) return kept;
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  const key = Array.from(bytes, byte => byte.toString(16).padStart(2, '0')).join('');
  Module.FS.writeFile('/game/player.key', key + '\n');
  await new Promise((resolve, reject) => Module.FS.syncfs(false, error => error ? reject(error) : resolve()));
  return key;
}

// The key handed to this tab's watch of one of the player's own runs (one
// not ranked is its owner's to fetch), read by the watch and by its seeks.
const handedKey = run => `mirutafu-watch-key-${run}`;
export const handKeyToWatch = (run, key) => sessionStorage.setItem(handedKey(run), key);
export function keyHandedToWatch(run) {
  const key = sessionStorage.getItem(handedKey(run));
  return key && /^[0-9a-f]{64}$/.test(key) ? key : '';
}
