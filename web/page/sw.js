// Keeps the game's files for play without a network. Each build has its own cache, named by a
// digest of its files written in at build time: a changed build changes this file, so the
// browser installs it on the next visit and the old cache goes.
'use strict';
const build = 'BUILD_DIGEST';
const cacheName = 'tiltshot-' + build;
const files = ['./', 'index.html', 'index.js', 'index.wasm', 'index.data', 'icon.svg', 'icons/192.png',
  'icons/512.png', 'manifest.webmanifest', 'page/page.css', 'page/state.js', 'page/keys.js', 'page/pads.js',
  'page/touch.js'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName)
    .then((cache) => cache.addAll(files.map((file) => new Request(file, {cache: 'reload'}))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('tiltshot-') && name !== cacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The network first, so that a player online always gets the newest build whole; the cache when
// there is no network. The cache holds one build only, written at install, so offline play never
// mixes two builds.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).catch(() => caches.open(cacheName)
    .then((cache) => cache.match(request, {ignoreSearch: true})
      .then((found) => found || (request.mode === 'navigate' ? cache.match('index.html') : undefined)))
    .then((found) => found || Response.error())));
});
