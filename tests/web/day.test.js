// The day's game on the page: the Today tab drawn from the day's table, the player's key (made once,
// kept, signing what the world table checks, moved by file or text, the native game's key.pem
// taken in), and the day's ticket asked with the key, saying before the start whether it counts.
// Against the world table's own server: the day's game ranks, a second is practice, and a page
// without the key cannot send under the name.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const w = require('./browser.js');

let session;
let scratch;
before(async () => {
  session = await w.startBrowser();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tiltshot-day-'));
});
after(async () => {
  await session.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

const json = (status, body) => ({status, contentType: 'application/json', body: JSON.stringify(body)});

// The table checks a game's signature so: the SPKI key, r||s, over the SHA-256 of the name's text.
function verifies(key, sig, name, subject) {
  const publicKey = crypto.createPublicKey({key: Buffer.from(key, 'base64url'), format: 'der', type: 'spki'});
  return crypto.verify('sha256', Buffer.from(`tiltshot name 1\n${name}\n${subject}`), {key: publicKey, dsaEncoding: 'ieee-p1363'},
    Buffer.from(sig, 'base64url'));
}

// A plain static host has no day's table: answered as one, an empty day.
const noDay = (context) => context.route(/\/api\/days\/today$/,
  (route) => route.fulfill(json(200, {day: '2027-01-04', ended: false, next: 60000, entries: []})));

async function openToday(page) {
  await page.click('#world-toggle');
  await page.click('#tab-today');
}

test('the Today tab draws the day\'s table: names as text, the player\'s attempt and practice, the count-down, the streak', {timeout: 120000}, async () => {
  const today = {day: '2027-01-04', ended: false, next: 3 * 3600000 + 25 * 60000 + 7000, entries: [
    {rank: 1, name: '<b>Bo</b>', score: 900, wave: 4, practice: {games: 0, score: 0, wave: 0}},
    {rank: 2, name: 'ANN', score: 500, wave: 3, practice: {games: 2, score: 700, wave: 4}},
  ]};
  const game = await w.openGame(session, {
    // Played the two days before: a streak of two, standing until today ends.
    initScript: () => {
      localStorage.setItem('tiltshot-name', 'Ann');
      localStorage.setItem('tiltshot-days-played', JSON.stringify(['2026-12-31', '2027-01-02', '2027-01-03']));
    },
    prepare: (context) => context.route(/\/api\/days\/today$/, (route) => route.fulfill(json(200, today))),
  });
  const {page} = game;
  try {
    await openToday(page);
    await w.waitUntil(page, 'the day\'s table', () => document.querySelectorAll('#day-table tr').length === 3);
    const shown = await page.evaluate(() => ({
      title: document.getElementById('day-title').textContent,
      rows: Array.from(document.querySelectorAll('#day-table tr'), (row) => row.className + ': ' + row.textContent),
      markup: document.querySelectorAll('#day-table b').length,
      mine: document.getElementById('day-mine').textContent,
      next: document.getElementById('day-next').textContent,
      streak: document.getElementById('day-streak').textContent,
      listsHidden: getComputedStyle(document.getElementById('world-top')).display === 'none',
    }));
    assert.deepEqual(shown, {
      title: 'Today\'s game, 2027-01-04',
      rows: [': 1<b>Bo</b>900wave 4', 'mine: 2ANN500wave 3', 'practice: practice: 2 games, best 700, wave 4'],
      markup: 0,
      mine: 'Your attempt: number 2, 500 points, wave 3; practice: 2 games, best 700, wave 4.',
      next: 'The next day begins in 3:25:07.',
      streak: 'Days played in a row: 2.',
      listsHidden: true,
    });
    // Back to the lists: the day's table goes.
    await page.click('#tab-all');
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('day')).display), 'none');
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

test('the page\'s key: made once and kept, signs what the table checks, moves by file or text, takes the native key.pem', {timeout: 120000}, async () => {
  const first = await w.openGame(session, {prepare: noDay});
  try {
    const {page} = first;
    const key = await page.evaluate(() => playerKey.ready().then((pair) => pair.spki));
    await page.reload();
    await w.waitForHud(page);
    assert.equal(await page.evaluate(() => playerKey.ready().then((pair) => pair.spki)), key, 'the same key after a load');

    // A game's signature: its name, and the SHA-256 of its bytes.
    const query = await page.evaluate(() => playerKey.signedQuery('Ann', new Uint8Array([1, 2, 3])));
    const signed = new URLSearchParams(query);
    assert.equal(signed.get('key'), key);
    const digest = crypto.createHash('sha256').update(Buffer.from([1, 2, 3])).digest('hex');
    assert.ok(verifies(key, signed.get('sig'), 'Ann', digest), 'the signature does not verify');
    assert.ok(!verifies(key, signed.get('sig'), 'ann', digest), 'the signature holds for another name');

    // Out as a file and as text: both the same key, which another browser takes in.
    await openToday(page);
    await page.click('#day-key summary');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#day-export')]);
    const file = path.join(scratch, 'key.jwk');
    await download.saveAs(file);
    await page.click('#day-show');
    const text = await page.inputValue('#day-key-text');
    assert.equal(fs.readFileSync(file, 'utf8'), text);

    const nodeKey = crypto.generateKeyPairSync('ec', {namedCurve: 'P-256'});
    const pemFile = path.join(scratch, 'key.pem');
    fs.writeFileSync(pemFile, nodeKey.privateKey.export({type: 'pkcs8', format: 'pem'}));
    const nodeSpki = nodeKey.publicKey.export({type: 'spki', format: 'der'}).toString('base64url');

    const second = await w.openGame(session, {prepare: noDay});
    try {
      const other = second.page;
      const spki = () => playerKey.ready().then((pair) => pair.spki);
      assert.notEqual(await other.evaluate(spki), key, 'each browser makes its own');
      await openToday(other);
      await other.click('#day-key summary');
      const note = () => document.getElementById('day-key-note').textContent;
      const cases = [
        {what: 'the text', act: () => other.fill('#day-key-text', text).then(() => other.click('#day-import')), key, ok: true},
        {what: 'the native key.pem', act: () => other.setInputFiles('#day-file', pemFile), key: nodeSpki, ok: true},
        {what: 'the exported file', act: () => other.setInputFiles('#day-file', file), key, ok: true},
        {what: 'no key at all', act: () => other.fill('#day-key-text', '{"kty":"RSA"}').then(() => other.click('#day-import')), key, ok: false},
      ];
      for (const c of cases) {
        await other.evaluate(() => { document.getElementById('day-key-note').textContent = ''; });
        await c.act();
        await w.waitUntil(other, `the import of ${c.what} answered`, () => document.getElementById('day-key-note').textContent !== '');
        const said = await other.evaluate(note);
        assert.match(said, c.ok ? /^The key is imported/ : /^That key cannot be imported: it is not a P-256 private key\.$/, c.what);
        assert.equal(await other.evaluate(spki), c.key, c.what);
      }
      // Kept: a load of the page signs with the imported key.
      await other.reload();
      await w.waitForHud(other);
      assert.equal(await other.evaluate(spki), key);
    } finally {
      await second.close();
    }
    assert.deepEqual(first.problems, []);
  } finally {
    await first.close();
  }
});

test('the day\'s game asked from the Today tab: its ticket carries the key and the name, and the page says before the start whether it counts', {timeout: 180000}, async () => {
  const cases = [
    {counts: true, said: 'Today\'s game, 2027-01-04: this attempt counts in the day\'s table.'},
    {counts: false, said: 'Today\'s game, 2027-01-04: practice. Your attempt of the day is already in its table.'},
  ];
  for (const c of cases) {
    const asked = [];
    const game = await w.openGame(session, {
      initScript: () => localStorage.setItem('tiltshot-name', 'Ann & Bo'),
      prepare: async (context) => {
        await context.route(/\/api\/tickets/, (route) => {
          const url = new URL(route.request().url());
          asked.push(url);
          if (url.searchParams.get('day') !== '1') return route.fulfill({status: 404, body: ''});
          return route.fulfill(json(201, {ticket: 't1.sig', seed: 4242, issued: Date.now(), day: '2027-01-04', counts: c.counts}));
        });
        await noDay(context);
      },
    });
    const {page} = game;
    try {
      assert.equal(await page.evaluate(() => document.getElementById('day-attempt').textContent), '', 'a game of its own says nothing');
      await openToday(page);
      await Promise.all([page.waitForEvent('load'), page.click('#day-play')]);
      await w.waitForHud(page);
      await w.waitUntil(page, 'the attempt said', () => document.getElementById('day-attempt').textContent !== '');
      assert.equal(await page.evaluate(() => document.getElementById('day-attempt').textContent), c.said);
      const dayAsk = asked[asked.length - 1];
      assert.equal(dayAsk.searchParams.get('key'), await page.evaluate(() => playerKey.ready().then((pair) => pair.spki)));
      assert.equal(dayAsk.searchParams.get('name'), 'Ann & Bo');
      // Once play starts, the line goes.
      await page.keyboard.press('Space');
      await w.waitForPaused(page, false);
      await w.waitUntil(page, 'the line gone', () => document.getElementById('day-attempt').textContent === '');
      // A page loaded again plays a game of its own.
      await page.reload();
      await w.waitForHud(page);
      assert.equal(await page.evaluate(() => worldTickets.dayAsked()), false);
    } finally {
      await game.close();
    }
  }
});

// Against the world table's own server.
const {freshServer} = require('./world_server.js');
// Whole games in real time take minutes: the long set's (TILTSHOT_WHOLE_GAMES=1).
const wholeGames = process.env.TILTSHOT_WHOLE_GAMES === '1';

async function waitForNote(page, what, pattern) {
  try {
    await w.waitUntil(page, what, (source) => new RegExp(source).test(document.getElementById('world-note').textContent),
      pattern.source, 120000);
  } catch (error) {
    throw new Error(`${error.message}; the note: ${await page.evaluate(() => document.getElementById('world-note').textContent)}`);
  }
}

// The day's game asked from the Today tab; answers once the page says whether it counts.
async function askForTheDay(page, said) {
  await openToday(page);
  await Promise.all([page.waitForEvent('load'), page.click('#day-play')]);
  await w.waitForHud(page);
  await w.waitUntil(page, 'the attempt said', (source) => new RegExp(source).test(document.getElementById('day-attempt').textContent),
    said.source);
}

// Plays the page's game from its start screen to its final screen and sends it as name.
async function playAndSend(page, name) {
  await page.keyboard.press('Space');
  await w.waitForFinalScreen(page, {firstNudgeMs: 4000, nudgeEveryMs: 4000, giveUpMs: 600000, pollMs: 200});
  await w.waitUntil(page, 'the offer to send the game', () => !document.getElementById('world-send').hidden);
  await page.fill('#world-name', name);
  await page.click('#world-send');
}

const counts = /^Today's game, \d{4}-\d\d-\d\d: this attempt counts in the day's table\.$/;

test('against the real server: the page\'s key holds its name; a page without it is refused the name, one with it imported is not', {timeout: 600000, skip: wholeGames}, async () => {
  const {server} = await freshServer(scratch);
  const pages = [];
  const open = async () => {
    const game = await w.openGame(session, {url: server.url});
    pages.push(game);
    return game.page;
  };
  // Replay files of whole games, each another game: sent from the page, signed with its key.
  const sendFile = async (page, name, replay) => {
    await page.click('#world-toggle');
    await page.click('#tab-all');
    await page.fill('#world-name', name);
    await page.setInputFiles('#world-file', path.join(__dirname, '..', 'replays', replay));
  };
  try {
    const ann = await open();
    await askForTheDay(ann, counts);
    await sendFile(ann, 'Ann', 'stick-game-over.tsr');
    await waitForNote(ann, 'Ann\'s game kept', /^Sent: Ann, \d+ points, wave \d+: number 1 in the open list/);
    const key = await ann.evaluate(() => playerKey.exportText());

    const other = await open();
    await sendFile(other, 'ann', 'keys-game-over.tsr');
    await waitForNote(other, 'the other key refused', /^The name ann is another player's, so the world table did not keep this game \(.*belongs to another player's key.*\)\. Send it under another name, or import that name's key under Today\.$/);

    // With Ann's key imported, another browser sends under her name.
    const moved = await open();
    await moved.evaluate((text) => playerKey.importText(text), key);
    await sendFile(moved, 'ANN', 'no-free-slot.tsr');
    await waitForNote(moved, 'the game under Ann\'s imported key kept', /^Sent: ANN, /);
    for (const game of pages) assert.deepEqual(game.problems.filter((p) => !/\b403\b/.test(p)), []);
  } finally {
    for (const game of pages) await game.close();
    await server.stop();
  }
});

test('against the real server, in real time: the day\'s first game is in the day\'s table, the second is practice under it', {timeout: 1400000, skip: !wholeGames}, async () => {
  const {server} = await freshServer(scratch);
  const game = await w.openGame(session, {url: server.url});
  const {page} = game;
  try {
    await page.evaluate(() => localStorage.setItem('tiltshot-name', 'Ann'));
    await askForTheDay(page, counts);
    await playAndSend(page, 'Ann');
    await waitForNote(page, 'the day\'s game sent', /^Sent: Ann, /);
    await page.click('#tab-today');
    await w.waitUntil(page, 'Ann\'s attempt in the day\'s table', () => /^Your attempt: number 1, \d+ points, wave \d+\.$/.test(
      document.getElementById('day-mine').textContent), undefined, 60000);
    assert.equal(await page.evaluate(() => document.getElementById('day-streak').textContent), 'Days played in a row: 1.');

    // From the final screen, the Today tab plays the day's game again.
    await askForTheDay(page, /^Today's game, \d{4}-\d\d-\d\d: practice\. Your attempt of the day is already in its table\.$/);
    await playAndSend(page, 'Ann');
    await waitForNote(page, 'the practice game sent', /^Sent: Ann, /);
    await page.click('#tab-today');
    await w.waitUntil(page, 'the practice under Ann\'s attempt', () => /; practice: 1 game, best \d+, wave \d+\.$/.test(
      document.getElementById('day-mine').textContent), undefined, 60000);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#day-table tr:not(.practice)').length), 1);
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
    await server.stop();
  }
});
