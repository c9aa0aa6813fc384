// A game the rules end at a wave with no free enemy slot has no final screen, and is still the
// player's to send to the world table (the real server's on 127.0.0.1), at a phone's and a
// desktop's shapes. The page under test is the game's own, played to that end by a recorded game
// fed through the game's door (tests/web/last_wave/).
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const w = require('./browser.js');
const {freshServer} = require('./world_server.js');

const shapes = [
  ['desktop', {viewport: {width: 800, height: 600}}],
  ['upright phone', {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true}],
];

let session;
let scratch;
before(async () => {
  session = await w.startBrowser();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tiltshot-last-wave-'));
});
after(async () => {
  await session.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

for (const [shape, contextOptions] of shapes) {
  test(`${shape}: a game ended by a wave with no free slot is offered, and sent, like any other`, {timeout: 180000}, async () => {
    const {server} = await freshServer(scratch);
    const game = await w.openGame(session, {url: server.url + 'last_wave.html', contextOptions, hud: false});
    const {page} = game;
    try {
      await w.waitUntil(page, 'the game to end at its full wave', () => tiltshot.ended(), null, 120000);
      assert.match(await page.textContent('#scores'), /High level: 101/);
      await w.waitUntil(page, 'its game offered to send', () => !document.getElementById('world-send').hidden &&
        !document.getElementById('download-last').hidden && !document.getElementById('over-unsent').hidden);
      await page.fill('#world-name', 'Ada');
      if (contextOptions.hasTouch) await page.tap('#world-send');
      else await page.click('#world-send');
      await w.waitUntil(page, 'the server\'s answer', () => /^Sent: Ada, \d+ points, wave 101/.test(document.getElementById('world-note').textContent));
      assert.equal(await page.isHidden('#over-unsent'), true, 'the end screen still says the game is not sent');
      const open = await (await fetch(server.url + 'api/games?top=10&list=open')).json();
      assert.deepEqual(open.map((entry) => [entry.name, entry.wave]), [['Ada', 101]]);
      // Seventy minutes' sounds at once fill the mixer's channels, which it says on the console.
      assert.deepEqual(game.problems.filter((problem) => !/\/api\/commits\?|channels in use/.test(problem)), []);
    } finally {
      await game.close();
      await server.stop();
    }
  });
}
