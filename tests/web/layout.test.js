// The page at every shape a player brings: the picture and its controls whole inside the window,
// a fresh page with nothing wrong to say, and a page that cannot run the game saying only why.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const w = require('./browser.js');

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

const phone = {hasTouch: true, isMobile: true};
const shapes = [
  {name: 'phone upright', viewport: {width: 390, height: 844}, ...phone},
  {name: 'phone on its side', viewport: {width: 844, height: 390}, ...phone},
  {name: 'tablet', viewport: {width: 1024, height: 768}},
  {name: 'desktop', viewport: {width: 1280, height: 720}},
  // What a 1280x720 window zoomed to 200 % lays out.
  {name: 'desktop at 200 %', viewport: {width: 640, height: 360}, deviceScaleFactor: 2},
];

// The boxes of the picture and the rows under it that stand outside the window, and the page's scroll.
async function cutBoxes(page) {
  return page.evaluate(() => {
    const cut = [];
    for (const id of ['stage', 'controls', 'page-buttons']) {
      const box = document.getElementById(id).getBoundingClientRect();
      if (box.left < 0 || box.top < 0 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5) {
        cut.push(`${id} [${Math.round(box.left)}, ${Math.round(box.top)}, ${Math.round(box.right)}, ${Math.round(box.bottom)}]`);
      }
    }
    const scrolled = document.scrollingElement.scrollTop + document.body.scrollTop + document.querySelector('main').scrollTop;
    if (scrolled) cut.push(`scrolled by ${scrolled}`);
    return cut;
  });
}

// The wave and the score, in the HUD's yellow, drawn with a margin inside the picture.
function hudNumbersInside(picture) {
  const wave = picture.find(w.isHudText, {x: 0, y: 0, w: 100, h: 60});
  const score = picture.find(w.isHudText, {x: 500, y: 0, w: 140, h: 60});
  const edges = picture.find(w.isHudText, {x: 0, y: 0, w: w.width, h: 1}).count +
    picture.find(w.isHudText, {x: w.width - 1, y: 0, w: 1, h: 60}).count + picture.find(w.isHudText, {x: 0, y: 0, w: 1, h: 60}).count;
  return wave.count > 20 && score.count > 20 && edges === 0;
}

for (const shape of shapes) {
  test(`${shape.name}: the picture, the controls line and the buttons whole in the window, before and after each button`, async () => {
    const {name, ...contextOptions} = shape;
    const game = await w.openGame(session, {contextOptions});
    const {page} = game;
    try {
      assert.ok(hudNumbersInside(await w.readPicture(page)), 'the wave and the score inside the picture');
      assert.deepEqual(await cutBoxes(page), [], 'on load');
      // The controls line's sign and its word stay together.
      const together = await page.$$eval('#controls .together',
        (spans) => spans.map((span) => new Set([...span.getClientRects()].map((box) => Math.round(box.bottom))).size));
      assert.ok(together.every((lines) => lines === 1), `a sign wrapped apart from its word: ${together} lines`);
      await page.click('#calm');
      await w.waitForFrames(page, 2);
      assert.deepEqual(await cutBoxes(page), [], 'after the calm switch');
      await page.click('#world-toggle');
      await w.waitUntil(page, 'the world table open', () => document.body.classList.contains('world-open'));
      await w.waitForFrames(page, 2);
      assert.deepEqual(await cutBoxes(page), [], 'with the world table open');
      assert.deepEqual(game.problems, []);
    } finally {
      await game.close();
    }
  });
}

// The world's best as the server gives them, with the longest names and scores a row can carry.
const fullTable = Array.from({length: 10}, (_, i) => ({
  id: 100 + i, name: 'W'.repeat(16), score: 9999999 - i, wave: 99, rank: i + 1,
}));

test('a fresh page: the world table has nothing wrong to say, and full lists\' watch buttons are whole on a phone on its side', async () => {
  const {name, ...contextOptions} = shapes[1];
  const game = await w.openGame(session, {contextOptions});
  const {page} = game;
  try {
    // Both lists full, the open one's rows with the longest reasons the server gives.
    await page.route(/\/api\/games\?top=\d+&list=ranked$/, (route) => route.fulfill({json: fullTable}));
    await page.route(/\/api\/games\?top=\d+&list=open$/, (route) => route.fulfill({json: fullTable.map((entry) =>
      Object.assign({}, entry, {list: 'open', reason: 'paused 7 times (a ranked game may pause 5)'}))}));
    await w.waitUntil(page, 'the page loaded', () => document.readyState === 'complete');
    await w.waitForFrames(page, 30);
    assert.equal(await page.textContent('#world-note'), '');
    await page.click('#world-toggle');
    await w.waitUntil(page, 'the full tables', () => document.querySelectorAll('#world .watch').length === 20);
    const cut = await page.evaluate(() => {
      const panel = document.getElementById('world').getBoundingClientRect();
      return [...document.querySelectorAll('#world .watch')].map((b) => b.getBoundingClientRect())
        .filter((b) => b.right > Math.min(panel.right, innerWidth) || b.left < panel.left).length;
    });
    assert.equal(cut, 0, 'watch buttons cut at the side');
    assert.equal(await page.textContent('#world-note'), '');
  } finally {
    await game.close();
  }
});

for (const [how, fail] of [['a network failure', (route) => route.abort()], ['a server error', (route) => route.fulfill({status: 503, body: ''})]]) {
  test(`a first visit whose game code does not arrive (${how}) says so, and trying again plays`, async () => {
    const context = await session.browser.newContext({viewport: {width: 800, height: 600}});
    let failing = true;
    await context.route(/\/index\.wasm$/, (route) => (failing ? fail(route) : route.continue()));
    const game = await w.openGame({browser: {newContext: async () => context}, url: session.url}, {hud: false});
    const {page} = game;
    try {
      await w.waitUntil(page, 'the sentence', () => {
        const why = document.getElementById('no-picture');
        return why && why.offsetHeight > 0;
      }, undefined, 30000);
      assert.match(await page.textContent('#no-picture'), /could not be loaded.*try again/);
      assert.equal(await page.isVisible('#controls'), false, 'no "Space to start" under a game that is not there');
      failing = false;
      await Promise.all([page.waitForEvent('load', {timeout: 30000}), page.click('#try-again')]);
      await w.waitForHud(page);
      assert.equal(await page.$('#no-picture'), null);
      assert.match(await page.textContent('#controls'), /Space to start/);
    } finally {
      await game.close();
    }
  });
}

test('after a game ended with Escape the world table opens with a word on its state', async () => {
  const game = await w.openGame(session);
  const {page} = game;
  try {
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await w.waitUntil(page, 'the end screen', () => document.getElementById('over').classList.contains('shown'));
    assert.ok(await page.isVisible('#world'), 'the world table open');
    // A plain static server has no world table: the page says so.
    await w.waitUntil(page, 'the table\'s status', () => document.getElementById('world-status').textContent !== '');
    assert.match(await page.textContent('#world-status'), /cannot be reached/);
    assert.equal(await page.textContent('#controls'), 'The game has ended · Enter plays again');
  } finally {
    await game.close();
  }
});


// Light grey text in a band of the picture's rows: how many pixels, and how wide it spreads.
function greyText(picture, top, bottom) {
  let count = 0, left = w.width, right = -1;
  for (let y = top; y < bottom; y++) {
    for (let x = 0; x < w.width; x++) {
      const [r, g, b] = picture.at(x, y);
      if (r < 150 || Math.abs(r - g) > 20 || Math.abs(r - b) > 20) continue;
      count++;
      left = Math.min(left, x);
      right = Math.max(right, x);
    }
  }
  return {count, width: right - left};
}

test('the final screen speaks of taps to a player on a touch screen, of keys to one with keys', {timeout: 420000}, async () => {
  // A window large enough for the game to draw its final screen's lines itself.
  const {name, ...contextOptions} = shapes[3];
  const game = await w.openGame(session, {contextOptions, clockStepMs: 90, initScripts: [[w.withLives, '1']], hud: false});
  const {page} = game;
  try {
    await w.waitUntil(page, 'the game ready', () => tiltshot.ready(), undefined, 30000);
    await page.keyboard.press('Space');
    // Nudged by keys, as a ship left alone may never be rammed.
    await w.waitForFinalScreen(page, {firstNudgeMs: 4000, nudgeEveryMs: 4000, giveUpMs: 300000, pollMs: 200});
    await w.waitUntil(page, 'the final screen to offer watching', () => !document.getElementById('watch-last').hidden, undefined, 30000);
    // HUD -71 (the watch line) is rows 390 to 411, HUD -82 (the leaving line) rows 414 to 437.
    const words = async () => {
      await w.waitForFrames(page, 3);
      const picture = await w.readPicture(page);
      return {button: await page.textContent('#watch-last'), controls: await page.textContent('#controls'),
        watchLine: greyText(picture, 390, 411).count, leaving: greyText(picture, 414, 437)};
    };
    const keys = await words();
    assert.equal(keys.button, 'Watch this game (R)');
    assert.ok(keys.watchLine > 50, 'R watches this game again');
    // The player's last touch: the page's words follow it.
    await page.evaluate(() => tiltshot.use('touch'));
    const touch = await words();
    assert.equal(touch.button, 'Watch this game');
    assert.doesNotMatch(touch.controls, /key|press/i);
    assert.equal(touch.watchLine, 0, 'no "R watches this game again"');
    assert.ok(touch.leaving.count > 50, 'the leaving line drawn');
    // "Tap to play again", not "Press any key or tap to play again", half as wide.
    assert.ok(touch.leaving.width < keys.leaving.width * 0.7, `the leaving line ${touch.leaving.width} pixels wide, ${keys.leaving.width} with keys`);
  } finally {
    await game.close();
  }
});

// The final screen's rows and lines, as the page shows them: each cell's and line's font size and
// box, and the stage's box.
async function finalRows(page) {
  return page.evaluate(() => {
    const rows = document.getElementById('final-rows');
    const box = (element) => {
      const b = element.getBoundingClientRect();
      return {left: b.left, top: b.top, right: b.right, bottom: b.bottom};
    };
    return {
      shown: !!rows && !rows.hidden && rows.offsetHeight > 0,
      band: rows ? rows.getBoundingClientRect().height : 0,
      stage: box(document.getElementById('stage')),
      rows: [...document.querySelectorAll('#final-rows .row')].map((row) => ({
        ours: row.classList.contains('ours'), text: row.textContent, box: box(row),
        cells: [...row.children].filter((cell) => cell.textContent).map((cell) =>
          ({size: parseFloat(getComputedStyle(cell).fontSize), box: box(cell)})),
      })),
      lines: [...document.querySelectorAll('#final-lines .line')].map((line) =>
        ({text: line.textContent, size: parseFloat(getComputedStyle(line).fontSize), box: box(line)})),
    };
  });
}

for (const shape of shapes.slice(0, 2)) {
  test(`${shape.name}: the final screen's rows and lines are text of at least 12 pixels inside the picture, not drawn in it`, {timeout: 420000}, async () => {
    const {name, ...contextOptions} = shape;
    const game = await w.openGame(session, {contextOptions, clockStepMs: 90, initScripts: [[w.withLives, '1']], hud: false});
    const {page} = game;
    try {
      await w.waitUntil(page, 'the game ready', () => tiltshot.ready(), undefined, 30000);
      await page.keyboard.press('Space');
      await w.waitForFinalScreen(page, {firstNudgeMs: 4000, nudgeEveryMs: 4000, giveUpMs: 300000, pollMs: 200});
      await w.waitUntil(page, 'the rows shown by the page', () => {
        const rows = document.getElementById('final-rows');
        return rows && !rows.hidden && rows.children.length > 0;
      });
      await w.waitUntil(page, 'the final screen to offer watching', () => !document.getElementById('watch-last').hidden, undefined, 30000);
      await w.waitForFrames(page, 3);
      const {shown, band, stage, rows, lines} = await finalRows(page);
      assert.ok(shown);
      const inside = (box) => box.left >= stage.left && box.right <= stage.right && box.top >= stage.top &&
        box.bottom <= stage.bottom;
      // A new profile: this game alone, first, with its score and the day it ended.
      assert.equal(rows.length, 1);
      assert.ok(rows[0].ours);
      assert.match(rows[0].text, /^>1\.\d+wave \d+\d{4}-\d\d-\d\d$/);
      for (const cell of rows[0].cells) {
        assert.ok(cell.size >= 12, `a cell's text ${cell.size} pixels`);
        assert.ok(inside(cell.box), `a cell outside the picture: ${JSON.stringify(cell.box)} in ${JSON.stringify(stage)}`);
        // A full table's ten rows take a tenth of the band each.
        assert.ok(band / 10 >= cell.size, `rows ${band / 10} pixels apart for text of ${cell.size}`);
      }
      // The lines, top to bottom, under the title (drawn from HUD 76, 12 % down) and clear of the rows
      // and of each other.
      assert.deepEqual(lines.map((line) => line.text.replace(/\d+/g, 'N')),
        ['Score N   Wave N', 'New best!', 'R watches this game again', 'Press any key or tap to play again']);
      const titleFoot = stage.top + (stage.bottom - stage.top) * 0.12;
      const rowsBand = {top: rows[0].box.top, bottom: stage.top + (stage.bottom - stage.top) * 0.76};
      lines.forEach((line, k) => {
        assert.ok(line.size >= 12, `"${line.text}" in text of ${line.size} pixels`);
        assert.ok(inside(line.box), `"${line.text}" outside the picture: ${JSON.stringify(line.box)} in ${JSON.stringify(stage)}`);
        assert.ok(line.box.top >= titleFoot - 0.5, `"${line.text}" over the title`);
        assert.ok(line.box.bottom <= rowsBand.top + 0.5 || line.box.top >= rowsBand.bottom - 0.5, `"${line.text}" over the rows`);
        if (k) assert.ok(line.box.top >= lines[k - 1].box.bottom - 0.5, `"${line.text}" over "${lines[k - 1].text}"`);
      });
      // The game leaves its own yellow row and score line out (HUD y 36 to 44 is pixels 134 to 154,
      // 62 to 72 pixels 67 to 91), and its grey and white lines under the rows (pixels 360 to 437).
      const yellow = ([r, g, b]) => r > 180 && g > 180 && b < 100;
      await w.waitForPicture(page, 'the drawn rows and lines left out',
        (picture) => picture.find(yellow, {x: 100, y: 134, w: 440, h: 20}).count === 0 &&
          picture.find(yellow, {x: 100, y: 67, w: 440, h: 24}).count === 0 && greyText(picture, 360, 437).count === 0);
      assert.deepEqual(game.problems, []);
    } finally {
      await game.close();
    }
  });
}
