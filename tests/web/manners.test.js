// The page and the browser: which keys the game takes, auto-repeat, pausing when the player looks
// away, and Escape's question.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const w = require('./browser.js');

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

// Notes every key event as it starts on its way, to read later whether the page cancelled it.
function logKeys() {
  window.keyLog = [];
  window.addEventListener('keydown', (e) => window.keyLog.push(e), true);
}

// Presses each key and answers, per key, whether its keydown was cancelled.
async function cancelled(page, keys) {
  const result = {};
  for (const key of keys) {
    await page.evaluate(() => { window.keyLog.length = 0; });
    await page.keyboard.press(key);
    // The last keydown is the key's own; the first ones are its modifiers.
    result[key] = await page.evaluate(() => window.keyLog.length ? window.keyLog[window.keyLog.length - 1].defaultPrevented : null);
  }
  return result;
}

// The browser's own keys: reload, full screen, focus, find, zoom, page keys.
const browserKeys = ['F5', 'Control+r', 'F11', 'Tab', 'Control+f', 'Control+Equal', 'PageDown', 'Control+w'];

test('during play the game takes its own keys only; on the end screen only Enter and Space', async () => {
  const game = await w.openGame(session, {initScripts: [[logKeys]]});
  const {page} = game;
  try {
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    const inPlay = await cancelled(page, [...browserKeys, 'ArrowLeft', 'w', 'd']);
    for (const key of browserKeys) assert.equal(inPlay[key], false, `${key} reaches the browser during play`);
    for (const key of ['ArrowLeft', 'w', 'd']) assert.equal(inPlay[key], true, `${key} is the game's`);
    assert.equal(page.url(), session.url, 'still on the game');

    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('over').classList.contains('shown'));
    const atEnd = await cancelled(page, [...browserKeys, 'ArrowLeft', 'w', 'Escape']);
    for (const key of Object.keys(atEnd)) assert.equal(atEnd[key], false, `${key} reaches the browser on the end screen`);
    // Enter still plays again.
    await Promise.all([page.waitForEvent('load'), page.keyboard.press('Enter')]);
    await w.waitForHud(page);
    assert.equal(await w.shownScores(page), null);
    // The reload may cut short the end screen's look for a world table, which the browser reports
    // as a failed request.
    assert.deepEqual(game.problems.filter((problem) => !/^request failed: .*\/api\/games\?top=\d+&list=\w+$/.test(problem)), []);
  } finally {
    await game.close();
  }
});

test('a held Space toggles pause once, however long the keyboard repeats it', async () => {
  const game = await w.openGame(session);
  const {page} = game;
  try {
    assert.equal(await w.gamePaused(page), true, 'starts paused');
    await page.keyboard.down('Space');
    await w.waitForPaused(page, false);
    // Further downs without an up are the keyboard's repeats (event.repeat set); an odd count, so
    // that toggling on each would leave the game paused.
    for (let i = 0; i < 5; i++) {
      await page.keyboard.down('Space');
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    }
    await page.keyboard.up('Space');
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await w.gamePaused(page), false, 'still running after the repeats');
    assert.match(await page.textContent('#controls'), /Space pauses/);
    assert.doesNotMatch(await page.textContent('#controls'), /to start/);

    await page.keyboard.press('Space');
    await w.waitForPaused(page, true);
    assert.match(await w.noticeText(page), /Paused.*Space resumes/);
  } finally {
    await game.close();
  }
});

test('the game pauses by itself when its tab is hidden or its window loses focus', async () => {
  const game = await w.openGame(session);
  const {page} = game;
  try {
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    // Headless Chromium keeps every tab visible whatever is in front (and so does Playwright's focus
    // emulation), so the page is told as the browser tells it: document.hidden and its event.
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await w.waitForPaused(page, true);
    await page.evaluate(() => {
      delete document.hidden;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await w.gamePaused(page), true, 'still paused when shown again');
    assert.match(await w.noticeText(page), /Paused/);

    // Space resumes; then the window loses focus.
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
    await w.waitForPaused(page, true);
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

// The answer to Escape's question: the keys that end the game, and some that only go on.
const answers = [
  {keys: ['Escape'], ends: true},
  {keys: ['Enter'], ends: true},
  {keys: ['ArrowLeft'], ends: false},
  {keys: ['x'], ends: false},
  {keys: ['Space'], ends: false},
  // Tab walks the two buttons, "End the game" first, and round; Enter or Space presses the one it is on.
  {keys: ['Tab', 'Enter'], ends: true},
  {keys: ['Tab', 'Tab', 'Enter'], ends: false},
  {keys: ['Shift+Tab', 'Space'], ends: false},
  {keys: ['Tab', 'Tab', 'Tab', 'Space'], ends: true},
  {keys: ['Tab', 'Tab', 'Escape'], ends: true},
];

test('Escape asks first: Escape again or Enter ends the game, Tab walks its buttons, any other key goes on', async () => {
  for (const {keys, ends} of answers) {
    const key = keys.join(' ');
    const game = await w.openGame(session);
    const {page} = game;
    try {
      await page.keyboard.press('Space');
      await w.waitForPaused(page, false);
      await page.keyboard.press('Escape');
      assert.match(await w.noticeText(page), /End the game\?/, `${key}: the question`);
      assert.equal(await w.gamePaused(page), true, `${key}: paused while asking`);
      for (const each of keys) await page.keyboard.press(each);
      if (ends) {
        await page.waitForFunction(() => document.getElementById('over').classList.contains('shown'));
        assert.match(await w.shownScores(page), /^Score: \d+\nHigh level: 1$/);
      } else {
        await w.waitForPaused(page, false);
        assert.equal(await w.noticeText(page), '', `${key}: the question goes`);
        // Frames go on and the game is still there.
        await w.waitForFrames(page, 10);
        assert.equal(await w.shownScores(page), null, `${key}: the game goes on`);
      }
      assert.deepEqual(game.problems, [], key);
    } finally {
      await game.close();
    }
  }
});

test('Escape on a paused game asks, and going on leaves it paused', async () => {
  const game = await w.openGame(session);
  const {page} = game;
  try {
    await page.keyboard.press('Escape');
    assert.match(await w.noticeText(page), /End the game\?/);
    await page.click('#end-no');
    assert.equal(await w.gamePaused(page), true);
    assert.match(await w.noticeText(page), /Press Space to start/);
  } finally {
    await game.close();
  }
});
