// Where a player could lose a game or a chance on the page, at a phone's and a desktop's shapes:
// watching one's own game to its end, leaving a replay by touch, watching while a game is under
// way, the game to send on a phone's final screen, keys into a lost picture, a browser that keeps
// nothing, a pad's final screen, and Space on a focused page button. The world table is the real
// server's on 127.0.0.1.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const w = require('./browser.js');
const {freshServer} = require('./world_server.js');

const root = path.resolve(__dirname, '..', '..');
const replays = path.join(root, 'tests', 'replays');
const clockStepMs = 90;   // game time per browser frame, as in the other game-over tests
const giveUpMs = 300000;

const shapes = [
  ['desktop', {viewport: {width: 800, height: 600}}],
  ['phone on its side', {viewport: {width: 844, height: 390}, hasTouch: true, isMobile: true}],
];

// The world's best ten as the server gives them: a full ranked list above the sending.
const fullTable = Array.from({length: 10}, (_, i) => ({
  id: 100 + i, name: 'W'.repeat(16), score: 9999999 - i, wave: 99, rank: i + 1,
}));

let session;
let scratch;
before(async () => {
  session = await w.startBrowser();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tiltshot-traps-'));
});
after(async () => {
  await session.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

// A finger at x, y through the browser's own touch input.
async function tapper(game) {
  const cdp = await game.context.newCDPSession(game.page);
  return async (x, y) => {
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y, id: 0, radiusX: 5, radiusY: 5, force: 1}]});
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  };
}

// Whether the element is drawn whole inside the window and inside the scrolled box it sits in.
async function inSight(page, selector) {
  return page.evaluate((selector) => {
    const element = document.querySelector(selector);
    const box = element.getBoundingClientRect();
    const panel = element.closest('#world').getBoundingClientRect();
    return !element.hidden && box.height > 0 && box.top >= Math.max(0, panel.top) &&
      box.bottom <= Math.min(innerHeight, panel.bottom);
  }, selector);
}

const onFinalScreen = () => tiltshot.onFinalScreen() && !document.getElementById('world-send').hidden &&
  !document.getElementById('download-last').hidden;

for (const [shape, contextOptions] of shapes) {
  const touch = !!contextOptions.hasTouch;
  test(`${shape}: watching one's own game to its end keeps it to send and download; the sending is in sight, Enter sends, and a stray ${touch ? 'tap' : 'key'} keeps an unsent game`, {timeout: giveUpMs + 240000}, async () => {
    const {server} = await freshServer(scratch);
    const game = await w.openGame(session, {url: server.url, clockStepMs, contextOptions, initScripts: [[w.withLives, '1']], hud: false,
      prepare: (context) => context.route(/\/api\/games\?top=\d+&list=ranked$/, (route) => route.fulfill({json: fullTable}))});
    const {page} = game;
    const tap = await tapper(game);
    try {
      await w.waitUntil(page, 'the game to run', () => tiltshot.ready(), null, 30000);
      if (touch) await tap(422, 150);
      else await page.keyboard.press('Space');
      await w.waitForPaused(page, false);
      await w.waitForFinalScreen(page, {firstNudgeMs: 4000, nudgeEveryMs: 4000, giveUpMs, pollMs: 200});
      await w.waitUntil(page, 'the final screen offering the game', onFinalScreen);
      await w.waitUntil(page, 'the ten ranked rows', () => document.querySelectorAll('#world-top tr').length === 10);
      assert.ok(await inSight(page, '#world-name'), 'the name field out of sight');
      assert.ok(await inSight(page, '#world-send'), 'Send out of sight');

      // Watched, then left by touch (or Escape), the final screen is back as it was.
      if (touch) {
        await tap(422, 150);  // the input last used is touch again, after the nudges' keys
        await page.tap('#watch-last');
      } else {
        await page.click('#watch-last');
      }
      await w.waitUntil(page, 'the game watched', () => tiltshot.watching());
      if (touch) {
        assert.ok(await page.isVisible('#watch-leave'), 'no way to leave a replay by touch');
        await page.tap('#watch-leave');
      } else {
        await page.keyboard.press('Escape');
      }
      await w.waitUntil(page, 'the final screen back', onFinalScreen);

      // Watched to its end, four times as fast: the final screen comes back by itself.
      if (touch) await page.tap('#watch-last');
      else await page.click('#watch-last');
      await w.waitUntil(page, 'the game watched again', () => tiltshot.watching());
      if (touch) await page.tap('#watch-faster');
      else await page.keyboard.press('f');
      await w.waitUntil(page, 'the replay run out, back on the final screen', onFinalScreen, null, giveUpMs);
      assert.equal(await w.shownScores(page), null, 'the game ended at the replay\'s end');

      // A stray key or tap leaves the final screen, but the game not sent stays to send.
      await w.waitForFinalScreenLeavable(page);
      if (touch) await tap(422, 150);
      else await page.keyboard.press('x');
      await w.waitUntil(page, 'the page to say the game is not sent', () => tiltshot.ended() &&
        !document.getElementById('over-unsent').hidden);
      assert.ok(await inSight(page, '#world-send'), 'Send out of sight once the final screen is left');
      // Enter in the name field sends it. A one-life game is not one the world table takes: its
      // refusal is the server's answer to the game sent. Nor does it follow one on a stepped clock as
      // it is played: its stream is cut, and that is an answer too.
      await page.fill('#world-name', 'Ed');
      await page.focus('#world-name');
      await page.keyboard.press('Enter');
      await w.waitUntil(page, 'the server\'s answer', () => /refused a game sent as Ed|^Sent/.test(document.getElementById('world-note').textContent));
      assert.deepEqual(game.problems.filter((problem) => !/HTTP 4\d\d: .*\/api\/(games\?name=|live\?)|status of 4\d\d/.test(problem)), []);
    } finally {
      await game.close();
      await server.stop();
    }
  });
}

test('starting to watch while a game is under way asks, from a file or from the world table; Escape goes on', {timeout: 180000}, async () => {
  const {server} = await freshServer(scratch);
  try {
    await askedBeforeWatching(server);
  } finally {
    await server.stop();
  }
});

async function askedBeforeWatching(server) {
  for (const [shape, contextOptions] of shapes) {
    const game = await w.openGame(session, {url: server.url, contextOptions});
    const {page} = game;
    try {
      // A game in the world table, sent from a file.
      if (shape === shapes[0][0]) {
        await page.click('#world-toggle');
        await page.fill('#world-name', 'Ada');
        await page.setInputFiles('#world-file', path.join(replays, 'keys-game-over.tsr'));
        await w.waitUntil(page, 'the game sent', () => /^Sent/.test(document.getElementById('world-note').textContent));
        await page.click('#world-toggle');
      }
      await page.evaluate(() => tiltshot.setPaused(false));
      await w.waitUntil(page, 'the game under way', () => tiltshot.started());
      await page.evaluate(() => tiltshot.setPaused(true));
      const watchings = [
        ['a replay file', () => page.setInputFiles('#replay-file', path.join(replays, 'keys-game-over.tsr'))],
        ['the world table', async () => {
          await page.click('#world-toggle');
          await w.waitUntil(page, 'the row', () => document.querySelectorAll('#world-open .watch').length === 1);
          await page.click('#world-open .watch');
        }],
      ];
      for (const [from, watch] of (shape === shapes[0][0] ? watchings : watchings.slice(0, 1))) {
        await watch();
        await w.waitUntil(page, `the question before watching ${from}`, () => /End the game to watch/.test(document.getElementById('notice').textContent));
        assert.equal(await page.evaluate(() => tiltshot.watching()), false, `${shape}: watched ${from} without asking`);
        await page.keyboard.press('Escape');
        await w.waitUntil(page, 'the question gone', () => !tiltshot.asking());
        assert.equal(await page.evaluate(() => tiltshot.watching() || tiltshot.ended()), false, `${shape}: Escape watched ${from}`);
        assert.equal(await w.gamePaused(page), true);
      }
      // Yes: the replay is watched.
      await watchings[0][1]();
      await w.waitUntil(page, 'the question', () => tiltshot.asking());
      await page.click('#end-yes');
      await w.waitUntil(page, 'the replay watched', () => tiltshot.watching());
      assert.deepEqual(game.problems, []);
    } finally {
      await game.close();
    }
  }
}

test('Space on a page button the keyboard walked to presses it, and starts no game', async () => {
  const game = await w.openGame(session);
  const {page} = game;
  try {
    await page.focus('#calm');
    const calm = await page.getAttribute('#calm', 'aria-pressed');
    await page.keyboard.press('Space');
    await w.waitUntil(page, 'the calm switch pressed', (was) => document.getElementById('calm').getAttribute('aria-pressed') !== was, calm);
    await w.waitForFrames(page, 10);
    assert.equal(await page.evaluate(() => tiltshot.started()), false, 'Space on the button started the game');
    assert.equal(await w.gamePaused(page), true);
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

for (const [shape, contextOptions] of shapes) {
  const touch = !!contextOptions.hasTouch;
  test(`${shape}: keys${touch ? ' and taps' : ''} into a lost picture are dropped`, async () => {
    const game = await w.openGame(session, {contextOptions});
    const {page} = game;
    const tap = await tapper(game);
    try {
      await page.evaluate(() => tiltshot.setPaused(false));
      await w.waitUntil(page, 'the game under way', () => tiltshot.started());
      await page.evaluate(() => tiltshot.setPaused(true));
      await w.waitForPaused(page, true);
      await page.evaluate(() => {
        window.loseContext = Module.ctx.getExtension('WEBGL_lose_context');
        window.loseContext.loseContext();
      });
      await w.waitUntil(page, 'the picture lost', () => Module._webPictureLost() === 1);
      await page.keyboard.press('Space');
      await page.keyboard.press('Escape');
      if (touch) await tap(200, 150);
      await w.waitForFrames(page, 5);
      await page.evaluate(() => window.loseContext.restoreContext());
      await w.waitUntil(page, 'the picture back', () => Module._webPictureLost() === 0);
      await w.waitForFrames(page, 20);
      assert.equal(await w.gamePaused(page), true, 'a press into the lost picture resumed the game');
      assert.equal(await page.evaluate(() => tiltshot.asking()), false, 'Escape into the lost picture asked');
      assert.match(await w.noticeText(page), /Paused/);
      assert.deepEqual(game.problems, []);
    } finally {
      await game.close();
    }
  });
}

// A browser that refuses the page its storage, as one set to keep no site data does.
function refusedStorage() {
  IDBFactory.prototype.open = function() { throw new DOMException('The user denied permission to access the database.', 'SecurityError'); };
  Storage.prototype.setItem = function() { throw new DOMException('Access is denied for this document.', 'SecurityError'); };
}

test('a pad player in a browser that keeps nothing: the final screen speaks of the pad and says nothing is kept', {timeout: giveUpMs + 120000}, async () => {
  const game = await w.openGame(session, {clockStepMs, initScripts: [[w.withLives, '1'], [w.padDevice], [refusedStorage]], hud: false});
  const {page} = game;
  try {
    await w.waitUntil(page, 'the game to run', () => tiltshot.ready(), null, 30000);
    await page.evaluate(() => window.setPad([0], [0, 0, 0, 0]));
    await w.waitForPaused(page, false);
    await page.evaluate(() => window.setPad([], [0, 0, 0, 0]));
    // The stick nudges the ship now and then, as the other game-over tests' keys do.
    const start = Date.now();
    let turn = 0;
    while (!(await page.evaluate(() => Module.finalScreenShown === true))) {
      if (Date.now() - start > giveUpMs) throw new Error('no game over in time');
      const push = [[1, 0], [0, 1], [-1, 0], [0, -1]][turn++ % 4];
      await page.evaluate((push) => window.setPad([], [push[0], push[1], 0, 0]), push);
      await page.waitForTimeout(150);
      await page.evaluate(() => window.setPad([], [0, 0, 0, 0]));
      await page.waitForTimeout(2000);
    }
    await w.waitUntil(page, 'the final screen', () => tiltshot.onFinalScreen());
    const lines = await page.evaluate(() => UTF8ToString(Module._webFinalLines()));
    assert.doesNotMatch(lines, /\bkey\b|\bR\b|\btap\b/i, 'a pad\'s final screen speaks of keys or taps');
    assert.match(lines, /button/);
    assert.match(await page.textContent('#controls'), /button/);
    await w.waitUntil(page, 'the sentence that nothing is kept',
      () => !document.getElementById('kept-nothing').hidden && getComputedStyle(document.getElementById('kept-nothing')).display !== 'none');
    assert.match(await page.textContent('#kept-nothing'), /keeps nothing/);
    assert.deepEqual(game.problems.filter((problem) => !/best-games table cannot be (loaded|stored)|cannot store the best-games table/.test(problem)), []);
  } finally {
    await game.close();
  }
});
