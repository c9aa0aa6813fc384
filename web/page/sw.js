// Keeps the game's files for play without a network. build.json, written by the build, names the
// build (a digest of its files) and lists them; each build is kept whole in a cache of its own,
// marked complete once every file is in, and the older ones go. Each visit online checks
// build.json, so a new build replaces the cached one on the next visit.
'use strict';
const prefix = 'tiltshot-';
const completeMark = 'build-complete';

// Reads the build on the server: {build, files}.
async function serverBuild() {
  const response = await fetch('build.json', {cache: 'no-store'});
  if (!response.ok) throw new Error(`build.json: HTTP ${response.status}`);
  return response.json();
}

// The newest cache holding a whole build, or null.
async function newestBuild() {
  const names = (await caches.keys()).filter((name) => name.startsWith(prefix)).reverse();
  for (const name of names) {
    const cache = await caches.open(name);
    if (await cache.match(completeMark)) return cache;
  }
  return null;
}

// Caches the server's build whole unless it is already, then drops every other build.
async function keepServerBuild() {
  const {build, files} = await serverBuild();
  const name = prefix + build;
  const cache = await caches.open(name);
  if (!(await cache.match(completeMark))) {
    await cache.addAll(files.map((file) => new Request(file, {cache: 'reload'})));
    await cache.put(completeMark, new Response(build));
  }
  for (const other of await caches.keys()) {
    if (other.startsWith(prefix) && other !== name) await caches.delete(other);
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(keepServerBuild().then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

// The network first, so that a player online always gets the newest build whole; the cache when
// there is no network. A cache holds one build, so offline play never mixes two.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  const fromNetwork = fetch(request);
  if (request.mode === 'navigate') {
    event.waitUntil(fromNetwork.then(() => keepServerBuild()).catch(() => {}));
  }
  event.respondWith(fromNetwork.catch(async () => {
    const cache = await newestBuild();
    const found = cache && (await cache.match(request, {ignoreSearch: true}) ||
      (request.mode === 'navigate' ? await cache.match('index.html') : undefined));
    return found || Response.error();
  }));
});
