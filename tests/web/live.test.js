// Games played now, watched in the page: the "Playing now" list beside the world table's two, a
// recording that grows caught up at once and followed through the long-polled subscription, its
// final screen with its rank, then the list again; the watcher's keys.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const w = require('./browser.js');
const {frameTimes} = require('./recording_times.js');

const root = path.resolve(__dirname, '..', '..');
const replays = path.join(root, 'tests', 'replays');
const liveId = '0123456789abcdef';

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

// The server's side of one game played now, from a golden replay: its bytes up to a moment some
// seconds before its end, then the rest in pieces, one a long poll, then its end. Each answer's
// Etag is the next request's If-None-Match, as the front's publish/subscribe wants.
async function serveLive(page, file, {secondsLeft, piece, score, wave}) {
  const bytes = fs.readFileSync(path.join(replays, file));
  const {frames} = frameTimes(bytes);
  const last = frames[frames.length - 1].ms;
  const cut = frames.find((f) => f.ms >= last - secondsLeft * 1000).end;
  const messages = [];
  for (let at = cut; at < bytes.length; at += piece) {
    messages.push({at, bytes: bytes.subarray(at, Math.min(at + piece, bytes.length)).toString('base64')});
  }
  messages.push({end: true, game: 'g1', rank: 3, list: 'ranked', score, wave});
  const seen = {tags: [], polls: 0};
  await page.route(/\/api\/games\?top=/, (route) => route.fulfill({status: 200, contentType: 'application/json', body: '[]'}));
  await page.route(/\/api\/live$/, (route) => route.fulfill({status: 200, contentType: 'application/json',
    body: JSON.stringify([{id: liveId, name: 'Fay <b>', wave: 2, score: 120, seconds: 75, watchers: 4}])}));
  await page.route(new RegExp(`/api/live/${liveId}$`), (route) => route.fulfill({status: 200, contentType: 'application/json',
    body: JSON.stringify({id: liveId, name: 'Fay <b>', wave: 2, score: 120, seconds: 75, watchers: 4, have: cut, state: 'live'})}));
  await page.route(new RegExp(`/api/live/${liveId}/bytes$`), (route) => route.fulfill({status: 200,
    contentType: 'application/octet-stream', headers: {'X-Live-Have': String(cut)}, body: bytes.subarray(0, cut)}));
  await page.route(new RegExp(`/api/live/${liveId}/sub$`), async (route) => {
    const asked = route.request().headers()['if-none-match'] || '';
    seen.tags.push(asked);
    const next = asked ? Number(asked) + 1 : 0;
    if (next >= messages.length) return route.fulfill({status: 304});
    seen.polls++;
    await new Promise((resolve) => setTimeout(resolve, 100));
    return route.fulfill({status: 200, contentType: 'application/json', headers: {Etag: String(next),
      'Last-Modified': new Date(1e12 + next * 1000).toUTCString()}, body: JSON.stringify(messages[next])});
  });
  return {seen, count: messages.length};
}

async function openList(page) {
  await page.click('#world-toggle');
  await w.waitUntil(page, 'the game played now listed', () => document.querySelectorAll('#world-live tr').length === 1);
}

test('a game played now is listed, watched as it comes, and shows its end and rank, then the list again', {timeout: 120000}, async () => {
  const game = await w.openGame(session);
  const {page} = game;
  try {
    const {seen, count} = await serveLive(page, 'stick-game-over.tsr', {secondsLeft: 3, piece: 97, score: 2040, wave: 6});
    await openList(page);
    // Its name comes from another player: text, never markup.
    const row = await page.$$eval('#world-live tr td', (cells) => cells.slice(0, 5).map((c) => c.textContent));
    assert.deepEqual(row, ['Fay <b>', '120', 'wave 2', '1:15', '4 👁']);
    await page.click('#world-live button.watch');
    await w.waitUntil(page, 'the game watched', () => tiltshot.watching());
    // The list steps aside for the picture.
    assert.equal(await page.evaluate(() => document.body.classList.contains('world-open')), false);
    await w.waitUntil(page, 'its final screen', () => !document.getElementById('live-final').hidden, undefined, 60000);
    const final = await page.$eval('#live-final', (e) => ({score: e.dataset.score, wave: e.dataset.wave, text: e.textContent}));
    assert.deepEqual([final.score, final.wave], ['2040', '6']);
    assert.match(final.text, /Fay <b>.*2040 points · wave 6.*World rank 3/);
    // Every message was asked for once, each by the one before it.
    assert.equal(seen.polls, count);
    assert.deepEqual(seen.tags.slice(0, count), ['', ...Array.from({length: count - 1}, (_, i) => String(i))]);
    // The page goes on where it was: the start screen, not an ended game.
    assert.equal(await page.evaluate(() => tiltshot.ended() || tiltshot.watching()), false);
    await page.click('#live-back');
    await w.waitUntil(page, 'the list again', () => document.body.classList.contains('world-open') &&
      document.getElementById('live-final').hidden);
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

test('Escape leaves to the start screen; a pause held while the rest comes catches up with it at once', {timeout: 120000}, async () => {
  const game = await w.openGame(session);
  const {page} = game;
  try {
    const {seen, count} = await serveLive(page, 'long-stick.tsr', {secondsLeft: 120, piece: 4000, score: 78795, wave: 27});
    await openList(page);
    await page.click('#world-live button.watch');
    await w.waitUntil(page, 'the game watched', () => tiltshot.watching());
    await page.keyboard.press('Escape');
    await w.waitUntil(page, 'back at the start screen', () => !tiltshot.watching());
    assert.equal(await page.evaluate(() => tiltshot.ended()), false);
    assert.equal(await page.evaluate(() => document.getElementById('live-final').hidden), true);
    // Watched again, from its start.
    seen.polls = 0;
    await openList(page);
    await page.click('#world-live button.watch');
    await w.waitUntil(page, 'the game watched again', () => tiltshot.watching());
    await w.waitForPaused(page, false);
    await page.keyboard.press('Space');
    await w.waitForPaused(page, true);
    await w.waitUntil(page, 'the rest held', () => Module._webLiveHave() > 0, undefined, 30000);
    while (seen.polls < count) await new Promise((resolve) => setTimeout(resolve, 100));
    // Two minutes of the game are left: released, the watcher is at its end at once.
    const released = Date.now();
    await page.keyboard.press('Space');
    await w.waitUntil(page, 'its final screen', () => !document.getElementById('live-final').hidden, undefined, 60000);
    assert.ok(Date.now() - released < 30000, 'the watcher did not catch up');
    const final = await page.$eval('#live-final', (e) => [e.dataset.score, e.dataset.wave]);
    assert.deepEqual(final, ['78795', '27']);
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

test('on a phone the game played now is watched by touch and left with its Leave button', {timeout: 120000}, async () => {
  const game = await w.openGame(session, {contextOptions: {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true}});
  const {page} = game;
  try {
    await serveLive(page, 'long-stick.tsr', {secondsLeft: 120, piece: 400, score: 78795, wave: 27});
    await page.tap('#world-toggle');
    await w.waitUntil(page, 'the game played now listed', () => document.querySelectorAll('#world-live tr').length === 1);
    await page.tap('#world-live button.watch');
    await w.waitUntil(page, 'the game watched', () => tiltshot.watching());
    await w.waitUntil(page, 'its Leave button', () => !document.getElementById('watch-leave').hidden);
    await page.tap('#watch-leave');
    await w.waitUntil(page, 'back at the start screen', () => !tiltshot.watching());
    assert.equal(await page.evaluate(() => tiltshot.ended()), false);
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});
