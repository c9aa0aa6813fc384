// Playing without a keyboard: twin touch sticks on a phone, and game pads through the Gamepad API.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const w = require('./browser.js');

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

const world = {x: 0, y: 0, w: w.width, h: 440};  // above the spare lives
const phone = {viewport: {width: 844, height: 390}, hasTouch: true, isMobile: true};

// Game time runs only while a test lets it, in frames of stepMs, and each game starts in a second
// of its own, which seeds its chance: wave 1's enemy, which flies at random, then flies the same
// way whatever the machine, and keeps clear of the ship for the time each test plays.
const stepMs = 20;
const seeds = {phone: 1700000009, pad: 1700000002, unplugged: 1700000014, upright: 1700000001};

// A fresh page on a game seeded so.
function openSeeded(seed, options = {}) {
  return w.openGame(session, Object.assign({clockStepMs: stepMs, clockStartMs: seed * 1000}, options));
}

// Lets the game run ms of its time, and answers once it has.
async function run(page, ms) {
  await page.evaluate((count) => window.runClockFor(count), Math.round(ms / stepMs));
}

// Waits for a couple of the page's frames (game time holds).
async function frames(page, count = 2) {
  await page.evaluate((n) => new Promise((resolve) => {
    const step = () => (--n <= 0 ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), count);
}

// The ship's place on the picture, and the bullets' (count and mean place); fails if an enemy has
// rammed the ship, which its seed is chosen to keep from.
async function look(page) {
  const picture = await w.readPicture(page);
  assert.ok(w.isSpareLife(picture.at(88, 468)), 'an enemy rammed the ship: the seed no longer keeps it clear');
  return {ship: picture.find(w.isShipTop, world), bullets: picture.find(w.isBulletHead, world)};
}

// Starts the game in the page's own way (start), and runs it until the camera is down at the arena.
async function started(page, start) {
  await start();
  await w.waitForPaused(page, false);
  await run(page, 1500);
  await w.waitForCameraDown(page);
}

// Touches through the browser's own touch input (CDP), as a phone's screen sends them: every event
// lists all fingers on the glass. Points are in the page's CSS pixels.
async function touches(game) {
  const cdp = await game.context.newCDPSession(game.page);
  const send = (type, points) => cdp.send('Input.dispatchTouchEvent',
    {type, touchPoints: points.map(([x, y], id) => ({x, y, id, radiusX: 5, radiusY: 5, force: 1}))});
  return {
    start: (points) => send('touchStart', points),
    move: (points) => send('touchMove', points),
    end: () => send('touchEnd', []),
    async tap(x, y) {
      await send('touchStart', [[x, y]]);
      await send('touchEnd', []);
    },
  };
}

// The picture's box on the page.
async function stageBox(page) {
  return page.evaluate(() => {
    const box = document.getElementById('stage').getBoundingClientRect();
    return {x: box.left, y: box.top, w: box.width, h: box.height};
  });
}

test('on a phone: a tap starts, two thumbs at once move the ship and fire where the right one points, and the pause button pauses', async () => {
  const game = await openSeeded(seeds.phone, {contextOptions: phone});
  const {page} = game;
  try {
    const touch = await touches(game);
    const box = await stageBox(page);
    assert.ok(box.w > 300 && box.x + box.w <= 844 && box.y + box.h <= 390, 'the picture fits the phone');
    assert.match(await page.textContent('#controls'), /Tap to start.*thumb/);
    assert.match(await w.noticeText(page), /Tap to start/);

    await started(page, () => touch.tap(box.x + box.w / 2, box.y + box.h / 2));
    const before = await look(page);
    assert.ok(before.ship.count > 10, 'ship seen');
    assert.equal(before.bullets.count, 0, 'no bullets yet');

    // Left thumb down on the left half and pushed right; right thumb down on the right half and pushed up.
    const left = [box.x + box.w * 0.2, box.y + box.h * 0.6];
    const right = [box.x + box.w * 0.8, box.y + box.h * 0.6];
    // The left thumb pushes a third of the way, slow enough that a ship left moving after the
    // thumbs lift would still be on its way to the wall a second later; the right one all the way.
    await touch.start([left]);
    await touch.start([left, right]);
    const reach = (await page.locator('.stick.move').boundingBox()).width / 2;  // a full push
    await touch.move([[left[0] + 0.35 * reach, left[1]], [right[0], right[1] - 2 * reach]]);
    await run(page, 500);
    const during = await look(page);
    assert.ok(during.ship.x > before.ship.x + 10, `ship moved right: ${before.ship.x} -> ${during.ship.x}`);
    assert.ok(during.bullets.count > 0, 'bullets seen');
    assert.ok(during.bullets.y < during.ship.y - 10, `bullets above the ship: ${during.bullets.y} vs ${during.ship.y}`);
    assert.equal(await page.locator('.stick').count(), 2, 'both sticks drawn');

    await touch.end();
    await frames(page);
    const after = await look(page);
    await run(page, 1000);
    const still = await look(page);
    // The world's slow wobble moves the picture of a still ship by up to a few tens of pixels.
    assert.ok(Math.abs(still.ship.x - after.ship.x) < 40, `ship still once the thumbs lift: ${after.ship.x} -> ${still.ship.x}`);
    assert.equal(await page.locator('.stick').count(), 0, 'sticks gone with the thumbs');

    // The pause button, then a tap anywhere resumes.
    const pause = await page.locator('#pause').boundingBox();
    await touch.tap(pause.x + pause.width / 2, pause.y + pause.height / 2);
    await w.waitForPaused(page, true);
    assert.match(await w.noticeText(page), /Paused.*Tap to resume/);
    await touch.tap(box.x + box.w * 0.3, box.y + box.h * 0.3);
    await w.waitForPaused(page, false);
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

// A pad as the browser's Gamepad API shows it, standard layout. Headless Chromium has no pad
// device to attach, so the page's navigator.getGamepads answers with these, and the test sends
// the browser's gamepadconnected and gamepaddisconnected events: the pad stands in for the
// hardware, everything from the API on is the page's and the browser's own.
function padDevice() {
  window.testPads = [];
  // The looks of the page's pad reader, which a test waits on after changing the pad.
  window.padLooks = 0;
  navigator.getGamepads = () => {
    if (/\/page\/pads\.js/.test(new Error().stack)) window.padLooks++;
    return [0, 1, 2, 3].map((i) => window.testPads[i] || null);
  };
  window.plugPad = (buttons, axes) => {
    const pad = {id: 'test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard', timestamp: performance.now(),
      axes: axes || [0, 0, 0, 0], buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
    (buttons || []).forEach((b) => { pad.buttons[b] = {pressed: true, touched: true, value: 1}; });
    window.testPads[0] = pad;
    const event = new Event('gamepadconnected');
    event.gamepad = pad;
    window.dispatchEvent(event);
  };
  window.setPad = (buttons, axes) => {
    const pad = window.testPads[0];
    pad.buttons.forEach((b, i) => { pad.buttons[i] = {pressed: buttons.includes(i), touched: buttons.includes(i), value: buttons.includes(i) ? 1 : 0}; });
    pad.axes = axes;
    pad.timestamp = performance.now();
  };
  window.unplugPad = () => {
    const pad = window.testPads[0];
    pad.connected = false;
    window.testPads[0] = null;
    const event = new Event('gamepaddisconnected');
    event.gamepad = pad;
    window.dispatchEvent(event);
  };
}

// Changes the pad, then waits until the page's pad reader has looked at it. A paused page looks
// only now and then: a release and a press both made between two looks are never seen.
async function setPadSeen(page, buttons, axes) {
  const looks = await page.evaluate(([b, a]) => { window.setPad(b, a); return window.padLooks; }, [buttons, axes]);
  await w.waitUntil(page, 'the page to look at the pad', (n) => window.padLooks > n, looks);
}

test('a pad plugged in after the page loaded starts the game with its first press, moves, fires where the right stick points, and pauses with Start', async () => {
  const game = await openSeeded(seeds.pad, {initScripts: [[padDevice]]});
  const {page} = game;
  try {
    await w.waitForFrames(page, 30);  // the page has been running with no pad
    assert.equal(await w.gamePaused(page), true);
    await started(page, async () => {
      await page.evaluate(() => window.plugPad([0]));  // its first press: the bottom face button
      await w.waitForPaused(page, false);
      assert.match(await page.textContent('#controls'), /left stick moves/);
      await page.evaluate(() => window.setPad([], [0, 0, 0, 0]));
      await frames(page);
    });
    const before = await look(page);
    assert.equal(before.bullets.count, 0, 'the starting press fired nothing');

    await page.evaluate(() => window.setPad([], [1, 0, 0, 0]));  // left stick right
    await frames(page);
    await run(page, 300);
    const moved = await look(page);
    assert.ok(moved.ship.x > before.ship.x + 10, `ship moved right: ${before.ship.x} -> ${moved.ship.x}`);
    await page.evaluate(() => window.setPad([], [0, 0, 0, -1]));  // right stick up: axis 3
    await frames(page);
    await run(page, 300);
    const firing = await look(page);
    assert.ok(firing.bullets.count > 0, 'the right stick fires');
    assert.ok(firing.bullets.y < firing.ship.y - 10, `bullets above the ship: ${firing.bullets.y} vs ${firing.ship.y}`);
    await page.evaluate(() => window.setPad([], [0, 0, 0, 0]));

    await page.evaluate(() => window.setPad([9], [0, 0, 0, 0]));  // Start
    await w.waitForPaused(page, true);
    assert.match(await w.noticeText(page), /Paused.*Start resumes/);
    await setPadSeen(page, [], [0, 0, 0, 0]);
    await page.evaluate(() => window.setPad([9], [0, 0, 0, 0]));
    await w.waitForPaused(page, false);
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

test('a pad unplugged while its stick is pushed leaves the ship still', async () => {
  const game = await openSeeded(seeds.unplugged, {initScripts: [[padDevice]]});
  const {page} = game;
  try {
    await started(page, async () => {
      await page.evaluate(() => window.plugPad([9]));
      await w.waitForPaused(page, false);
      await page.evaluate(() => window.setPad([], [0, 0, 0, 0]));
      await frames(page);
    });
    // Left stick a third of the way left, firing: slow enough that a ship left moving would still
    // be on its way to the wall a second later.
    const start = await look(page);
    await page.evaluate(() => window.setPad([5], [-0.35, 0, 0, 0]));
    await frames(page);
    await run(page, 300);
    const first = await look(page);
    assert.ok(first.ship.x < start.ship.x - 10, `ship moved left first: ${start.ship.x} -> ${first.ship.x}`);
    await page.evaluate(() => window.unplugPad());
    await frames(page, 3);
    const unplugged = await look(page);
    await run(page, 1400);  // the last bullets have flown off by then
    const later = await look(page);
    // The world's slow wobble moves the picture of a still ship by up to a few tens of pixels.
    assert.ok(Math.abs(later.ship.x - unplugged.ship.x) < 40, `ship still: ${unplugged.ship.x} -> ${later.ship.x}`);
    assert.equal(later.bullets.count, 0, 'no more firing once the bullets have flown off');
  } finally {
    await game.close();
  }
});

test('on a phone the whole screen takes the thumbs in either orientation, nothing zooms, and turning it pauses', async () => {
  const game = await openSeeded(seeds.upright, {contextOptions: {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true}});
  const {page} = game;
  try {
    const touch = await touches(game);
    const box = await stageBox(page);
    assert.ok(box.y + box.h < 600, 'upright, the picture leaves the lower screen free');
    // Below the picture: a tap starts, and a thumb there steers.
    await started(page, () => touch.tap(195, 780));
    const before = await look(page);
    await touch.start([[80, 760]]);
    await touch.move([[80 + 60, 760]]);
    await run(page, 300);
    const moved = await look(page);
    assert.ok(moved.ship.x > before.ship.x + 10, `the ship moved right under a thumb below the picture: ${before.ship.x} -> ${moved.ship.x}`);
    await touch.end();

    // Two fingers spreading would zoom an ordinary page.
    const cdp = await game.context.newCDPSession(page);
    await cdp.send('Input.synthesizePinchGesture', {x: 195, y: 700, scaleFactor: 2.5, gestureSourceType: 'touch'});
    await w.waitForFrames(page, 5);
    assert.deepEqual(await page.evaluate(() => [visualViewport.scale, scrollX, scrollY]), [1, 0, 0], 'not zoomed or scrolled');
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).userSelect), 'none', 'nothing to select');

    // Turned on its side: the game waits; beside the picture a tap resumes.
    await w.waitForPaused(page, false);
    await page.setViewportSize({width: 844, height: 390});
    await w.waitForPaused(page, true);
    assert.match(await w.noticeText(page), /Paused.*Tap to resume/);
    const side = await stageBox(page);
    assert.ok(side.x + side.w < 800, 'on its side, the picture leaves the right edge free');
    await touch.tap(830, 200);
    await w.waitForPaused(page, false);
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});
