// The picture when WebGL fails: the browser takes the context away mid-game and gives it back, a
// driver refuses the renderer's shaders, or there is no WebGL at all.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const w = require('./browser.js');

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

// Pixels that differ between two pictures.
function differing(a, b) {
  let count = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) count++;
  }
  return count;
}

const hudShown = (picture) => w.isSpareLife(picture.at(16, 468)) && w.isEnergy(picture.at(634, 462)) &&
  picture.find(w.isHudText, {x: 530, y: 0, w: 100, h: 48}).count > 20;

test('a picture lost mid-game pauses the game, says so, and comes back whole when given back', async () => {
  const game = await w.openGame(session);
  const {page} = game;
  try {
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    await w.waitUntil(page, 'a few frames of play', () => new Promise((resolve) => {
      let frames = 10;
      const next = () => (--frames ? requestAnimationFrame(next) : resolve(true));
      requestAnimationFrame(next);
    }));
    await page.keyboard.press('Space');
    await w.waitForPaused(page, true);
    const before = await w.waitForPicture(page, 'the paused HUD', hudShown);

    await page.evaluate(() => {
      window.loseContext = Module.ctx.getExtension('WEBGL_lose_context');
      window.loseContext.loseContext();
    });
    await w.waitUntil(page, 'the game to see its picture lost', () => Module._webPictureLost() === 1);
    assert.match(await w.noticeText(page), /picture is lost/);
    // Nothing resumes a game that cannot be seen.
    await page.evaluate(() => tiltshot.setPaused(false));
    assert.equal(await w.gamePaused(page), true);

    await page.evaluate(() => window.loseContext.restoreContext());
    await w.waitUntil(page, 'the picture to come back', () => Module._webPictureLost() === 0);
    const after = await w.waitForPicture(page, 'the paused HUD again', hudShown);
    // Paused, the picture is the same each frame: the same as before the loss, drawn afresh.
    assert.equal(differing(before, after), 0, 'the paused picture as it was');
    assert.match(await w.noticeText(page), /Paused/);

    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    await page.keyboard.down('w');
    await w.waitForPicture(page, 'bullets after the picture came back',
      (picture) => picture.find(w.isBulletHead, {x: 0, y: 0, w: w.width, h: 440}).count > 0);
    await page.keyboard.up('w');
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

test('a shader the driver refuses is named with its log, and the page goes on', async () => {
  const game = await w.openGame(session, {hud: false, initScript: () => {
    const shaderSource = WebGLRenderingContext.prototype.shaderSource;
    WebGLRenderingContext.prototype.shaderSource = function(shader, source) {
      return shaderSource.call(this, shader, source + '\nrefused by this driver');
    };
  }});
  try {
    await w.waitForProblem(game, /the vertex shader does not compile, nothing is drawn: .*ERROR/);
    await game.page.keyboard.press('Space');
    await w.waitForPaused(game.page, false);
    // Said once, not each frame; and no WebGL faults from drawing with nothing built.
    await w.waitUntil(game.page, 'a few frames of play', () => new Promise((resolve) => {
      let frames = 10;
      const next = () => (--frames ? requestAnimationFrame(next) : resolve(true));
      requestAnimationFrame(next);
    }));
    assert.deepEqual(game.problems.map((p) => p.replace(/: ERROR: .*$/, '')), [
      'console: tiltshot: the vertex shader does not compile, nothing is drawn',
      'console: tiltshot: the fragment shader does not compile, nothing is drawn',
    ]);
  } finally {
    await game.close();
  }
});

test('without WebGL the page says why instead of showing a black picture', async () => {
  const bare = await w.startBrowser({args: ['--disable-webgl']});
  try {
    const game = await w.openGame(bare, {hud: false});
    await w.waitUntil(game.page, 'the sentence that says why',
      () => { const why = document.getElementById('no-picture'); return why && why.offsetHeight > 0; });
    assert.match(await game.page.textContent('#no-picture'), /WebGL/);
    // And nothing of the game's that cannot work stands around it.
    const standing = await game.page.evaluate(() => ['controls', 'pause', 'page-buttons', 'calm', 'world-toggle', 'open-replay', 'notice']
      .filter((id) => { const element = document.getElementById(id); return element && element.getClientRects().length > 0; }));
    assert.deepEqual(standing, []);
    // The game is not started only to fail at its first drawing call.
    await w.waitUntil(game.page, 'the runtime to load', () => Module.calledRun === true || typeof Module._main === 'function');
    assert.equal(await game.page.evaluate(() => !!Module.fontReady), false, 'the game did not start');
    assert.deepEqual(game.problems, []);
    await game.close();
  } finally {
    await bare.close();
  }
});
