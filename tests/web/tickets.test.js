// Tickets on the page: a game online starts from the seed of a ticket taken just before it, and at
// its game over commits its replay's digest before the replay is sent; against the world table's own
// server, such a game played in real time ranks however long its start screen stood, and a game that
// got no ticket goes to the open list, shown under the ranked one.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const w = require('./browser.js');
const {freshServer, startServer} = require('./world_server.js');

// The game played in real time to its end takes minutes: it runs alone, in the long set
// (TILTSHOT_WHOLE_GAMES=1); the other cases run every time.
const wholeGames = process.env.TILTSHOT_WHOLE_GAMES === '1';

let session;
let scratch;
before(async () => {
  session = await w.startBrowser();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tiltshot-tickets-'));
});
after(async () => {
  await session.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

const json = (status, body) => ({status, contentType: 'application/json', body: JSON.stringify(body)});
const ticket = (n) => json(201, {ticket: `t${n}.sig_-${n}`, seed: 1000 + n, issued: Date.now()});

// An init script: the page's own clock (the one its tickets' age is judged by) jumps by ms as the
// first ticket's answer comes in, as if the game's code had taken that long to arrive after it.
function clockJumpsAfterFirstTicket(ms) {
  let offset = 0;
  const now = performance.now.bind(performance);
  performance.now = () => now() + offset;
  const realFetch = window.fetch;
  let jumped = false;
  window.fetch = function(address, options) {
    const answer = realFetch.call(this, address, options);
    if (jumped || !/api\/tickets$/.test(String(address))) return answer;
    jumped = true;
    return answer.then((response) => {
      offset += ms;
      return response;
    });
  };
}

// What the page asks of api/tickets and api/commits, answered as the case says.
async function ticketRoutes(context, answers, asked) {
  await context.route(/\/api\/tickets$/, async (route) => {
    asked.tickets++;
    const answer = answers[Math.min(asked.tickets, answers.length) - 1];
    if (answer === 'abort') return route.abort('failed');
    if (answer === 'held') {
      await new Promise((resolve) => { asked.release = resolve; });
      return route.fulfill(ticket(99)).catch(() => { /* the page has given up on it */ });
    }
    return route.fulfill(answer);
  });
}

test('the game starts from a fresh ticket when one comes in time, and from its own seed otherwise', {timeout: 300000, skip: wholeGames}, async () => {
  const cases = [
    {what: 'a ticket at once', answers: [ticket(1)], ticketed: true, asks: 1},
    {what: 'a plain static server', answers: [{status: 404, body: ''}], ticketed: false, asks: 1},
    {what: 'no network', answers: ['abort'], ticketed: false, asks: 1},
    {what: 'an answer that is no ticket', answers: [json(201, {ticket: 'a b', seed: -1})], ticketed: false, asks: 1},
    {what: 'a ticket that has not come when the start can wait no more', answers: ['held'], ticketed: false, asks: 1},
    {what: 'a ticket too old by the start: a fresh one is asked', answers: [ticket(1), ticket(2)], ticketed: true, asks: 2,
      initScripts: [[clockJumpsAfterFirstTicket, 11000]]},
  ];
  for (const c of cases) {
    const asked = {tickets: 0, release: null};
    const game = await w.openGame(session, {initScripts: c.initScripts || [], prepare: (context) => ticketRoutes(context, c.answers, asked)});
    const {page} = game;
    try {
      // openGame answers once the game has drawn: it started, whatever the ticket did.
      assert.equal(await page.evaluate(() => worldTickets.ticketed()), c.ticketed, c.what);
      assert.equal(asked.tickets, c.asks, c.what);
      await page.keyboard.press('Space');
      await w.waitForPaused(page, false);
      if (asked.release) asked.release();
    } finally {
      await game.close();
    }
  }
});

test('at its game over the game commits its ticket and its replay\'s digest, before the replay is sent; as it is played it streams its recording, going on after a bundle lost', {timeout: 600000, skip: wholeGames}, async () => {
  const asked = {tickets: 0, release: null};
  const seen = [];
  let commitHeld = null;
  // The server's copy of the stream, as the world table keeps one: the fifth bundle is lost on its
  // way, and the first after it that carries bytes must come after an empty one asking where the
  // copy ends.
  const live = {copy: Buffer.alloc(0), bundles: [], tickets: new Set()};
  const game = await w.openGame(session, {
    clockStepMs: 90,
    initScripts: [[w.withLives, '2'], [clockJumpsAfterFirstTicket, 11000]],
    prepare: async (context) => {
      await ticketRoutes(context, [ticket(1), ticket(2)], asked);
      // Answered once the test has looked: the replay must wait for it.
      await context.route(/\/api\/commits\?/, async (route) => {
        await new Promise((resolve) => { commitHeld = resolve; });
        seen.push({what: 'commit', url: new URL(route.request().url())});
        return route.fulfill(json(201, {committed: Date.now()}));
      });
      await context.route(/\/api\/live\?/, (route) => {
        const url = new URL(route.request().url());
        const at = Number(url.searchParams.get('at'));
        const body = route.request().postDataBuffer() || Buffer.alloc(0);
        live.tickets.add(url.searchParams.get('ticket'));
        live.bundles.push({at, length: body.length, name: url.searchParams.get('name')});
        if (live.bundles.length === 5) return route.abort('connectionreset');
        if (at > live.copy.length || !body.subarray(0, live.copy.length - at).equals(live.copy.subarray(at, at + body.length))) {
          return route.fulfill(json(409, {error: 'does not follow', have: live.copy.length}));
        }
        live.copy = Buffer.concat([live.copy.subarray(0, at), body.length >= live.copy.length - at ? body : live.copy.subarray(at)]);
        return route.fulfill(json(200, {have: live.copy.length, id: '0123456789abcdef', state: 'live'}));
      });
      await context.route(/\/api\/games\?name=/, (route) => {
        seen.push({what: 'game', body: route.request().postDataBuffer()});
        return route.fulfill(json(201, {id: 1, name: 'Gil', score: 0, wave: 1, rank: 1, list: 'ranked'}));
      });
      await context.route(/\/api\/games\?top=/, (route) => route.fulfill(json(200, [])));
    },
  });
  const {page} = game;
  try {
    await page.keyboard.press('Space');
    await w.waitForFinalScreen(page, {firstNudgeMs: 4000, nudgeEveryMs: 4000, giveUpMs: 420000, pollMs: 200});
    await w.waitUntil(page, 'the offer to send the game', () => !document.getElementById('world-send').hidden);
    await page.fill('#world-name', 'Gil');
    await page.click('#world-send');
    const start = Date.now();
    while (!commitHeld) {
      assert.ok(Date.now() - start < 30000, 'no commit at the game over');
      await page.waitForTimeout(100);
    }
    await w.waitForFrames(page, 30);
    assert.deepEqual(seen, [], 'the replay went before its commit was answered');
    commitHeld();
    await w.waitUntil(page, 'the game sent', () => /^Sent: Gil, 0 points, wave 1: number 1 in the ranked list\.$/.test(
      document.getElementById('world-note').textContent));
    assert.deepEqual(seen.map((s) => s.what), ['commit', 'game']);
    const [commit, sent] = seen;
    assert.equal(commit.url.searchParams.get('ticket'), 't2.sig_-2', 'the fresh ticket, not the old one');
    assert.equal(commit.url.searchParams.get('digest'), crypto.createHash('sha256').update(sent.body).digest('hex'));
    // The stream: under the ticket the game started from, in order, whole by the game's end.
    const deadline = Date.now() + 30000;
    while (!live.copy.equals(sent.body)) {
      assert.ok(Date.now() - deadline < 0, `the stream holds ${live.copy.length} of the replay's ${sent.body.length} bytes`);
      await page.waitForTimeout(100);
    }
    assert.deepEqual([...live.tickets], ['t2.sig_-2']);
    assert.equal(live.bundles[0].at, 0);
    const afterLost = live.bundles.slice(5);
    assert.ok(afterLost.length > 0 && afterLost[0].length === 0 && afterLost[0].at === live.bundles[4].at,
      `after the lost bundle: ${JSON.stringify(live.bundles.slice(3, 8))}`);
    // The lost bundle is the one request that failed.
    assert.deepEqual(game.problems.filter((p) => !/^request failed: \S*\/api\/live\?/.test(p) &&
      p !== 'console: Failed to load resource: net::ERR_CONNECTION_RESET'), []);
  } finally {
    await game.close();
  }
});

async function waitForNote(page, what, pattern) {
  await w.waitUntil(page, what, (source) => new RegExp(source).test(document.getElementById('world-note').textContent),
    pattern.source, 60000);
}

// Plays the page's game from its title screen to its final screen and sends it as name.
async function playAndSend(page, name) {
  await page.keyboard.press('Space');
  await w.waitForFinalScreen(page, {firstNudgeMs: 4000, nudgeEveryMs: 4000, giveUpMs: 600000, pollMs: 200});
  await w.waitUntil(page, 'the offer to send the game', () => !document.getElementById('world-send').hidden);
  await page.fill('#world-name', name);
  await page.click('#world-send');
}

test('online in real time a game ranks, streamed as it is played through its server\'s stop and start; one that got no ticket goes to the open list once it reaches the server; both shown, ranked first', {timeout: 1400000, skip: !wholeGames}, async () => {
  let {port, db, server} = await freshServer(scratch);
  try {
    // The player reads the start screen for 25 s, while the page renews its ticket three times: the
    // first is then too old to rank a game started from it (the server's slack and 2 % of the game).
    let ticketsAsked = 0;
    const online = await w.openGame(session, {
      url: server.url,
      prepare: (context) => context.route(/\/api\/tickets$/, (route) => {
        ticketsAsked++;
        return route.continue();
      }),
    });
    try {
      const standing = Date.now();
      while (ticketsAsked < 4 || Date.now() - standing < 25000) {
        assert.ok(Date.now() - standing < 120000, `only ${ticketsAsked} tickets asked while the start screen stood`);
        await online.page.waitForTimeout(200);
      }
      // As it is played the table lists it; its server stopped until a bundle goes unanswered, then
      // started again on the same table, the stream goes on from the server's copy.
      const liveFailed = [];
      online.page.on('requestfailed', (request) => { if (/\/api\/live\?/.test(request.url())) liveFailed.push(request.url()); });
      const listedPast = async (past) => {
        const deadline = Date.now() + 90000;
        for (;;) {
          const games = await fetch(`http://127.0.0.1:${port}/api/live`).then((r) => r.json(), () => []);
          const seconds = Math.max(-1, ...games.map((g) => g.seconds));
          if (seconds > past) return seconds;
          assert.ok(Date.now() < deadline, `the table never listed the game past ${past} s: ${JSON.stringify(games)}`);
          await new Promise((resolve) => setTimeout(resolve, 500));
        }
      };
      const cut = (async () => {
        const before = await listedPast(3);
        await server.stop();
        const failed = liveFailed.length;
        const deadline = Date.now() + 60000;
        while (liveFailed.length === failed) {
          assert.ok(Date.now() < deadline, 'no bundle went unanswered while the server was down');
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
        server = await startServer(port, db);
        return [before, await listedPast(before)];
      })();
      cut.catch(() => { /* awaited below */ });
      await playAndSend(online.page, 'Ann');
      const [before, after] = await cut;
      assert.ok(after > before, `listed at ${before} s, then at ${after} s`);
      await waitForNote(online.page, 'the online game sent', /^Sent: Ann, \d+ points, wave \d+: number 1 in the ranked list\.$/);
      // The entry is the game the page's final screen shows.
      const points = Number(/Ann, (\d+) points/.exec(await online.page.evaluate(() => document.getElementById('world-note').textContent))[1]);
      const ranked = await (await fetch(`http://127.0.0.1:${port}/api/games?top=10&list=ranked`)).json();
      assert.deepEqual(ranked.map((entry) => [entry.name, entry.score]), [['Ann', points]]);
    } finally {
      await online.close();
    }

    // Offline: no ticket, and the game waits in the outbox until the server can be reached.
    let commits = 0;
    const offline = await w.openGame(session, {
      url: server.url,
      clockStepMs: 90,
      prepare: async (context) => {
        await context.route(/\/api\/tickets$/, (route) => route.abort('internetdisconnected'));
        await context.route(/\/api\/games\?name=/, (route) => route.abort('internetdisconnected'));
        await context.route(/\/api\/commits\?/, (route) => {
          commits++;
          return route.continue();
        });
      },
    });
    const {page, context} = offline;
    try {
      await playAndSend(page, 'Bea');
      await waitForNote(page, 'the game kept', /cannot be reached: the game waits/);
      await context.unroute(/\/api\/games\?name=/);
      await context.setOffline(true);
      await context.setOffline(false);
      await waitForNote(page, 'the offline game sent', /^Sent: Bea, \d+ points, wave \d+: number 1 in the open list, not ranked: \S.*\.$/);
      assert.equal(commits, 0, 'a game with no ticket commits nothing');

      await w.waitUntil(page, 'both lists shown', () =>
        document.querySelectorAll('#world-top tr').length === 1 && document.querySelectorAll('#world-open tr').length === 1);
      const shown = await page.evaluate(() => {
        const names = (id) => Array.from(document.querySelectorAll(`#${id} td.name`), (cell) => cell.textContent);
        const [ranked, open] = ['world-top', 'world-open'].map((id) => document.getElementById(id));
        return {ranked: names('world-top'), open: names('world-open'),
          rankedFirst: Boolean(ranked.compareDocumentPosition(open) & Node.DOCUMENT_POSITION_FOLLOWING),
          openMarked: document.getElementById('world-open-status').textContent};
      });
      assert.deepEqual(shown, {ranked: ['Ann'], open: ['Bea'], rankedFirst: true, openMarked: shown.openMarked});
      assert.match(shown.openMarked, /not ranked/);
      for (const [list, names] of [['ranked', ['Ann']], ['open', ['Bea']]]) {
        const response = await fetch(`http://127.0.0.1:${port}/api/games?top=10&list=${list}`);
        assert.deepEqual((await response.json()).map((entry) => [entry.name, entry.list]), names.map((name) => [name, list]));
      }
    } finally {
      await offline.close();
    }
  } finally {
    await server.stop();
  }
});
