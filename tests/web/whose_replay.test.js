// A replay of someone else's game, watched in the page from the world table (the real server's on
// 127.0.0.1): it shows how far it has gone of how long it lasts, and it ends with whose game it was,
// not with a bare score that reads as the player's own, at a phone's and a desktop's shapes.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const w = require('./browser.js');
const {freshServer} = require('./world_server.js');

const replays = path.join(path.resolve(__dirname, '..', '..'), 'tests', 'replays');
const clockStepMs = 90;  // game time per browser frame: the replay runs out within the test

let session;
let scratch;
before(async () => {
  session = await w.startBrowser();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tiltshot-whose-'));
});
after(async () => {
  await session.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

// keys-game-over.tsr sent as NAME: its entry.
async function sent(port, name) {
  const response = await fetch(`http://127.0.0.1:${port}/api/games?name=${name}`, {
    method: 'POST', body: fs.readFileSync(path.join(replays, 'keys-game-over.tsr')),
    headers: {'Content-Type': 'application/octet-stream'},
  });
  assert.ok(response.ok, 'the game taken');
  const entry = await response.json();
  const [listed] = await (await fetch(`http://127.0.0.1:${port}/api/games?top=10&list=open`)).json();
  return Object.assign(entry, {date: listed.date});
}

function progress(page) {
  return page.evaluate(() => {
    const shown = /^(\d+):(\d\d) of (\d+):(\d\d)$/.exec(document.getElementById('watch-progress').textContent);
    return shown && {played: shown[1] * 60 + Number(shown[2]), total: shown[3] * 60 + Number(shown[4])};
  });
}

const cases = [
  ['desktop', 'its row', {viewport: {width: 800, height: 600}}],
  ['upright phone', 'its row', {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true}],
  ['desktop', 'its address', {viewport: {width: 800, height: 600}}],
];
for (const [shape, from, contextOptions] of cases) {
  const touch = !!contextOptions.hasTouch;
  test(`${shape}: a world game watched from ${from} shows its progress and ends with whose it was`, {timeout: 240000}, async () => {
    const {port, server} = await freshServer(scratch);
    const entry = await sent(port, 'Bea');
    const url = from === 'its address' ? `${server.url}#game=${entry.id}` : server.url;
    const game = await w.openGame(session, {url, clockStepMs, contextOptions, hud: false});
    const {page} = game;
    const press = (selector) => (touch ? page.tap(selector) : page.click(selector));
    try {
      await w.waitUntil(page, 'the game to run', () => tiltshot.ready(), null, 30000);
      if (from === 'its row') {
        await press('#world-toggle');
        await w.waitUntil(page, 'the row', () => document.querySelectorAll('#world-open .watch').length === 1);
        await press('#world-open .watch');
      }
      await w.waitUntil(page, 'the game watched', () => tiltshot.watching());
      await w.waitUntil(page, 'its progress', () => / of /.test(document.getElementById('watch-progress').textContent));
      const first = await progress(page);
      assert.ok(first && first.total > 30 && first.played <= first.total, `progress shown as ${JSON.stringify(first)}`);
      await press('#watch-faster');
      await w.waitUntil(page, 'the progress moving on', (was) => {
        const shown = /^(\d+):(\d\d) of/.exec(document.getElementById('watch-progress').textContent);
        return shown && shown[1] * 60 + Number(shown[2]) > was;
      }, first.played);
      await w.waitUntil(page, 'the replay run out', () => tiltshot.ended(), null, 200000);

      const scores = await page.textContent('#scores');
      assert.equal(scores, `Bea's game, ${entry.date}\nNumber 1 in the world table's open list\nScore: 530\nHigh level: 3`);
      assert.equal(await page.textContent('#again'), 'Play');
      assert.match(await page.textContent('#controls'), /^The replay has ended/);
      assert.equal(await page.isHidden('#watch-progress'), true);
      assert.deepEqual(game.problems, []);
    } finally {
      await game.close();
      await server.stop();
    }
  });
}
