// The browser keeps the best games: the game over shows the table on the game's own final screen,
// a key plays again without a second end screen, and the table is still there after the reload.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const w = require('./browser.js');

// Game time runs faster than the wall clock (as in the long browser run), and two lives are enough
// (the page is known to be up by the spare one on the HUD).
const clockStepMs = 90;
const giveUpMs = 300000;
const nudgeEveryMs = 4000;
const tablePath = '/home/web_user/.local/share/tiltshot/scores';


// Counts the texts the browser's SDL_ttf renders (each through a canvas's fillText).
function countTextRenders() {
  window.textsRendered = 0;
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function(...args) {
    window.textsRendered++;
    return fillText.apply(this, args);
  };
}

// Counts the WebGL draw calls the page makes.
function countDrawCalls() {
  window.drawCalls = 0;
  const draw = WebGLRenderingContext.prototype.drawElements;
  WebGLRenderingContext.prototype.drawElements = function(...args) {
    window.drawCalls++;
    return draw.apply(this, args);
  };
}

// The stored table as the game reads it, once the page has loaded it from the browser's storage.
async function storedTable(page) {
  await page.waitForFunction(() => Module.scoresReady === true, null, {timeout: 30000});
  return page.evaluate((path) => {
    try { return FS.readFile(path, {encoding: 'utf8'}); } catch (e) { return null; }
  }, tablePath);
}

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

test('the final screen shows the table, a key plays again, and the table outlives the reload', {timeout: giveUpMs + 120000}, async () => {
  const context = await session.browser.newContext({viewport: {width: 800, height: 600}});
  await context.addInitScript(w.withLives, '2');
  await context.addInitScript(countTextRenders);
  await context.addInitScript(countDrawCalls);
  const game = await w.openGame({browser: {newContext: async () => context}, url: session.url}, {clockStepMs});
  const {page} = game;
  try {
    assert.equal(await storedTable(page), null, 'a new browser profile has no table');
    await page.keyboard.press('Space');
    const start = Date.now();
    await w.waitForFinalScreen(page, {firstNudgeMs: nudgeEveryMs, nudgeEveryMs, giveUpMs, pollMs: 200});
    const today = await page.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
    const written = `tiltshot-scores 1\n0 1 ${today}\nend\n`;
    assert.equal(await storedTable(page), written);
    // This game's row, the first, in yellow on the darkened world: HUD y 36 to 44 is pixels 134 to 154.
    let row = {count: 0};
    for (let tries = 0; tries < 50 && row.count < 10; tries++) {
      await page.waitForTimeout(100);
      row = (await w.readPicture(page)).find(([r, g, b]) => r > 180 && g > 180 && b < 100, {x: 100, y: 134, w: 440, h: 20});
    }
    assert.ok(row.count >= 10, 'the final screen shows no yellow row');
    // The final screen's texts stay the same: each is rendered once, not again every frame; and
    // once it is drawn the page draws nothing more until a key comes.
    const rendered = await page.evaluate(() => window.textsRendered);
    await w.waitForFrames(page, 20);
    assert.equal(await page.evaluate(() => window.textsRendered), rendered, 'texts rendered again on an unchanged final screen');
    await w.waitUntil(page, 'the game\'s loop asleep over the final screen', () => Module.pictureAsleep === true);
    const drawCalls = await page.evaluate(() => window.drawCalls);
    await w.waitForFrames(page, 60);
    assert.equal(await page.evaluate(() => window.drawCalls), drawCalls, 'an unchanged final screen drawn again');
    // After a moment a key leaves: the page loads a fresh game at once, no second end screen.
    await w.waitForFinalScreenLeavable(page);
    const reloaded = page.waitForEvent('load', {timeout: 30000});
    await page.keyboard.press('x');
    await reloaded;
    assert.equal(await w.shownScores(page), null);
    assert.equal(await storedTable(page), written, 'the table did not outlive the reload');
    assert.deepEqual(game.problems, []);
    console.log(`game over after ${Math.round((Date.now() - start) / 1000)} s`);
  } finally {
    await game.close();
  }
});

test('on a phone, a tap leaves the final screen as a key does', {timeout: giveUpMs + 120000}, async () => {
  const phone = {viewport: {width: 844, height: 390}, hasTouch: true, isMobile: true};
  const game = await w.openGame(session, {clockStepMs, contextOptions: phone, initScripts: [[w.withLives, '2']]});
  const {page} = game;
  try {
    // A finger on the picture's middle, through the browser's own touch input.
    const cdp = await game.context.newCDPSession(page);
    const tap = async () => {
      await cdp.send('Input.dispatchTouchEvent',
        {type: 'touchStart', touchPoints: [{x: 422, y: 195, id: 0, radiusX: 5, radiusY: 5, force: 1}]});
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    };
    await tap();
    await page.waitForFunction(() => Module._webGamePaused() === 0, null, {timeout: 30000});
    await w.waitForFinalScreen(page, {firstNudgeMs: nudgeEveryMs, nudgeEveryMs, giveUpMs, pollMs: 200});
    // Over the game's final screen: no pause button on its title, and the line says how to leave
    // with the input last used (the nudges above are keys).
    await w.waitUntil(page, 'the controls line to say how to leave and the pause button to go',
      () => /^(Tap to leave|Any key leaves)$/.test(document.getElementById('controls').textContent) &&
        getComputedStyle(document.getElementById('pause')).display === 'none', null, 30000);
    await w.waitForFinalScreenLeavable(page);
    const reloaded = page.waitForEvent('load', {timeout: 30000});
    await tap();
    await reloaded;
    assert.equal(await w.shownScores(page), null);
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

// The table as IndexedDB holds it now (what every tab of the browser shares), or null.
async function sharedTable(page) {
  return page.evaluate((path) => new Promise((resolve) => {
    IDBFS.getDB(path.replace(/\/scores$/, ''), (error, db) => {
      if (error) return resolve(null);
      const files = db.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA');
      IDBFS.loadRemoteEntry(files, path, (error, entry) =>
        resolve(!error && entry && entry.contents ? new TextDecoder().decode(entry.contents) : null));
    });
  }), tablePath);
}

// Waits until the shared table holds rows games; fails after timeout ms with what it held.
async function waitForSharedRows(page, rows, timeout = 30000) {
  const start = Date.now();
  for (;;) {
    const table = await sharedTable(page);
    if (table && table.split('\n').length === rows + 3) return table;
    if (Date.now() - start > timeout) throw new Error(`waited ${timeout} ms for ${rows} stored games; stored: ${table}`);
    await page.waitForTimeout(200);
  }
}

test('two tabs loaded together each keep their game when they end one after the other', {timeout: 2 * giveUpMs + 120000}, async () => {
  const context = await session.browser.newContext({viewport: {width: 800, height: 600}});
  await context.addInitScript(w.withLives, '2');
  const sameBrowser = {browser: {newContext: async () => context}, url: session.url};
  try {
    const first = await w.openGame(sameBrowser, {clockStepMs});
    const second = await w.openGame(sameBrowser, {clockStepMs});
    for (const [tab, games] of [[first, 1], [second, 2]]) {
      // Played in the tab in front, as a player does: headless Chromium gives a tab behind another
      // only the frames the front one's drawing leaves it (a few a second, none once that one is still).
      await tab.page.bringToFront();
      await tab.page.keyboard.press('Space');
      await w.waitForFinalScreen(tab.page, {firstNudgeMs: nudgeEveryMs, nudgeEveryMs, giveUpMs, pollMs: 200});
      await waitForSharedRows(tab.page, games);
    }
    // The second tab's own copy holds both games, and its final screen shows its game second (a
    // tie goes below the older game): yellow on the second row, HUD y 27 to 35.
    assert.equal((await storedTable(second.page)).split('\n').length, 5);
    const yellow = ([r, g, b]) => r > 180 && g > 180 && b < 100;
    await w.waitForPicture(second.page, 'this game\'s row second on the final screen',
      (picture) => picture.find(yellow, {x: 100, y: 156, w: 440, h: 18}).count >= 10 &&
        picture.find(yellow, {x: 100, y: 134, w: 440, h: 18}).count === 0);
    assert.deepEqual([...first.problems, ...second.problems], []);
  } finally {
    await context.close();
  }
});
