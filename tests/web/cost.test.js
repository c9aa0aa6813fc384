// What the page costs a player: a first visit downloads each file once, compressed (the service
// worker keeps what the page has just loaded).
'use strict';
const {test, before, after} = require('node:test');
const fs = require('fs');
const assert = require('node:assert/strict');
const {serve} = require('../../web/serve.js');
const w = require('./browser.js');

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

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
    for (const name of ['/index.js', '/index.wasm', '/index.data', '/make_sounds.wasm', '/page/state.js']) {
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
    assert.ok(total <= 300 * 1024, `a first visit costs at most 300 KB: ${total} bytes`);
  } finally {
    await context.close();
    await new Promise((resolve) => server.close(resolve));
  }
});

test('the sounds the page makes are the native game\'s files, byte for byte', async () => {
  const makeSounds = require(`${w.buildDir}/make_sounds.js`);
  // Handed its program: this Emscripten's loader cannot fetch a file path under node.
  const maker = await makeSounds({noInitialRun: true, wasmBinary: fs.readFileSync(`${w.buildDir}/make_sounds.wasm`)});
  maker.FS.mkdir('/sounds');
  assert.equal(maker.callMain(['/sounds']), 0);
  const native = `${w.buildDir}/host/data`;
  const names = fs.readdirSync(native).filter((name) => name.endsWith('.wav')).sort();
  assert.deepEqual(maker.FS.readdir('/sounds').filter((name) => name.endsWith('.wav')).sort(), names);
  for (const name of names) {
    assert.ok(Buffer.from(maker.FS.readFile(`/sounds/${name}`)).equals(fs.readFileSync(`${native}/${name}`)), `${name} differs`);
  }
});
