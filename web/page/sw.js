// Keeps the game's files for play without a network, one build at a time. build.json, written by
// the build, names the build and lists its files with their digests. A build is fetched whole into
// a cache of its own, each file checked against its digest, and marked complete last; a page is
// given every file from one complete build, the one it was opened with, so it never mixes two. Each
// visit online checks build.json first: a new build that arrives whole is opened at once, and one
// that does not (a file missing, a server error, a digest that does not match) leaves the kept
// build playing.
'use strict';
const prefix = 'tiltshot-';
const completeMark = 'build-complete';
const updateWait = 15000;  // ms a visit waits for a new build before opening the kept one

// The build each page was opened with, by client id: its later requests come from the same cache.
const opened = new Map();

// Reads the build on the server: {build, files: {name: digest}}.
async function serverBuild() {
  const response = await fetch('build.json', {cache: 'no-store'});
  if (!response.ok) throw new Error(`build.json: HTTP ${response.status}`);
  return response.json();
}

// The newest cache holding a whole build, by name, or null.
async function newestBuild() {
  const names = (await caches.keys()).filter((name) => name.startsWith(prefix)).reverse();
  for (const name of names) {
    if (await (await caches.open(name)).match(completeMark)) return name;
  }
  return null;
}

// Fetches every file of the build, each checked against its digest, into the build's own cache,
// then marks it complete; a failure leaves no cache behind. A file the browser already holds (the
// page that registered this worker has just loaded it) is only checked with the server, not sent again.
async function fetchWhole(name, files) {
  const cache = await caches.open(name);
  try {
    const responses = await Promise.all(Object.entries(files).map(async ([file, digest]) => {
      // The page is opened by its folder's address, under which the browser holds it.
      const address = file === 'index.html' ? './' : file;
      const response = await fetch(new Request(address, {cache: 'no-cache', integrity: digest}));
      if (!response.ok) throw new Error(`${file}: HTTP ${response.status}`);
      return [file, response];
    }));
    for (const [file, response] of responses) await cache.put(file, response);
    await cache.put(completeMark, new Response(name));
  } catch (error) {
    await caches.delete(name);
    throw error;
  }
}

// Drops every build but the newest and those that open pages still use.
async function dropOldBuilds(newest) {
  const live = new Set((await self.clients.matchAll({includeUncontrolled: true})).map((client) => client.id));
  for (const [client, name] of opened) if (!live.has(client)) opened.delete(client);
  const used = new Set(opened.values());
  for (const name of await caches.keys()) {
    if (name.startsWith(prefix) && name !== newest && !used.has(name)) await caches.delete(name);
  }
}

// Caches the server's build whole unless it is already; answers its cache's name.
async function keepServerBuild() {
  const {build, files} = await serverBuild();
  const name = prefix + build;
  if (!(await (await caches.open(name)).match(completeMark))) await fetchWhole(name, files);
  await dropOldBuilds(name);
  return name;
}

// The server's build if it can be kept whole in time, else the newest kept one.
async function buildToOpen(event) {
  const update = keepServerBuild();
  event.waitUntil(update.catch(() => {}));
  const inTime = new Promise((resolve) => setTimeout(() => resolve(null), updateWait));
  const name = await Promise.race([update, inTime]).catch(() => null);
  return name || newestBuild();
}

async function openPage(event) {
  const name = await buildToOpen(event);
  const page = name && await (await caches.open(name)).match('index.html');
  if (!page) return fetch(event.request);  // nothing kept yet
  opened.set(event.resultingClientId, name);
  return page;
}

async function pageFile(event) {
  const name = opened.get(event.clientId) || await newestBuild();
  // The page this one replaced is gone by now: its build may go too.
  event.waitUntil(newestBuild().then((newest) => newest && dropOldBuilds(newest)).catch(() => {}));
  const found = name && await (await caches.open(name)).match(event.request, {ignoreSearch: true});
  return found || fetch(event.request);
}

self.addEventListener('install', (event) => {
  event.waitUntil(keepServerBuild().then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

// The game's page itself: the folder the service worker serves, or its index.html.
function isGamePage(url) {
  const folder = new URL('./', self.location.href).pathname;
  return url.pathname === folder || url.pathname === folder + 'index.html';
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin || url.pathname.endsWith('/build.json')) return;
  // The world table's answers are never the build's.
  if (url.pathname.startsWith(new URL('api/', self.location.href).pathname)) return;
  if (request.mode === 'navigate') {
    // Other pages beside the game (a benchmark's, a test's) are not the build's.
    if (isGamePage(url)) event.respondWith(openPage(event));
    return;
  }
  event.respondWith(pageFile(event));
});
