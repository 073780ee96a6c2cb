// The browser's system layer, run as the game's script ends (emcc --post-js),
// while its WebAssembly is still being instantiated: the game directory's
// database is opened ahead (a new profile's is made on disk then, 8 to 10 ms),
// so that the mount at the start of main finds it open. IDBFS keeps an open
// database by its mount point; the mount waits for this (system_browser.cpp).
// A database that cannot be opened is left to the mount, which says why.
Module.mirutafuStorageOpened = new Promise(function(resolve) {
  if (!(window.indexedDB || window.mozIndexedDB || window.webkitIndexedDB || window.msIndexedDB))
    return resolve();
  IDBFS.getDB('/game', function() { resolve(); });
});
