// A game left alone in the browser ends by itself on its final screen, and a key there ends it
// with the score lines and plays again.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const w = require('./browser.js');

// 90 ms of game time per browser frame: about five times real time at 60 frames a second, just
// under the 0.1 s step the game takes for a stall. Every enemy still moves less than the ship's
// radius per step, so none passes through it.
const clockStepMs = 90;
const aloneMs = 40000;        // real time before the first nudge
const nudgeEveryMs = 8000;    // an enemy can bounce in a loop that misses the ship's resting place
const giveUpMs = 600000;

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

test('an unpaused game left alone is rammed five times and ends on its final screen', {timeout: giveUpMs + 60000}, async () => {
  const game = await w.openGame(session, {clockStepMs});
  const {page} = game;
  try {
    await page.keyboard.press('Space');
    const start = Date.now();
    // The game's score lines, printed as the game ends.
    const printed = [];
    page.on('console', (message) => {
      if (/^(Score|High level): /.test(message.text())) printed.push(message.text());
    });
    await w.waitForFinalScreen(page, {firstNudgeMs: aloneMs, nudgeEveryMs, giveUpMs, pollMs: 500});
    // The final screen is the one ending: a key after a moment ends the game and plays again.
    await w.waitForFinalScreenLeavable(page);
    const reloaded = page.waitForEvent('load', {timeout: 30000});
    await page.keyboard.press('Enter');
    await reloaded;
    // Never fired: nothing scored, and every respawn brings wave 1 back.
    assert.deepEqual(printed, ['Score: 0', 'High level: 1']);
    assert.deepEqual(game.problems, []);
    console.log(`game over after ${Math.round((Date.now() - start) / 1000)} s`);
  } finally {
    await game.close();
  }
});
