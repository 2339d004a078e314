// The page's files kept in the browser, so that the page starts without a network: each is
// fetched from the network while there is one (and kept anew), and taken from the cache when not.
'use strict';

const CACHE = 'corvalune';
const FILES = ['./', 'index.html', 'page.js', 'corvalune.js', 'corvalune.wasm', 'zeus.bmp', 'icon.png',
               'manifest.webmanifest', 'icons/64x64.png', 'icons/128x128.png', 'icons/256x256.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(event.request);
      if (response.ok) await cache.put(event.request, response.clone());
      return response;
    } catch (error) {
      // No network: the kept file, or, where there is none, the browser's own failure.
      return (await cache.match(event.request, {ignoreSearch: true})) || Response.error();
    }
  })());
});
