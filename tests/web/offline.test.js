// Installable and playable offline: the web app manifest, and the service worker's cache of the
// build, which the page falls back on with no network and which a new build replaces.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve} = require('../../web/serve.js');
const w = require('./browser.js');

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

test('the manifest names the game, shows standalone in landscape, and its icons are the PNGs it claims', async () => {
  const game = await w.openGame(session);
  const {page} = game;
  try {
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel=manifest]');
      const response = await fetch(link.href);
      const body = await response.json();
      const icons = [];
      for (const icon of body.icons) {
        const image = new Image();
        image.src = new URL(icon.src, link.href).href;
        await image.decode();
        icons.push({type: icon.type, sizes: icon.sizes, found: `${image.naturalWidth}x${image.naturalHeight}`,
          contentType: (await fetch(image.src)).headers.get('content-type')});
      }
      return {type: response.headers.get('content-type'), body, icons};
    });
    assert.equal(manifest.type, 'application/manifest+json');
    assert.equal(manifest.body.name, 'tiltshot');
    assert.equal(manifest.body.display, 'standalone');
    assert.equal(manifest.body.orientation, 'landscape');
    assert.equal(manifest.body.start_url, './');
    for (const icon of manifest.icons.filter((i) => i.type === 'image/png')) {
      assert.equal(icon.found, icon.sizes, 'an icon as large as it says');
      assert.equal(icon.contentType, 'image/png');
    }
    assert.deepEqual(manifest.icons.filter((i) => i.type === 'image/png').map((i) => i.sizes), ['192x192', '512x512']);
  } finally {
    await game.close();
  }
});

// A copy of the build served on a port of its own, so that the server can go away and come back;
// failing maps a file's path to the HTTP status the server answers it with instead.
async function servedCopy() {
  const failing = new Map();
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tiltshot-web-'));
  for (const name of fs.readdirSync(w.buildDir)) {
    if (['obj', 'host', 'bench', 'unit'].includes(name)) continue;
    fs.cpSync(path.join(w.buildDir, name), path.join(folder, name), {recursive: true});
  }
  const handler = (request, response, files) => {
    const status = failing.get(new URL(request.url, 'http://localhost').pathname);
    if (status) response.writeHead(status).end();
    else files(request, response);
  };
  let server = await serve(folder, 0, handler);
  const port = server.address().port;
  return {
    folder,
    failing,
    url: `http://127.0.0.1:${port}/`,
    async stop() {
      const closed = new Promise((resolve) => server.close(resolve));
      server.closeAllConnections();  // the browser's kept-alive connections too: the server is gone
      await closed;
      server = null;
    },
    async start() { server = await serve(folder, port, handler); },
    async remove() {
      if (server) await this.stop();
      fs.rmSync(folder, {recursive: true, force: true});
    },
  };
}

// Waits until the game's complete caches (named, and holding the page) and whether a service
// worker controls the page pass the test; answers them.
async function waitForCache(page, passes, timeout = 30000) {
  const start = Date.now();
  for (;;) {
    const state = await page.evaluate(async () => {
      const names = [];
      for (const name of await caches.keys()) {
        if (name.startsWith('tiltshot-') && await (await caches.open(name)).match('index.html')) names.push(name);
      }
      return {caches: names, controlled: !!navigator.serviceWorker.controller};
    });
    if (passes(state)) return state;
    assert.ok(Date.now() - start < timeout, `caches never as wanted: ${JSON.stringify(state)}`);
    await page.waitForTimeout(200);
  }
}

// The build mark the test put in the page, if any.
async function builtAs(page) {
  return page.evaluate(() => (document.querySelector('meta[name=build]') || {}).content || null);
}

// Makes the served copy a new build named "rebuilt": its page marked, build.json listing it.
function rebuild(folder) {
  const html = path.join(folder, 'index.html');
  fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('<title>', '<meta name="build" content="rebuilt"><title>'));
  const list = path.join(folder, 'build.json');
  const build = JSON.parse(fs.readFileSync(list, 'utf8'));
  build.build = 'rebuilt';
  build.files['index.html'] = 'sha256-' + crypto.createHash('sha256').update(fs.readFileSync(html)).digest('base64');
  fs.writeFileSync(list, JSON.stringify(build));
}

// Reloads with no network at all: the browser offline and the server gone.
async function reloadOffline(game, site) {
  await site.stop();
  await game.context.setOffline(true);
  await game.page.reload();
  await w.waitForHud(game.page);
}

test('after a first visit the game loads and plays with no network, and a new build replaces the cached one', {timeout: 300000}, async () => {
  const site = await servedCopy();
  const game = await w.openGame(session, {url: site.url});
  const {page} = game;
  try {
    const first = await waitForCache(page, (state) => state.controlled && state.caches.length === 1);
    assert.match(first.caches[0], /^tiltshot-[0-9a-f]{16}$/);

    await reloadOffline(game, site);
    assert.equal(await page.evaluate(() => navigator.onLine), false);
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    await page.keyboard.down('w');
    await w.waitForPicture(page, 'bullets, offline',
      (picture) => picture.find(w.isBulletHead, {x: 0, y: 0, w: w.width, h: 440}).count > 0);
    await page.keyboard.up('w');
    assert.deepEqual(game.problems.filter((p) => !/request failed|ERR_INTERNET_DISCONNECTED/.test(p)), []);

    rebuild(site.folder);
    await game.context.setOffline(false);
    await site.start();
    game.problems.length = 0;
    await page.reload();
    await w.waitForHud(page);
    assert.equal(await builtAs(page), 'rebuilt', 'online, the new build at once');
    await waitForCache(page, (state) => state.caches.join() === 'tiltshot-rebuilt');

    await reloadOffline(game, site);
    assert.equal(await builtAs(page), 'rebuilt', 'offline, the new build from the cache');
  } finally {
    await game.close();
    await site.remove();
  }
});

// A new build that cannot be had whole: each case leaves the kept build playing, whole, with no
// file of the new one in it.
const brokenBuilds = [
  {what: 'a file of the new build missing', spoil: (site) => fs.rmSync(path.join(site.folder, 'page', 'keys.js'))},
  {what: 'the server failing one file (HTTP 503)', spoil: (site) => site.failing.set('/index.wasm', 503)},
  {what: 'the server failing the build list (HTTP 500)', spoil: (site) => site.failing.set('/build.json', 500)},
  {what: 'a file changed after the list was made', spoil: (site) => fs.appendFileSync(path.join(site.folder, 'index.js'), '\n')},
];

test('a new build that cannot be had whole leaves the kept build playing', {timeout: 300000}, async () => {
  for (const broken of brokenBuilds) {
    const site = await servedCopy();
    const game = await w.openGame(session, {url: site.url});
    const {page} = game;
    try {
      const kept = await waitForCache(page, (state) => state.controlled && state.caches.length === 1);
      rebuild(site.folder);
      broken.spoil(site);
      game.problems.length = 0;
      await page.reload();
      await w.waitForHud(page);
      assert.equal(await builtAs(page), null, `${broken.what}: the kept build opens`);
      await page.keyboard.press('Space');
      await w.waitForPaused(page, false);
      assert.deepEqual(game.problems, [], broken.what);
      const now = await waitForCache(page, () => true);
      assert.deepEqual(now.caches, kept.caches, `${broken.what}: only the kept build is cached`);
    } finally {
      await game.close();
      await site.remove();
    }
  }
});
