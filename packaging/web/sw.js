// The site's files kept for play offline. Each build names its own cache
// (its files' hash, written in by tools/build_web.sh), so a new build
// installs afresh and the old cache goes: a player is never held on an old
// game by an old cache.
const CACHE = 'mirutafu-@SITE_HASH@';
const FILES = [@SITE_FILES@];

self.addEventListener('install', event => {
  event.waitUntil(caches.open(CACHE)
    .then(cache => cache.addAll(FILES.map(file => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(keys => Promise.all(keys.filter(key => key.startsWith('mirutafu-') && key !== CACHE)
                                  .map(key => caches.delete(key))))
    .then(() => self.clients.claim()));
});

// The network first, so a new build is seen at once when online; the cache
// when the network cannot answer.
self.addEventListener('fetch', event => {
  if (event.request.method !== 'GET') return;
  event.respondWith(fetch(event.request)
    .then(response => {
      if (response.ok && new URL(event.request.url).origin === self.location.origin) {
        const copy = response.clone();
        caches.open(CACHE).then(cache => cache.put(event.request, copy));
      }
      return response;
    })
    .catch(() => caches.match(event.request, { ignoreSearch: true })
      .then(found => found || Promise.reject(new Error('offline')))));
});
