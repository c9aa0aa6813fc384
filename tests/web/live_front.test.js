// Playing and watching through the shipped front: one page plays against the real server behind
// the nginx site with nchan (tests/web/front.sh), its stream going through the front's api/live,
// while a second page at the same front lists the game under "Playing now" and watches it, handed
// nothing sooner than the server's delay.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {spawn} = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const w = require('./browser.js');
const {noteLiveBytes, noteLiveSends, handedTooSoon} = require('./live_pages.js');

// The game played to its game over in real time takes minutes: it runs alone, in the long set
// (TILTSHOT_WHOLE_GAMES=1); the game left early runs every time.
const wholeGames = process.env.TILTSHOT_WHOLE_GAMES === '1';
const startWaitMs = 60000;

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

// The server behind the front, with these options of its own: {url (the front's), server, logs,
// close()}, or {skip} where this machine has no nginx with nchan.
function startFront(options) {
  const child = spawn('bash', [path.join(__dirname, 'front.sh'), ...options], {stdio: ['pipe', 'pipe', 'inherit']});
  const gone = new Promise((resolve) => child.once('exit', resolve));
  const close = async () => {
    child.stdin.end();
    await gone;
  };
  return new Promise((resolve, reject) => {
    const said = {};
    const timer = setTimeout(() => { close(); reject(new Error('the front did not start in time')); }, startWaitMs);
    const lines = readline.createInterface({input: child.stdout});
    lines.on('line', (line) => {
      const [, word, rest] = /^(\S+):? (.*)$/.exec(line) || [];
      said[word] = rest;
      if (word === 'skip') {
        clearTimeout(timer);
        close().then(() => resolve({skip: rest}));
      } else if (word === 'logs') {
        clearTimeout(timer);
        resolve({url: said.front, server: said.server, logs: rest, close});
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the front stopped (status ${code}): ${JSON.stringify(said)}`));
    });
  });
}

// An init script: a player who gave a name before, kept by the page.
function returningPlayer(name) {
  localStorage.setItem('tiltshot-name', name);
}

async function waitFor(what, check, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const answer = await check();
    if (answer) return answer;
    assert.ok(Date.now() < deadline, `waited ${timeoutMs} ms for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

// The watcher opens the list and watches the one game under "Playing now", once it is listed under
// name (a player's name comes with its stream a moment after the game starts).
async function watchListed(page, name = '') {
  await page.click('#world-toggle');
  await w.waitUntil(page, `the game listed under Playing now as "${name}"`, (want) => {
    const rows = document.querySelectorAll('#world-live tr');
    return rows.length === 1 && rows[0].querySelector('td.name').textContent === want;
  }, name, 30000);
  const id = await page.$eval('#world-live tr', (row) => row.dataset.id);
  await page.click('#world-live button.watch');
  await w.waitUntil(page, 'the game watched', () => tiltshot.watching(), undefined, 40000);
  return id;
}

// What the front's log says of every bundle that did not get its 200, for a failure's message.
function refusedBundles(logs) {
  const log = fs.readFileSync(path.join(logs, 'one', 'access.log'), 'utf8');
  return log.split('\n').filter((line) => /"POST \/api\/live\?/.test(line) && !/" 200 /.test(line)).slice(0, 5);
}

// What the player's page sent, each bundle answered 200 by the front: none held back by its limits.
async function allTaken(page, logs) {
  const sent = await page.evaluate(() => window.liveSent);
  assert.ok(sent.some((b) => b.end > b.at), 'the page streamed nothing');
  const refused = sent.filter((b) => b.status !== 200 && b.status !== 0);
  assert.deepEqual(refused, [], `bundles refused on the way: ${refusedBundles(logs).join('\n')}`);
  return sent;
}

test('a game left with Escape while it is watched through the front: watched no sooner than the delay, then cut off as silent and gone from the list', {timeout: 300000, skip: wholeGames}, async (t) => {
  const delayMs = 2000;
  const front = await startFront(['--watch-delay-ms', String(delayMs), '--live-silence-ms', '3000']);
  if (front.skip) return t.skip(front.skip);
  const pages = [];
  try {
    const player = await w.openGame(session, {url: front.url, initScript: noteLiveSends});
    pages.push(player);
    const watcher = await w.openGame(session, {url: front.url, initScript: noteLiveBytes});
    pages.push(watcher);
    await player.page.keyboard.press('Space');
    await w.waitForPaused(player.page, false);
    await watchListed(watcher.page);
    // A page watching from its start screen asks no tickets for a game it cannot start: a crowd of
    // watchers would be a flood of them, and behind one address crowd out a player's bundles.
    const ticketsAsked = [];
    watcher.page.on('request', (request) => { if (/\/api\/tickets$/.test(request.url())) ticketsAsked.push(Date.now()); });
    // Some seconds of the game come through the publish and subscribe, then the player leaves.
    await w.waitUntil(watcher.page, 'messages through the subscription',
      () => window.liveSeen.filter((s) => s.end > 0).length >= 10, undefined, 30000);
    assert.deepEqual(ticketsAsked, [], 'tickets asked while watching');
    await player.page.keyboard.press('Escape');
    // The table closes a silent game when it next looks over its games, as any visitor's list has
    // it do: the game leaves the list, and its watcher hears it was cut off.
    const note = () => watcher.page.evaluate(() => document.getElementById('world-note').textContent);
    let listed = true;
    await waitFor('the game gone from the list and its watcher told', async () => {
      listed = (await (await fetch(`${front.url}api/live`)).json()).length > 0;
      return !listed && /cut off: the stream went silent\.$/.test(await note());
    }, 60000).catch(async (error) => {
      throw new Error(`${error.message}: listed ${listed}, the watcher's note "${await note()}"`);
    });
    await w.waitUntil(watcher.page, 'the watcher back at its start screen', () => !tiltshot.watching());
    // Left, its start screen's ticket is renewed at once, for the game it may start.
    await waitFor('a fresh ticket once the watching is left', () => ticketsAsked.length > 0, 10000);
    const sent = await allTaken(player.page, front.logs);
    assert.deepEqual(handedTooSoon(sent, await watcher.page.evaluate(() => window.liveSeen), delayMs), []);
    for (const {problems} of pages) assert.deepEqual(problems, []);
  } finally {
    for (const page of pages) await page.close();
    await front.close();
  }
});

test('a ranked game played through the front and watched there to its end: the watcher\'s final screen the player\'s, the entry ranked, nothing seen sooner than the delay', {timeout: 1200000, skip: !wholeGames}, async (t) => {
  const delayMs = 3000;
  const front = await startFront(['--watch-delay-ms', String(delayMs)]);
  if (front.skip) return t.skip(front.skip);
  const pages = [];
  try {
    // A returning player: the stream carries the name, and the server makes the entry from its copy.
    const player = await w.openGame(session, {url: front.url, initScripts: [[returningPlayer, 'Ann']], initScript: noteLiveSends});
    pages.push(player);
    const watcher = await w.openGame(session, {url: front.url, initScript: noteLiveBytes});
    pages.push(watcher);
    const {page} = player;
    await page.keyboard.press('Space');
    await watchListed(watcher.page, 'Ann');
    await w.waitForFinalScreen(page, {firstNudgeMs: 4000, nudgeEveryMs: 4000, giveUpMs: 600000, pollMs: 200});
    // The final screen's own row of this game: its score and wave.
    const shown = await page.evaluate(() => UTF8ToString(Module._webScoreRows()).split('\n')
      .map((row) => row.split('\t')).find((row) => row[3] === '1'));
    const [score, wave] = shown.slice(0, 2);
    await w.waitUntil(page, 'the offer to send the game', () => !document.getElementById('world-send').hidden);
    await page.fill('#world-name', 'Ann');
    await page.click('#world-send');
    await w.waitUntil(page, 'the game sent', (want) => document.getElementById('world-note').textContent === want,
      `Sent: Ann, ${score} points, wave ${wave}: number 1 in the ranked list.`, 60000);

    await w.waitUntil(watcher.page, 'the watcher\'s final screen', () => !document.getElementById('live-final').hidden,
      undefined, 120000);
    const final = await watcher.page.$eval('#live-final', (e) => ({score: e.dataset.score, wave: e.dataset.wave, text: e.textContent}));
    assert.deepEqual([final.score, final.wave], [score, wave]);
    assert.match(final.text, /Ann.*World rank 1/);
    const ranked = await (await fetch(`${front.server}api/games?top=10&list=ranked`)).json();
    assert.deepEqual(ranked.map((entry) => [entry.name, String(entry.score)]), [['Ann', score]]);

    const sent = await allTaken(page, front.logs);
    const seen = await watcher.page.evaluate(() => window.liveSeen);
    assert.ok(seen.some((s) => s.end === sent[sent.length - 1].end), `the watcher never had the whole game: ${JSON.stringify(seen.slice(-3))}`);
    assert.deepEqual(handedTooSoon(sent, seen, delayMs), []);
    for (const {problems} of pages) assert.deepEqual(problems, []);
  } finally {
    for (const page of pages) await page.close();
    await front.close();
  }
});
