// The browser's system layer, run as the game's script ends (emcc --post-js),
// while its WebAssembly is still being instantiated: the game's lock (where
// the page says the run plays) and the game directory's database are asked
// for ahead, so that main finds them. The database: a new profile's is made
// on disk then (8 to 10 ms); IDBFS keeps an open database by its mount point,
// and the mount waits for this (system_browser.cpp). A database that cannot
// be opened is left to the mount, which says why.

// The game's lock, held until the tab closes: asked for once, true if this
// tab holds it (TakeInstanceLock; with no Web Locks there is nothing to
// coordinate with).
Module.mirutafuTakeLock = function() {
  if (!Module.mirutafuLockAsked) {
    Module.mirutafuLockAsked = !navigator.locks ? Promise.resolve(true) : new Promise(function(resolve) {
      navigator.locks.request('io.github.mirutafu.Mirutafu', {ifAvailable: true}, function(lock) {
        resolve(!!lock);
        return lock ? new Promise(function() {}) : undefined;
      });
    });
  }
  return Module.mirutafuLockAsked;
};
if (Module.mirutafuWillPlay)
  Module.mirutafuTakeLock();

// IDBFS aborts the whole program where there is no IndexedDB at all (turned
// off, or a private window that has none): the mount says so instead.
Module.mirutafuHasIndexedDB =
  !!(window.indexedDB || window.mozIndexedDB || window.webkitIndexedDB || window.msIndexedDB);
Module.mirutafuStorageOpened = new Promise(function(resolve) {
  if (!Module.mirutafuHasIndexedDB)
    return resolve();
  IDBFS.getDB('/game', function() { resolve(); });
});
