// The browser build in headless Chromium: the page, the HUD, play with the keyboard, and the end of a game.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const w = require('./browser.js');

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

const scoreLines = /^Score: \d+\nHigh level: [1-9]\d*$/;

test('the page loads and runs with no console error, icon included', async () => {
  const game = await w.openGame(session);
  try {
    // Frames paused and running: renderer faults show up as errors or aborts once drawing runs.
    await w.waitForFrames(game.page, 60);
    assert.match(await game.page.textContent('#controls'), /Space to start/);
    await game.page.keyboard.press('Space');
    await w.waitForPaused(game.page, false);
    await w.waitForFrames(game.page, 60);
    // The game's text is drawn in Vera, registered under the path the game opens it by.
    const faces = await game.page.evaluate(() => [...document.fonts].map((f) => `${f.family} ${f.status}`));
    assert.deepEqual(faces.map((f) => f.replace(/"/g, '')),
      ['/usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf loaded']);
    const icon = await game.page.evaluate(() => fetch('icon.svg').then((r) => r.status));
    assert.equal(icon, 200);
    assert.deepEqual(game.problems, []);
    assert.equal(await w.shownScores(game.page), null);
    // Once started, the controls line says how to pause instead.
    const controls = await game.page.textContent('#controls');
    assert.match(controls, /Space pauses/);
    assert.doesNotMatch(controls, /to start/);
  } finally {
    await game.close();
  }
});

test('the paused HUD: four spare lives, the energy and fire-rate gauges, wave and score', async () => {
  const game = await w.openGame(session);
  try {
    const picture = await w.readPicture(game.page);
    // Spare lives: discs 24 pixels apart from x = 16, 12 pixels above the bottom; the fifth life is the ship.
    for (const x of [16, 40, 64, 88]) assert.ok(w.isSpareLife(picture.at(x, 468)), `spare life at x=${x}`);
    assert.ok(w.isDark(picture.at(112, 468)), 'no fifth spare life');
    assert.ok(w.isEnergy(picture.at(634, 462)), 'energy gauge');
    assert.ok(w.isFireRate(picture.at(624, 450)), 'fire-rate gauge');
    assert.ok(w.isDark(picture.at(614, 462)), 'no shield gauge while there is no shield');
    // The wave top left and the score top right, in the HUD's yellow.
    const wave = picture.find(w.isHudText, {x: 20, y: 0, w: 60, h: 48});
    const score = picture.find(w.isHudText, {x: 530, y: 0, w: 100, h: 48});
    assert.ok(wave.count > 20, `wave number drawn (${wave.count} pixels)`);
    assert.ok(score.count > 20, `score drawn (${score.count} pixels)`);
    assert.equal(picture.find(w.isHudText, {x: 200, y: 0, w: 240, h: 48}).count, 0, 'nothing between them');
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

// Space, the arrows and s on a fresh page; null when an enemy rammed the ship meanwhile (wave 1's
// enemy flies at random, and rams the ship in about one try in five), else the page, still open,
// for what follows.
async function moveAndFire() {
  const game = await w.openGame(session);
  const {page} = game;
  const world = {x: 0, y: 0, w: w.width, h: 440};  // above the spare lives
  const rammed = async () => !w.isSpareLife((await w.readPicture(page)).at(88, 468));
  await page.keyboard.press('Space');
  await w.waitForCameraDown(page);
  const before = (await w.readPicture(page)).find(w.isShipTop, world);
  assert.equal((await w.readPicture(page)).find(w.isBulletHead, world).count, 0, 'no bullets yet');

  // Each key is held until the picture shows what it does, or the bound runs out.
  const ship = (picture) => picture.find(w.isShipTop, world);
  let right = before, up;
  try {
    await page.keyboard.down('ArrowRight');
    right = ship(await w.waitForPicture(page, 'the ship moved right', (p) => ship(p).x > before.x + 10));
    await page.keyboard.up('ArrowRight');
    await page.keyboard.down('ArrowUp');
    up = ship(await w.waitForPicture(page, 'the ship moved up', (p) => ship(p).y < right.y - 10));
    await page.keyboard.up('ArrowUp');
    // Fired down, away from the wall the ship went towards: on a busy machine the arrow is held
    // long enough to reach it, and shots up from there leave the picture within a frame or two.
    await page.keyboard.down('s');
    await w.waitForPicture(page, 'bullets fired down', (p) => p.find(w.isBulletHead, world).count > 0);
    await page.keyboard.up('s');
  } catch (error) {
    if (await rammed()) {
      await game.close();
      return null;
    }
    throw error;
  }
  if (await rammed()) {
    await game.close();
    return null;
  }
  assert.ok(before.count > 10, 'ship seen');
  return game;
}

test('Space starts, the arrows move the ship, s fires with sound, and Escape twice shows the score lines', async () => {
  let game = null;
  for (let attempt = 0; attempt < 5 && !game; attempt++) game = await moveAndFire();
  assert.ok(game, 'rammed in every attempt');
  const {page} = game;
  try {
    await page.waitForFunction(() => window.soundsStarted > 0, null, {timeout: 5000});
    // The mixer's audio context, let run by the key presses.
    assert.deepEqual(await page.evaluate(() => window.audioContexts.map((c) => c.state)), ['running']);

    // Escape asks before it ends the game; a second Escape confirms.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    // The controls line gives way to the end screen's at once.
    assert.equal(await w.controlsWhen(page, 'the end screen', () => document.getElementById('over').classList.contains('shown')),
      'The game has ended · Enter plays again');
    // The wave reached depends on what the shots hit before Escape, which a busy machine changes.
    assert.match(await w.shownScores(page), scoreLines);
    assert.deepEqual(game.problems, []);

    // Play again: a fresh game, paused, on a page that works.
    await page.click('#again');
    await page.waitForLoadState('load');
    await w.waitForHud(page);
    assert.equal(await w.shownScores(page), null);
    const again = await w.readPicture(page);
    assert.ok(w.isSpareLife(again.at(88, 468)), 'a new game with its spare lives');
  } finally {
    await game.close();
  }
});

// Pixels that differ between two pictures.
function differing(a, b) {
  let count = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) count++;
  }
  return count;
}

test('the calm view: on by itself where motion is to be reduced, its switch turns it off and on again, and is kept', async () => {
  const ordinary = await w.openGame(session);
  try {
    await w.waitForFrames(ordinary.page, 2);
    assert.equal(await ordinary.page.evaluate(() => Module._webCalmView()), 0, 'ordinary by default');
    assert.match(await ordinary.page.textContent('#calm'), /off/);
  } finally {
    await ordinary.close();
  }

  const game = await w.openGame(session, {contextOptions: {reducedMotion: 'reduce'}});
  const {page} = game;
  try {
    await w.waitUntil(page, 'the calm view', () => Module._webCalmView() === 1);
    assert.match(await page.textContent('#calm'), /Calm view: on/);
    // Paused, each frame draws the same picture: the switch alone changes it.
    await w.waitForFrames(page, 2);
    const calm = await w.readPicture(page);
    await page.click('#calm');
    await w.waitUntil(page, 'the ordinary view', () => Module._webCalmView() === 0);
    await w.waitForFrames(page, 2);
    assert.ok(differing(calm, await w.readPicture(page)) > 20, 'the wobble turns the ordinary picture');
    await page.click('#calm');
    await w.waitUntil(page, 'the calm view again', () => Module._webCalmView() === 1);
    await w.waitForFrames(page, 2);
    assert.equal(differing(calm, await w.readPicture(page)), 0, 'the calm picture again');
    // Space after the switch still starts the game.
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);

    await page.click('#calm');
    await page.reload();
    await w.waitForHud(page);
    await w.waitForFrames(page, 2);
    assert.equal(await page.evaluate(() => Module._webCalmView()), 0, 'the choice outlives the reload');
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

test('the sound: its switch and loudness reach the game and are kept', async () => {
  const game = await w.openGame(session);
  const {page} = game;
  const volume = () => page.evaluate(() => Module._webSoundVolume());
  try {
    await w.waitForHud(page);
    assert.equal(await volume(), 128, 'as loud as natively by default');
    assert.match(await page.textContent('#mute'), /Sound: on/);
    await page.locator('#volume').fill('50');
    await w.waitUntil(page, 'half the loudness', () => Module._webSoundVolume() === 64);
    await page.click('#mute');
    await w.waitUntil(page, 'silence', () => Module._webSoundVolume() === 0);
    assert.match(await page.textContent('#mute'), /Sound: off/);
    // Space after the switch still starts the game.
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);

    await page.reload();
    await w.waitForHud(page);
    await w.waitForFrames(page, 2);
    assert.equal(await volume(), 0, 'still silent after the reload');
    assert.match(await page.textContent('#mute'), /Sound: off/);
    assert.equal(await page.inputValue('#volume'), '50');
    await page.click('#mute');
    await w.waitUntil(page, 'the kept loudness back', () => Module._webSoundVolume() === 64);
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});
