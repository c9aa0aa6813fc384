// The world table on the page, against the world table's own server on 127.0.0.1 with a SQLite file
// of its own: a replay file sent from the page shows in the open list, the name is remembered, a
// game sent while the server is down waits in the outbox and is sent once when it is back, and a
// refused replay says why. A plain static server has no world table: the page says so and keeps
// the game.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const w = require('./browser.js');
const {startServer, freshServer: serverIn} = require('./world_server.js');

const root = path.resolve(__dirname, '..', '..');
const replays = path.join(root, 'tests', 'replays');

let session;
let scratch;
before(async () => {
  session = await w.startBrowser();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tiltshot-world-'));
});
after(async () => {
  await session.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

const freshServer = () => serverIn(scratch);

// The world's best in a list as the server gives them.
async function serverTop(port, list) {
  const response = await fetch(`http://127.0.0.1:${port}/api/games?top=100&list=${list}`);
  assert.equal(response.status, 200);
  return response.json();
}

// A list's rows as the page shows them (world-top, the ranked one, or world-open): [rank, name, score, wave].
async function shownTop(page, table) {
  return page.$$eval(`#${table} tr`, (rows) => rows.map((row) => Array.from(row.cells).slice(0, 4).map((c) => c.textContent)));
}

async function note(page) { return page.textContent('#world-note'); }

async function waitForNote(page, what, pattern) {
  await w.waitUntil(page, what, (source) => new RegExp(source).test(document.getElementById('world-note').textContent),
    pattern.source);
}

async function outboxCount(page) { return page.evaluate(() => worldTable.waiting().then((all) => all.length)); }

// Opens the page from url with the world table shown.
async function openWorld(url, contextOptions) {
  const game = await w.openGame(session, {url, contextOptions});
  await game.page.click('#world-toggle');
  await w.waitUntil(game.page, 'the world table shown', () => getComputedStyle(document.getElementById('world')).display !== 'none');
  return game;
}

const longestName = 'Åsa Ödegård-Lind';  // 16 characters, 19 bytes of UTF-8

// Sends a replay file through the page's picker: a golden replay by name, or a path.
async function sendFile(page, name, file) {
  await page.fill('#world-name', name);
  await page.setInputFiles('#world-file', path.isAbsolute(file) ? file : path.join(replays, file));
}

// Whether two boxes on the page share any pixel.
function overlap(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

test('a replay file sent from the page shows in the open list, and the name is remembered', async () => {
  const {port, server} = await freshServer();
  const game = await openWorld(server.url);
  const {page} = game;
  try {
    await w.waitUntil(page, 'an empty world table', () => /No ranked game/.test(document.getElementById('world-status').textContent));
    // The longest name the server takes, in characters, not bytes. A file played without a ticket
    // is not ranked.
    await sendFile(page, longestName, 'stick-game-over.tsr');
    await waitForNote(page, 'the first game sent', /number 1 in the open list, not ranked: \S/);
    await sendFile(page, '  Ada  ', 'keys-game-over.tsr');
    await waitForNote(page, 'the second game sent', /Ada, 530 points, wave 3: number 2 in the open list, not ranked: \S/);
    await w.waitUntil(page, 'two rows', () => document.querySelectorAll('#world-open tr').length === 2);
    assert.deepEqual(await shownTop(page, 'world-open'), [['1', longestName, '2040', 'wave 6'], ['2', 'Ada', '530', 'wave 3']]);
    assert.deepEqual(await shownTop(page, 'world-top'), []);
    assert.equal((await serverTop(port, 'open')).length, 2);
    assert.equal(await outboxCount(page), 0);
    // Each row can be watched, by a control the keyboard reaches.
    assert.equal(await page.locator('#world-open button.watch').count(), 2);

    await page.reload();
    assert.equal(await page.inputValue('#world-name'), 'Ada', 'the name is remembered, trimmed');
  } finally {
    await game.close();
    await server.stop();
  }
});

test('a game played to its final screen is sent from there, shows in its list and is watched from it', {timeout: 600000}, async () => {
  const {port, server} = await freshServer();
  // Game time runs faster than the wall clock, as in the other game-over tests; all five lives, as
  // the world table takes no game played under test settings.
  const game = await w.openGame(session, {url: server.url, clockStepMs: 90});
  const {page} = game;
  try {
    await page.keyboard.press('Space');
    await w.waitForFinalScreen(page, {firstNudgeMs: 4000, nudgeEveryMs: 4000, giveUpMs: 420000, pollMs: 200});
    await w.waitUntil(page, 'the offer to send the game', () => !document.getElementById('world-send').hidden);
    // Typed into the table, the keys stay there: the final screen stays.
    await page.click('#world-name');
    await page.keyboard.type('Ed');
    await page.click('#world-send');
    // Its clock stepped, not the wall's: whether it ranks is the server's reading of the time.
    await waitForNote(page, 'the game sent', /^Sent: Ed, \d+ points, wave \d+: number 1 in the (ranked list|open list, not ranked: .+)\.$/);
    const list = /in the ranked list/.test(await note(page)) ? 'ranked' : 'open';
    const table = list === 'ranked' ? 'world-top' : 'world-open';
    await w.waitUntil(page, 'its row', (id) => document.querySelectorAll(`#${id} tr`).length === 1, table);
    const [[rank, name]] = await shownTop(page, table);
    assert.deepEqual([rank, name], ['1', 'Ed']);
    assert.ok(await page.evaluate(() => tiltshot.onFinalScreen()), 'still on the final screen');
    const top = await serverTop(port, list);
    assert.equal(top.length, 1);
    assert.equal((await shownTop(page, table))[0][2], String(top[0].score));
    // Its link, shared or copied: the system's share sheet where there is one, else the clipboard.
    await page.click('#world-link');
    await waitForNote(page, 'its link given', new RegExp(`^Its link( is copied)?: ${server.url.replace(/[.]/g, '\\.')}#game=${top[0].id}$`));
    await page.click(`#${table} button.watch`);
    await w.waitUntil(page, 'the world\'s game watched', () => Module.watchingReplay === true);
  } finally {
    await game.close();
    await server.stop();
  }
});

test('the world table sits beside or under the picture, never over it, and is closed while playing', async () => {
  const {server} = await freshServer();
  const screens = [
    ['desktop', {viewport: {width: 800, height: 600}}],
    ['phone on its side', {viewport: {width: 844, height: 390}, hasTouch: true, isMobile: true}],
    ['phone upright', {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true}],
  ];
  try {
    for (const [screen, contextOptions] of screens) {
      const game = await w.openGame(session, {url: server.url, contextOptions});
      try {
        const {page} = game;
        await page.keyboard.press('Space');
        await w.waitForPaused(page, false);
        assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('world')).display), 'none', screen);
        await page.click('#world-toggle');
        assert.ok(await w.gamePaused(page), `${screen}: opening the table pauses the game`);
        const [stage, panel] = await Promise.all(['#stage', '#world'].map((s) => page.locator(s).boundingBox()));
        assert.ok(panel && panel.width > 0 && panel.height > 0, `${screen}: the table is shown`);
        assert.ok(!overlap(stage, panel), `${screen}: the table lies over the picture: ${JSON.stringify({stage, panel})}`);
      } finally {
        await game.close();
      }
    }
  } finally {
    await server.stop();
  }
});

test('with the server down a game waits in the outbox, and is sent once when the server is back', async () => {
  const {port, db, server} = await freshServer();
  const game = await openWorld(server.url);
  const {page, context} = game;
  let again = null;
  try {
    await server.stop();
    await sendFile(page, 'Bo', 'stick-game-over.tsr');
    await waitForNote(page, 'the game kept', /cannot be reached: the game waits/);
    // The same replay twice waits once.
    await sendFile(page, 'Bo', 'stick-game-over.tsr');
    await waitForNote(page, 'the game kept', /cannot be reached: the game waits/);
    assert.equal(await outboxCount(page), 1);

    // Back on the same address: the browser's online event sends it.
    again = await startServer(port, db);
    await context.setOffline(true);
    await context.setOffline(false);
    await waitForNote(page, 'the kept game sent', /Bo, 2040 points, wave 6: number 1 in the open list/);
    assert.equal(await outboxCount(page), 0);

    // Down again: the next game waits, and goes when the page next loads.
    await again.stop();
    await sendFile(page, 'Bo', 'keys-game-over.tsr');
    await waitForNote(page, 'the game kept', /cannot be reached/);
    again = await startServer(port, db);
    await page.reload();
    await w.waitUntil(page, 'the outbox sent on load', () => worldTable.waiting().then((all) => all.length === 0));
    await page.reload();
    await w.waitUntil(page, 'the outbox read after a second load', () => worldTable.waiting().then((all) => all.length === 0));
    const top = await serverTop(port, 'open');
    assert.deepEqual(top.map((entry) => [entry.name, entry.score]), [['Bo', 2040], ['Bo', 530]], 'each game once');
  } finally {
    await game.close();
    if (again) await again.stop();
  }
});

test('a refused replay says why, leaves the outbox and the table as they were', async () => {
  const {port, server} = await freshServer();
  const game = await openWorld(server.url);
  const {page} = game;
  try {
    // Recorded with one life (a test setting), and a replay cut short.
    const cut = path.join(scratch, 'cut.tsr');
    fs.writeFileSync(cut, fs.readFileSync(path.join(replays, 'keys-game-over.tsr')).subarray(0, 200));
    for (const file of ['native-game-over.tsr', cut]) {
      await page.evaluate(() => { document.getElementById('world-note').textContent = ''; });
      await sendFile(page, 'Cy', file);
      await waitForNote(page, `${file} refused`, /^The world table refused a game sent as Cy: \S/);
      assert.equal(await outboxCount(page), 0, file);
    }
    for (const list of ['ranked', 'open']) assert.deepEqual(await serverTop(port, list), [], list);
    assert.match(await page.textContent('#world-status'), /No ranked game/);
    // A name the server would refuse is said before anything goes. The field takes no more than
    // the server does; a longer one set there all the same is not sent.
    assert.equal(await page.getAttribute('#world-name', 'maxlength'), '16');
    for (const name of ['   ', longestName + 'x']) {
      await page.evaluate(() => { document.getElementById('world-note').textContent = ''; });
      await page.evaluate((name) => { document.getElementById('world-name').value = name; }, name);
      await page.click('#world-pick');
      assert.equal(await note(page), 'Give a name of 1 to 16 characters first.', JSON.stringify(name));
      assert.equal(await outboxCount(page), 0);
    }
  } finally {
    await game.close();
    await server.stop();
  }
});

test('from a plain static server the table says it cannot be reached, and a game sent waits', async () => {
  const game = await openWorld(session.url);
  const {page} = game;
  try {
    await w.waitUntil(page, 'the sentence', () => /cannot be reached/.test(document.getElementById('world-status').textContent));
    await sendFile(page, 'Di', 'keys-game-over.tsr');
    await waitForNote(page, 'the game kept', /cannot be reached: the game waits/);
    assert.equal(await outboxCount(page), 1);
  } finally {
    await game.close();
  }
});

// Answers for the outbox's first try at a game: what leaves the outbox, what stays and is sent again
// by the open page by itself, and what the note says meanwhile.
test('the outbox keeps a game the server did not take and sends it again by itself; a kept or refused one leaves', {timeout: 300000}, async () => {
  const json = (status, body, headers = {}) => ({status, contentType: 'application/json', body: JSON.stringify(body), headers});
  const kept = {name: 'Eve', score: 530, wave: 3, rank: 1, id: 1};
  const cases = [
    {what: '201', answer: json(201, kept), stays: false, says: /^Sent: Eve, 530 points, wave 3: number 1 in the world\.$/},
    {what: '200 (sent before)', answer: json(200, kept), stays: false, says: /^Sent: Eve/},
    {what: '400', answer: json(400, {error: 'the name is not one the table takes'}), stays: false,
      says: /^The world table refused a game sent as Eve: the name is not one the table takes$/},
    {what: '413 from a proxy, no JSON', answer: {status: 413, contentType: 'text/html', body: '<h1>Too large</h1>'}, stays: false,
      says: /^The world table refused a game sent as Eve: HTTP 413$/},
    {what: '422', answer: json(422, {error: 'its game does not end as it says'}), stays: false, says: /refused .*: its game does not end/},
    {what: '408', answer: {status: 408, body: ''}, stays: true, says: /is busy: the game waits/},
    // Longer than the page's own first wait (2 s): a page that ignored it would come back sooner.
    {what: '429 with Retry-After', answer: json(429, {error: 'too many'}, {'Retry-After': '5'}), stays: true, says: /is busy/,
      waitsMs: 5000},
    {what: '503 with a JSON error', answer: json(503, {error: 'the table is busy'}), stays: true, says: /is busy/},
    {what: 'a network failure', answer: null, stays: true, says: /cannot be reached: the game waits/},
  ];
  const game = await openWorld(session.url);
  const {page} = game;
  // An empty outbox, sent: nothing is said.
  await page.evaluate(() => worldTable.sendWaiting());
  assert.equal(await note(page), '');
  let current = null, tries = 0, release = null, firstTry = 0, secondTry = 0;
  await page.route(/\/api\/games\?top=/, (route) => route.fulfill(json(200, [])));
  await page.route(/\/api\/games\?name=/, async (route) => {
    tries++;
    if (tries === 1) firstTry = Date.now();
    if (tries === 2) secondTry = Date.now();
    if (tries === 1) return current.answer ? route.fulfill(current.answer) : route.abort('failed');
    await new Promise((resolve) => { release = resolve; });  // held until the test has looked
    return route.fulfill(json(201, kept));
  });
  try {
    for (const c of cases) {
      current = c;
      tries = 0;
      release = null;
      await page.evaluate(() => { document.getElementById('world-note').textContent = ''; });
      await sendFile(page, 'Eve', 'keys-game-over.tsr');
      await waitForNote(page, c.what, c.says);
      assert.equal(await outboxCount(page), c.stays ? 1 : 0, c.what);
      if (!c.stays) continue;
      // Sent again with no reload and no online event.
      const start = Date.now();
      while (!release) {
        assert.ok(Date.now() - start < 60000, `${c.what}: the page did not send the game again by itself`);
        await page.waitForTimeout(100);
      }
      release();
      if (c.waitsMs) assert.ok(secondTry - firstTry >= c.waitsMs - 100, `${c.what}: sent again after ${secondTry - firstTry} ms`);
      await waitForNote(page, `${c.what}: the game sent`, /^Sent: Eve/);
      assert.equal(await outboxCount(page), 0, c.what);
      assert.equal(tries, 2, c.what);
    }
  } finally {
    await game.close();
  }
});

test('a world row\'s replay takes Space and Escape with the focus still on its button', async () => {
  const bytes = fs.readFileSync(path.join(replays, 'keys-game-over.tsr'));
  let fetched = 0;
  const game = await w.openGame(session);
  const {page} = game;
  try {
    await page.route(/\/api\/games\?top=/, (route) => route.fulfill({status: 200, contentType: 'application/json',
      body: JSON.stringify([{id: 7, name: 'Fay', score: 530, wave: 3}])}));
    await page.route(/\/api\/games\/7\/replay$/, (route) => {
      fetched++;
      return route.fulfill({status: 200, contentType: 'application/octet-stream', body: bytes});
    });
    await page.click('#world-toggle');
    await page.click('#world-top button.watch');
    await w.waitUntil(page, 'the row\'s replay watched', () => tiltshot.watching());
    const focused = () => page.evaluate(() => document.activeElement.className);
    assert.equal(await focused(), 'watch');
    await w.waitForPaused(page, false);
    await page.keyboard.press('Space');
    await w.waitForPaused(page, true);
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    assert.equal(fetched, 1, 'Space pressed the watch button again');
    assert.equal(await focused(), 'watch');
    // Watched from a game under way, Escape leaves it as it does natively: the game ends.
    await page.keyboard.press('Escape');
    await w.waitUntil(page, 'the watching left', () => tiltshot.ended());
  } finally {
    await game.close();
  }
});

test('a world entry\'s address opens the page watching that game, and its row links to it', async () => {
  const {port, server} = await freshServer();
  // Two games in the table: the address picks its own.
  const ids = [];
  for (const [name, file] of [['Al', 'stick-game-over.tsr'], ['Bea', 'keys-game-over.tsr']]) {
    const response = await fetch(`http://127.0.0.1:${port}/api/games?name=${name}`, {
      method: 'POST', body: fs.readFileSync(path.join(replays, file)), headers: {'Content-Type': 'application/octet-stream'},
    });
    assert.ok(response.ok, `${file} taken`);
    ids.push((await response.json()).id);
  }
  const fetched = [];
  const game = await w.openGame(session, {url: `${server.url}#game=${ids[1]}`, hud: false, prepare: (context) => {
    context.on('request', (request) => { if (/\/replay$/.test(request.url())) fetched.push(new URL(request.url()).pathname); });
  }});
  const {page} = game;
  try {
    await w.waitUntil(page, 'that game watched', () => tiltshot.watching());
    assert.deepEqual(fetched, [`/api/games/${ids[1]}/replay`]);
    // Played again, the page starts a game of its own rather than watching once more.
    assert.equal(await page.evaluate(() => location.hash), '');

    await page.click('#world-toggle');
    await w.waitUntil(page, 'the rows', () => document.querySelectorAll('#world-open tr').length === 2);
    const links = await page.$$eval('#world-open td.name a', (as) => as.map((a) => [a.textContent, a.getAttribute('href')]));
    assert.deepEqual(links.map(([name]) => name).sort(), ['Al', 'Bea']);
    for (const [, href] of links) assert.match(href, new RegExp(`#game=(${ids.join('|')})$`));
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
    await server.stop();
  }
});
