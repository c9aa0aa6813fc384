// What the page costs a player: a first visit downloads each file once, compressed (the service
// worker keeps what the page has just loaded), and a paused page draws nothing until something
// reaches it.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {serve} = require('../../web/serve.js');
const w = require('./browser.js');

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

// Counts the WebGL draw calls the page makes, from the context itself.
function countDrawCalls() {
  window.drawCalls = 0;
  for (const name of ['drawArrays', 'drawElements']) {
    const draw = WebGLRenderingContext.prototype[name];
    WebGLRenderingContext.prototype[name] = function(...args) {
      window.drawCalls++;
      return draw.apply(this, args);
    };
  }
}

// Draw calls over the page's next count frames.
async function drawCallsOver(page, count) {
  return page.evaluate((frames) => new Promise((resolve) => {
    const first = window.drawCalls;
    const step = () => (--frames <= 0 ? resolve(window.drawCalls - first) : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), count);
}

test('a paused page draws nothing, and draws again at once when the picture can change', async () => {
  const game = await w.openGame(session, {initScript: countDrawCalls});
  const {page} = game;
  try {
    assert.equal(await w.gamePaused(page), true, 'the game starts paused');
    // Two seconds of frames at 60 a second.
    assert.equal(await drawCallsOver(page, 120), 0, 'the start screen, paused, draws nothing');
    // Each of these can change the picture: it is drawn again, then left alone again.
    const changes = [
      ['the calm view switched', null],
      ['an arrow key, which a paused game ignores', null],
      ['the context lost and given back', () => {
        const lose = Module.canvas.getContext('webgl').getExtension('WEBGL_lose_context');
        window.restoreContext = () => lose.restoreContext();
        lose.loseContext();
      }],
    ];
    for (const [what, change] of changes) {
      const before = await page.evaluate(() => window.drawCalls);
      if (change) await page.evaluate(change);
      else if (what.startsWith('the calm')) await page.click('#calm');
      else await page.keyboard.press('ArrowLeft');
      if (what.startsWith('the context')) {
        await w.waitUntil(page, 'the picture lost', () => Module._webPictureLost() === 1);
        await page.evaluate(() => window.restoreContext());
      }
      await w.waitUntil(page, `a picture drawn after ${what}`, (n) => window.drawCalls > n, before);
      assert.equal(await drawCallsOver(page, 60), 0, `nothing drawn once ${what} is shown`);
    }
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    assert.ok(await drawCallsOver(page, 30) > 0, 'a running game draws');
    await page.keyboard.press('Space');
    await w.waitForPaused(page, true);
    await w.waitForFrames(page, 2);
    assert.equal(await drawCallsOver(page, 60), 0, 'paused during play, nothing drawn');
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

test('a first visit downloads each file once, compressed', async () => {
  // Bytes sent by path, as the server writes them.
  const sent = new Map();
  const handler = (request, response, files) => {
    // The page by its folder and by its name is one file.
    const pathname = new URL(request.url, 'http://localhost').pathname.replace(/\/$/, '/index.html');
    const record = sent.get(pathname) || {bodies: 0, bytes: 0, codings: new Set()};
    sent.set(pathname, record);
    const writeHead = response.writeHead.bind(response);
    let coding = 'none';
    response.writeHead = (status, headers) => {
      if (headers && headers['Content-Encoding']) coding = headers['Content-Encoding'];
      return writeHead(status, headers);
    };
    const write = response.write.bind(response);
    const end = response.end.bind(response);
    const count = (chunk) => { if (chunk && typeof chunk !== 'function') record.bytes += Buffer.byteLength(chunk); };
    response.write = (chunk, ...rest) => { count(chunk); return write(chunk, ...rest); };
    response.end = (chunk, ...rest) => {
      count(chunk);
      if (response.statusCode === 200) {
        record.bodies++;
        record.codings.add(coding);
      }
      return end(chunk, ...rest);
    };
    files(request, response);
  };
  const server = await serve(w.buildDir, 0, handler);
  const context = await session.browser.newContext({viewport: {width: 800, height: 600}});
  try {
    const page = await context.newPage();
    await page.addInitScript(w.pageHooks);
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await w.waitForHud(page);
    // The service worker has kept the whole build.
    await w.waitUntil(page, 'the build kept for offline play', async () => {
      for (const name of await caches.keys()) {
        if (await (await caches.open(name)).match('build-complete')) return true;
      }
      return false;
    }, undefined, 60000);
    const build = require(`${w.buildDir}/build.json`);
    for (const file of Object.keys(build.files)) {
      assert.ok(sent.has('/' + file), `${file} was fetched`);
    }
    const bodies = [...sent].filter(([, record]) => record.bodies > 1).map(([name, record]) => `${name} ${record.bodies} times`);
    assert.deepEqual(bodies, [], 'no file sent twice');
    for (const name of ['/index.js', '/index.wasm', '/index.data', '/page/state.js']) {
      assert.ok(!sent.get(name).codings.has('none'), `${name} sent compressed (${[...sent.get(name).codings]})`);
    }
    // The browser's own record of the page's files agrees: fewer bytes came than it decoded.
    const wasm = await page.evaluate(() => performance.getEntriesByType('resource')
      .filter((entry) => entry.name.endsWith('/index.wasm')).map((entry) => [entry.encodedBodySize, entry.decodedBodySize]));
    assert.equal(wasm.length, 1);
    assert.ok(wasm[0][0] < wasm[0][1] / 2, `index.wasm came compressed: ${wasm[0]}`);
    const total = [...sent.values()].reduce((sum, record) => sum + record.bytes, 0);
    console.log(`first visit: ${total} bytes in all; ` +
      [...sent].map(([name, record]) => `${name} ${record.bytes}`).join(', '));
  } finally {
    await context.close();
    await new Promise((resolve) => server.close(resolve));
  }
});
