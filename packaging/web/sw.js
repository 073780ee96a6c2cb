// The site's files kept for play offline. Each build names its own cache
// (its files' hash, written in by tools/build_web.sh), so a new build
// installs afresh and the old cache goes: a player is never held on an old
// game by an old cache.
const CACHE = 'mirutafu-@SITE_HASH@';
// What play needs, no more (the pictures an install takes are the
// browser's to keep).
const FILES = [@SITE_FILES@];

// Kept from the browser's cache, which the start has just filled: each file
// is asked with its validator and confirmed (304), never downloaded twice.
self.addEventListener('install', event => {
  event.waitUntil(caches.open(CACHE)
    .then(cache => cache.addAll(FILES))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(keys => Promise.all(keys.filter(key => key.startsWith('mirutafu-') && key !== CACHE)
                                  .map(key => caches.delete(key))))
    .then(() => self.clients.claim()));
});

// A kept answer given offline, marked so: the page shows it with its time,
// never as live.
function markedOffline(found) {
  const headers = new Headers(found.headers);
  headers.set('X-Mirutafu-Offline-Copy', '1');
  return new Response(found.body, { status: found.status, statusText: found.statusText, headers });
}

// The network first, so a new build is seen at once when online; the cache
// when the network cannot answer.
self.addEventListener('fetch', event => {
  if (event.request.method !== 'GET') return;
  const url = new URL(event.request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith(fetch(event.request)
    .then(response => {
      if (response.ok) {
        const copy = response.clone();
        caches.open(CACHE).then(cache => cache.put(event.request, copy));
      }
      return response;
    })
    .catch(() => caches.match(event.request, { ignoreSearch: !url.pathname.startsWith('/api/') })
      .then(found => found ? (url.pathname.startsWith('/api/') ? markedOffline(found) : found)
                           : Promise.reject(new Error('offline')))));
});
