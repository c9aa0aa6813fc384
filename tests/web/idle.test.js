// A page nobody plays costs next to nothing: paused, the game draws no frame and its loops stop
// until something reaches it; a key, a tap or a pad's press wakes it at once.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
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

// Counts the frames the page's own scripts ask the browser for (the game's loop is counted apart).
function countPageFrames() {
  window.pageFrames = 0;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    if (!/\/page\/\w+\.js/.test(new Error().stack)) return request(callback);
    return request((time) => {
      window.pageFrames++;
      callback(time);
    });
  };
}

// A pad plugged in from the start, as the Gamepad API shows it (headless Chromium has none): a
// press raises no event, so the page sees it only by looking.
function padPluggedIn() {
  const pad = {id: 'test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard', timestamp: 0,
    axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
  navigator.getGamepads = () => [pad, null, null, null];
  window.pressPad = (button) => { pad.buttons[button] = {pressed: true, touched: true, value: 1}; };
}

// The draw calls, game frames and the page's own frames over the page's next count browser frames.
async function drawnOver(page, count) {
  return page.evaluate((frames) => new Promise((resolve) => {
    // Emscripten's main loop: MainLoop on newer ones (3.1.69, Debian 13), Browser.mainLoop before.
    const loop = typeof MainLoop === 'object' ? MainLoop : Browser.mainLoop;
    const calls = window.drawCalls, gameFrames = loop.currentFrameNumber, pageFrames = window.pageFrames;
    const step = () => (--frames > 0 ? requestAnimationFrame(step) :
      resolve({calls: window.drawCalls - calls, gameFrames: loop.currentFrameNumber - gameFrames,
        pageFrames: window.pageFrames - pageFrames}));
    requestAnimationFrame(step);
  }), count);
}

// Two seconds of browser frames at 60 a second.
const stillFrames = 120;

async function assertStill(page, what) {
  await w.waitUntil(page, `the game's loop asleep: ${what}`, () => Module.pictureAsleep === true);
  const {calls, gameFrames, pageFrames} = await drawnOver(page, stillFrames);
  assert.deepEqual({calls, gameFrames}, {calls: 0, gameFrames: 0}, `${what}: something drawn`);
  // The one frame already asked for when the loop fell asleep may still come.
  assert.ok(pageFrames <= 1, `${what}: the page's own frame loop ran ${pageFrames} frames`);
}

async function tap(game, x, y) {
  const cdp = await game.context.newCDPSession(game.page);
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y, id: 0, radiusX: 5, radiusY: 5, force: 1}]});
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
}

const phone = {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true};
const wakers = [
  ['a key', {}, [], (game) => game.page.keyboard.press('Space')],
  ['a tap', phone, [], async (game) => {
    const box = await game.page.locator('#canvas').boundingBox();
    await tap(game, box.x + box.width / 2, box.y + box.height / 2);
  }],
  ['a pad\'s press', {}, [[padPluggedIn]], (game) => game.page.evaluate(() => window.pressPad(0))],
];

for (const [what, contextOptions, initScripts, wake] of wakers) {
  test(`paused, the page draws nothing; ${what} starts the game at once`, async () => {
    const game = await w.openGame(session, {contextOptions, initScripts: [[countDrawCalls], [countPageFrames], ...initScripts]});
    const {page} = game;
    try {
      assert.equal(await w.gamePaused(page), true, 'the game starts paused');
      await assertStill(page, 'the start screen');
      await wake(game);
      await w.waitForPaused(page, false);
      assert.ok((await drawnOver(page, 10)).calls > 0, 'a running game draws');
      assert.deepEqual(game.problems, []);
    } finally {
      await game.close();
    }
  });
}

test('a paused picture is drawn again once for whatever changes it, then left alone', async () => {
  const game = await w.openGame(session, {initScripts: [[countDrawCalls], [countPageFrames]]});
  const {page} = game;
  try {
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    await page.keyboard.press('Space');
    await w.waitForPaused(page, true);
    await assertStill(page, 'paused during play');
    const changes = [
      ['the calm view switched', async () => page.click('#calm')],
      ['an arrow key, which a paused game ignores', async () => page.keyboard.press('ArrowLeft')],
      ['the picture lost and given back', async () => {
        await page.evaluate(() => {
          const lose = Module.canvas.getContext('webgl').getExtension('WEBGL_lose_context');
          window.restoreContext = () => lose.restoreContext();
          lose.loseContext();
        });
        await w.waitUntil(page, 'the picture lost', () => Module._webPictureLost() === 1);
        await page.evaluate(() => window.restoreContext());
      }],
    ];
    for (const [what, change] of changes) {
      const before = await page.evaluate(() => window.drawCalls);
      await change();
      await w.waitUntil(page, `a picture drawn after ${what}`, (n) => window.drawCalls > n, before);
      await assertStill(page, `once ${what} is shown`);
    }
    assert.equal(await w.gamePaused(page), true);
    // The sound sleeps with the picture and plays again with the game.
    assert.equal(await page.evaluate(() => window.audioContexts.map((context) => context.state).join(' ')), 'suspended');
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    await w.waitUntil(page, 'the sound running again', () => window.audioContexts[0].state === 'running');
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});
