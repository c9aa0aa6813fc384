// Games played now, watched in the page: the "Playing now" list beside the world table's two, a
// recording that grows caught up at once and followed through the long-polled subscription, its
// final screen with its rank, then the list again; the watcher's keys.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const w = require('./browser.js');
const {frameTimes} = require('./recording_times.js');
const {noteLiveBytes} = require('./live_pages.js');
const {freshServer} = require('./world_server.js');

const root = path.resolve(__dirname, '..', '..');
const replays = path.join(root, 'tests', 'replays');
const liveId = '0123456789abcdef';
// The long set streams a whole game of minutes (TILTSHOT_WHOLE_GAMES=1); the other cases run every time.
const wholeGames = process.env.TILTSHOT_WHOLE_GAMES === '1';

let session;
let scratch;
before(async () => {
  session = await w.startBrowser();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tiltshot-live-'));
});
after(async () => {
  await session.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

// The server's side of one game played now, from a golden replay: its bytes up to a moment some
// seconds before its end, then the rest in pieces, one a long poll, then its end. Each answer's
// Etag is the next request's If-None-Match, as the front's publish/subscribe wants.
async function serveLive(page, file, {secondsLeft, piece, score, wave}) {
  const bytes = fs.readFileSync(path.join(replays, file));
  const {frames} = frameTimes(bytes);
  const last = frames[frames.length - 1].ms;
  const cutFrame = frames.find((f) => f.ms >= last - secondsLeft * 1000);
  const cut = cutFrame.end;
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
  return {seen, count: messages.length, cutMs: cutFrame.ms};
}

async function openList(page) {
  await page.click('#world-toggle');
  await w.waitUntil(page, 'the game played now listed', () => document.querySelectorAll('#world-live tr').length === 1);
}

test('a game played now is listed, watched as it comes, and shows its end and rank, then the list again', {timeout: 120000, skip: wholeGames}, async () => {
  const game = await w.openGame(session);
  const {page} = game;
  try {
    const {seen, count, cutMs} = await serveLive(page, 'stick-game-over.tsr', {secondsLeft: 3, piece: 97, score: 2040, wave: 6});
    await openList(page);
    assert.equal(await page.evaluate(() => Module._webLiveShownMs()), -1);
    // Its name comes from another player: text, never markup.
    const row = await page.$$eval('#world-live tr td', (cells) => cells.slice(0, 5).map((c) => c.textContent));
    assert.deepEqual(row, ['Fay <b>', '120', 'wave 2', '1:15', '4 👁']);
    await page.click('#world-live button.watch');
    // Caught up at once: the first frame shown after the catch-up is the newest held, not the
    // half second behind it that the watcher then keeps.
    const caughtUp = await (await page.waitForFunction(() => {
      const shown = Module._webLiveShownMs();
      return shown >= 0 ? shown : false;
    }, null, {timeout: 30000})).jsonValue();
    assert.ok(caughtUp >= cutMs - 100 && caughtUp <= cutMs + 500, `caught up to ${caughtUp} ms of a cut at ${cutMs} ms`);
    await w.waitUntil(page, 'the game watched', () => tiltshot.watching());
    // The list steps aside for the picture, and the line under it says what is watched.
    assert.equal(await page.evaluate(() => document.body.classList.contains('world-open')), false);
    await w.waitUntil(page, 'the watcher\'s line', () => /^Watching a game played now/.test(document.getElementById('controls').textContent));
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

test('Escape leaves to the start screen; a pause held while the rest comes catches up with it at once', {timeout: 120000, skip: wholeGames}, async () => {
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

test('on a phone the game played now is watched by touch and left with its Leave button', {timeout: 120000, skip: wholeGames}, async () => {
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

test('a game gone from the front and the server alike is said so, and not asked for again and again', {timeout: 120000, skip: wholeGames}, async () => {
  const game = await w.openGame(session);
  const {page} = game;
  try {
    const bytes = fs.readFileSync(path.join(replays, 'long-stick.tsr'));
    let known = true;
    const asked = {sub: 0, copy: 0};
    await page.route(/\/api\/games\?top=/, (route) => route.fulfill({status: 200, contentType: 'application/json', body: '[]'}));
    await page.route(/\/api\/live$/, (route) => route.fulfill({status: 200, contentType: 'application/json',
      body: JSON.stringify([{id: liveId, name: 'Fay', wave: 2, score: 120, seconds: 75, watchers: 1}])}));
    await page.route(new RegExp(`/api/live/${liveId}$`), (route) => {
      asked.copy++;
      if (!known) return route.fulfill({status: 404, contentType: 'application/json', body: '{"error":"no such game is being played now"}'});
      return route.fulfill({status: 200, contentType: 'application/json',
        body: JSON.stringify({id: liveId, name: 'Fay', wave: 2, score: 120, seconds: 75, watchers: 1, have: 2000, state: 'live'})});
    });
    await page.route(new RegExp(`/api/live/${liveId}/bytes$`), (route) => route.fulfill({status: 200,
      contentType: 'application/octet-stream', headers: {'X-Live-Have': '2000'}, body: bytes.subarray(0, 2000)}));
    // The game's channel and the server's copy both gone once it is watched.
    await page.route(new RegExp(`/api/live/${liveId}/sub$`), (route) => {
      asked.sub++;
      known = false;
      return route.fulfill({status: 404, contentType: 'application/json', body: '{"error":"no such game is being played now"}'});
    });
    await openList(page);
    await page.click('#world-live button.watch');
    await w.waitUntil(page, 'the watcher told', () =>
      document.getElementById('world-note').textContent === 'Fay\u2019s game is no longer being played.', undefined, 30000);
    assert.deepEqual(asked, {sub: 1, copy: 2});
  } finally {
    await game.close();
  }
});

// A game streamed as it is played: the replay bot's game from the server's ticket, its bytes sent
// as far as its clock has come in real time, a bundle every quarter second. Answers when each
// bundle went ([{end, at}]).
async function streamPaced(url, ticket, bytes, name) {
  const {header, frames} = frameTimes(bytes);
  const start = Date.now();
  const sent = [];
  let have = 0, next = 0;
  while (have < bytes.length) {
    const elapsed = Date.now() - start;
    while (next < frames.length && frames[next].ms <= elapsed) next++;
    const upto = next >= frames.length ? bytes.length : next === 0 ? header : frames[next - 1].end;
    if (upto > have) {
      const at = Date.now();
      const response = await fetch(`${url}api/live?ticket=${encodeURIComponent(ticket)}&at=${have}&name=${encodeURIComponent(name)}`,
        {method: 'POST', body: bytes.subarray(have, upto), headers: {'Content-Type': 'application/octet-stream'}});
      const answer = await response.json();
      assert.equal(response.status, 200, JSON.stringify(answer));
      assert.equal(answer.have, upto);
      sent.push({end: upto, at});
      have = upto;
    }
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  return sent;
}

test('two pages watch a game streamed to the real server: its end as played, never sooner than the delay', {timeout: 900000}, async () => {
  const bot = process.env.TILTSHOT_REPLAY_BOT;
  const delayMs = 3000;
  const {server} = await freshServer(scratch, ['--watch-delay-ms', String(delayMs)]);
  const watchers = [];
  try {
    const ticket = await (await fetch(`${server.url}api/tickets`, {method: 'POST'})).json();
    // A game over within seconds for the everyday run; a whole game of minutes in the long set.
    const file = path.join(scratch, 'played.tsr');
    const lines = execFileSync(bot, [file, String(ticket.seed), wholeGames ? 'stick' : 'ram', '5']).toString();
    const [, score, wave] = /Score: (\d+)\nHigh level: (\d+)/.exec(lines);
    const bytes = fs.readFileSync(file);
    // Both pages open with their lists before the game starts: the everyday game is over in
    // seconds, sooner than a page opens on a busy machine.
    const early = await w.openGame(session, {url: server.url, initScript: noteLiveBytes});
    watchers.push(early);
    const late = await w.openGame(session, {url: server.url, initScript: noteLiveBytes});
    watchers.push(late);
    for (const {page} of watchers) await page.click('#world-toggle');
    const streaming = streamPaced(server.url, ticket.ticket, bytes, 'Bo');
    // One watches from the start; the other joins late and catches up.
    for (const {page} of watchers) {
      await w.waitUntil(page, 'the game listed', () => document.querySelectorAll('#world-live tr').length === 1, undefined, 30000);
    }
    await early.page.click('#world-live button.watch');
    await w.waitUntil(early.page, 'the game watched', () => tiltshot.watching(), undefined, 40000);
    await late.page.click('#world-live button.watch');
    const sent = await streaming;
    for (const watcher of watchers) {
      const {page} = watcher;
      await w.waitUntil(page, 'its final screen', () => !document.getElementById('live-final').hidden, undefined, 60000);
      const final = await page.$eval('#live-final', (e) => ({score: e.dataset.score, wave: e.dataset.wave, text: e.textContent}));
      assert.deepEqual([final.score, final.wave], [score, wave]);
      assert.match(final.text, /Bo/);
      // Each byte handed out was played at least the delay before.
      const seen = await page.evaluate(() => window.liveSeen);
      assert.ok(seen.some((s) => s.end === bytes.length), 'the watcher never had the whole game: ' + JSON.stringify(seen) + ' of ' + bytes.length);
      for (const s of seen) {
        if (s.end === 0) continue;
        const bundle = sent.find((b) => b.end >= s.end);
        assert.ok(s.t - bundle.at >= delayMs, `bytes up to ${s.end} seen ${s.t - bundle.at} ms after they were played`);
      }
      // A page standing at its start screen renews its ticket; over minutes the table says 429 to
      // some of those, as it may.
      const renewals = /^HTTP 429: .*\/api\/tickets$|status of 429/;
      assert.deepEqual(watcher.problems.filter((p) => !renewals.test(p)), []);
    }
  } finally {
    for (const watcher of watchers) await watcher.close();
    await server.stop();
  }
});
