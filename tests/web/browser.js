// Shared set-up for the browser tests: the build served on 127.0.0.1, Debian's Chromium driven headless.
'use strict';
const path = require('path');
const {chromium} = require('playwright-core');
const {serve} = require('../../web/serve.js');

const root = path.resolve(__dirname, '..', '..');
const buildDir = process.env.TILTSHOT_WEB_DIR || path.join(root, 'build-web');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const width = 640;   // pixels, the game's picture
const height = 480;  // pixels

// Serves the build and starts the browser (with further command-line switches, if given); the
// result's close() ends both.
async function startBrowser({args = []} = {}) {
  const server = await serve(buildDir, 0);
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...args],
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    browser,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// Keeps the WebGL picture readable after it is shown, and counts the sounds the mixer starts.
function pageHooks() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function(kind, attributes) {
    if (kind === 'webgl' || kind === 'experimental-webgl') {
      attributes = Object.assign({}, attributes, {preserveDrawingBuffer: true});
    }
    return getContext.call(this, kind, attributes);
  };
  window.audioContexts = [];
  const AudioContextClass = window.AudioContext;
  window.AudioContext = function(...args) {
    const context = new AudioContextClass(...args);
    window.audioContexts.push(context);
    return context;
  };
  window.AudioContext.prototype = AudioContextClass.prototype;
  window.soundsStarted = 0;
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function(...args) {
    window.soundsStarted++;
    return start.apply(this, args);
  };
}

// Game time at a fixed stepMs per browser frame instead of the wall clock: SDL's ticks come from Date.now.
// The page runs frame callbacks of its own beside the game's: the clock steps once a frame, not once
// a callback. setClockStepMs(0) stops game time while a test does something slow, such as
// a click that Playwright may take many frames to land on a busy machine. Given startMs, the clock
// starts there (the game seeds its chance with the second it starts in) and holds until
// runClockFor(frames), which lets the game run exactly that many frames and answers once it has:
// a game driven only so plays the same on any machine, however slow.
function steppedClock({stepMs, startMs}) {
  let now = startMs === undefined ? Date.now() : startMs;
  let frames = startMs === undefined ? Infinity : 0;  // of game time still to run
  let lastFrame = null;
  const requestFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => requestFrame((time) => {
    if (time !== lastFrame && frames > 0) {
      now += stepMs;
      frames--;
    }
    lastFrame = time;
    callback(time);
  });
  Date.now = () => now;
  window.setClockStepMs = (ms) => { stepMs = ms; };
  // The frame that spends the last step may run the game's callback after the caller's: answered
  // a frame later.
  window.runClockFor = (count) => new Promise((resolve) => {
    frames = count;
    const wait = () => requestFrame(frames > 0 ? wait : () => resolve());
    wait();
  });
}

// A new page on the game with the hooks in; problems collects console errors, page errors and failed requests.
// clockStepMs and clockStartMs set the page's clock (steppedClock). contextOptions overrides the desktop window (a phone: viewport, hasTouch, isMobile); initScripts run
// before the page's own, as [function, argument] pairs; initScript, one more without an argument;
// hud: false answers before the game has drawn; prepare(context) runs before the page loads (routes).
async function openGame(session, {clockStepMs, clockStartMs, contextOptions = {}, initScripts = [], initScript, url, hud = true, prepare} = {}) {
  const context = await session.browser.newContext(Object.assign({viewport: {width: 800, height: 600}}, contextOptions));
  const page = await context.newPage();
  const problems = [];
  // A static server has no world table: the page's look for the world's best and its ask for a
  // ticket are answered 404, as on any static host.
  const noWorldTable = (url, status) => status === 404 && /\/api\/(games\?top=\d+(&list=\w+)?|tickets|live(\?.*)?)$/.test(url);
  page.on('console', (message) => {
    if (message.type() === 'error' && !(/status of 404/.test(message.text()) && noWorldTable(message.location().url, 404))) {
      problems.push(`console: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400 && !noWorldTable(response.url(), response.status())) {
      problems.push(`HTTP ${response.status()}: ${response.url()}`);
    }
  });
  await page.addInitScript(pageHooks);
  if (clockStepMs) await page.addInitScript(steppedClock, {stepMs: clockStepMs, startMs: clockStartMs});
  for (const [script, arg] of initScripts) await page.addInitScript(script, arg);
  if (initScript) await page.addInitScript(initScript);
  if (prepare) await prepare(context);
  await page.goto(url || session.url);
  if (hud) await waitForHud(page);
  return {page, context, problems, close: () => context.close()};
}

// The canvas's pixels as RGBA bytes, row 0 at the top.
async function readPicture(page) {
  const base64 = await page.evaluate((size) => {
    // At the game's own 640x480, whatever size the page draws it at.
    const copy = document.createElement('canvas');
    copy.width = size[0];
    copy.height = size[1];
    const context = copy.getContext('2d');
    context.drawImage(Module.canvas, 0, 0, size[0], size[1]);
    const bytes = context.getImageData(0, 0, copy.width, copy.height).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, [width, height]);
  const data = Buffer.from(base64, 'base64');
  return {
    data,
    // [r, g, b] at x, y.
    at(x, y) {
      const i = (y * width + x) * 4;
      return [data[i], data[i + 1], data[i + 2]];
    },
    // Pixels in the box whose colour passes the test, with their mean position.
    find(test, box = {x: 0, y: 0, w: width, h: height}) {
      let count = 0, sumX = 0, sumY = 0;
      for (let y = box.y; y < box.y + box.h; y++) {
        for (let x = box.x; x < box.x + box.w; x++) {
          if (test(this.at(x, y))) {
            count++;
            sumX += x;
            sumY += y;
          }
        }
      }
      return {count, x: count ? sumX / count : NaN, y: count ? sumY / count : NaN};
    },
  };
}

// Waits until the game has drawn its HUD (the game starts once its font is in).
async function waitForHud(page) {
  await page.waitForFunction(() => Module.fontReady && typeof Module.canvas !== 'undefined', null, {timeout: 30000});
  for (let tries = 0; tries < 100; tries++) {
    const picture = await readPicture(page);
    if (isSpareLife(picture.at(16, 468))) return;
    await page.waitForTimeout(100);
  }
  throw new Error('the HUD never showed');
}

// Waits until one of the problems collected by openGame matches pattern; fails after timeout ms.
async function waitForProblem(game, pattern, timeout = 15000) {
  const start = Date.now();
  while (!game.problems.some((problem) => pattern.test(problem))) {
    if (Date.now() - start > timeout) {
      throw new Error(`waited ${timeout} ms for a console line matching ${pattern}; saw ${JSON.stringify(game.problems)}`);
    }
    await game.page.waitForTimeout(50);
  }
}

// Colour classes for the probes, loose enough for blending over the floor.
const isSpareLife = ([r, g, b]) => b > 150 && r < 80 && g > 50 && g < 150;
const isEnergy = ([r, g, b]) => r > g + 40 && b > g + 40;
const isFireRate = ([r, g, b]) => g > 100 && r < 60 && b < 60;
const isHudText = ([r, g, b]) => r > 120 && g > 120 && b < 80;
const isDark = ([r, g, b]) => r < 60 && g < 60 && b < 60;
const isShipTop = ([r, g, b]) => b > 200 && r < 80 && g > 60 && g < 160;
const isBulletHead = ([r, g, b]) => g > 200 && r < 120 && b < 120;

// The score lines the page shows once the game has ended, or null while it is still on.
async function shownScores(page) {
  return page.evaluate(() => {
    const over = document.getElementById('over');
    return over.classList.contains('shown') ? document.getElementById('scores').textContent : null;
  });
}

// Plays on until the game shows its final screen; the ship is nudged now and then, as an enemy can
// bounce in a loop that misses its resting place. Fails if the page's own end screen comes first.
async function waitForFinalScreen(page, {firstNudgeMs, nudgeEveryMs, giveUpMs, pollMs}) {
  const start = Date.now();
  let nextNudge = start + firstNudgeMs;
  const arrows = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'];
  // A nudge follows the look at once: one that reaches the final screen falls in its first moment,
  // which does not count as leaving.
  while (!(await page.evaluate(() => Module.finalScreenShown === true))) {
    if (Date.now() - start >= giveUpMs) throw new Error('no game over in time');
    if (await shownScores(page) !== null) throw new Error('the game ended without its final screen');
    if (Date.now() >= nextNudge) {
      const arrow = arrows[Math.floor(Math.random() * 4)];
      await page.keyboard.down(arrow);
      await page.waitForTimeout(50 + Math.random() * 150);
      await page.keyboard.up(arrow);
      nextNudge = Date.now() + nudgeEveryMs;
    }
    await page.waitForTimeout(pollMs);
  }
}

// Waits until predicate (run in the page, given arg) is true; fails after timeout ms saying what it
// waited for. Playwright stops polling at the first promise a predicate answers, whatever it comes
// to: a promised answer is read here, and the predicate asked again while it is false.
async function waitUntil(page, what, predicate, arg, timeout = 15000) {
  const deadline = Date.now() + timeout;
  try {
    for (;;) {
      const answer = await page.waitForFunction(predicate, arg, {timeout: Math.max(1, deadline - Date.now())});
      const holds = await answer.evaluate((value) => Boolean(value));
      await answer.dispose();
      if (holds) return;
      await page.waitForTimeout(50);
      if (Date.now() >= deadline - 1) throw new Error('the page answered false to the end');
    }
  } catch (error) {
    throw new Error(`waited ${timeout} ms for ${what}: ${error.message.split('\n')[0]}`);
  }
}

// Waits until predicate (run in the page, no argument) holds and answers the controls line as it
// stood in that same moment: the line follows the page's state at once, never a frame later. The
// page is looked at every frame from the call on: called before what changes the state, the first
// frame of the new state is seen.
async function controlsWhen(page, what, predicate, timeout = 15000) {
  try {
    const answer = await page.waitForFunction(
      `(${predicate})() ? [document.getElementById('controls').textContent] : false`, null, {timeout});
    const [line] = await answer.jsonValue();
    await answer.dispose();
    return line;
  } catch (error) {
    throw new Error(`waited ${timeout} ms for ${what}: ${error.message.split('\n')[0]}`);
  }
}

// Reads the picture until test(picture) passes and answers that picture; fails after timeout ms
// saying what it waited for.
async function waitForPicture(page, what, test, timeout = 15000) {
  const start = Date.now();
  for (;;) {
    const picture = await readPicture(page);
    if (test(picture)) return picture;
    if (Date.now() - start > timeout) throw new Error(`waited ${timeout} ms for ${what} in the picture`);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  }
}

// Waits for count of the page's frames; fails after timeout ms.
async function waitForFrames(page, count, timeout = 30000) {
  await waitUntil(page, `${count} frames`, (n) => new Promise((resolve) => {
    const step = () => (--n <= 0 ? resolve(true) : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), count, timeout);
}

// Waits until the camera has come down to the arena after the start: the ship drawn large.
async function waitForCameraDown(page) {
  await waitForPicture(page, 'the camera down at the arena (the ship drawn large)',
    (picture) => picture.find(isShipTop, {x: 0, y: 0, w: width, h: 440}).count > 40);
}

// Waits until the final screen takes a key to leave: a second of the game's clock after it opened.
async function waitForFinalScreenLeavable(page) {
  await waitUntil(page, 'the final screen to take a key', () => Date.now() - Module.finalScreenAt > 1100);
}

// Whether the game is paused, as the game itself holds it.
async function gamePaused(page) {
  return page.evaluate(() => Module._webGamePaused() !== 0);
}

// Waits until the game's pause is as wanted; on a timeout says what the page held then.
async function waitForPaused(page, paused, timeout = 10000) {
  try {
    await waitUntil(page, paused ? 'the game to pause' : 'the game to run',
      (want) => (Module._webGamePaused() !== 0) === want, paused, timeout);
  } catch (error) {
    const held = await page.evaluate(() => JSON.stringify({
      paused: Module._webGamePaused(), ready: tiltshot.ready(), started: tiltshot.started(),
      asking: tiltshot.asking(), finalScreen: Module.finalScreenShown === true,
      watching: Module.watchingReplay === true, pictureLost: Module._webPictureLost(),
      focused: document.activeElement && (document.activeElement.id || document.activeElement.tagName),
      hasFocus: document.hasFocus(), hidden: document.hidden,
    })).catch((e) => `unreadable: ${e.message}`);
    throw new Error(`${error.message}; the page then: ${held}`);
  }
}

// The text of the notice over the picture ('' when none is shown), once the page has drawn a frame
// since: the page shows the game's state in its frame callback, a frame after the game changes it.
async function noticeText(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return page.evaluate(() => {
    const notice = document.getElementById('notice');
    return notice && notice.classList.contains('shown') ? notice.textContent : '';
  });
}

// An init script: the game starts with this many lives (the page's runtime reads its environment
// before main). Passed as initScripts: [[withLives, '1']].
function withLives(lives) {
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    set: (value) => {
      value.preRun = [].concat(value.preRun || [], () => { ENV.TILTSHOT_LIVES = lives; });
      module = value;
    },
  });
}

// A standard-layout pad behind the browser's Gamepad API (headless Chromium has no pad device):
// setPad(buttons, axes) holds those buttons and sets the four axes.
function padDevice() {
  let pad = null;
  navigator.getGamepads = () => [pad, null, null, null];
  window.setPad = (buttons, axes) => {
    const fresh = !pad;
    pad = {id: 'test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
      timestamp: performance.now(), axes,
      buttons: Array.from({length: 17}, (_, i) => ({pressed: buttons.includes(i), touched: buttons.includes(i), value: buttons.includes(i) ? 1 : 0}))};
    if (fresh) {
      const event = new Event('gamepadconnected');
      event.gamepad = pad;
      window.dispatchEvent(event);
    }
  };
}

module.exports = {
  startBrowser, openGame, gamePaused, waitForPaused, waitUntil, controlsWhen, waitForPicture, waitForProblem, waitForFrames, waitForCameraDown, waitForFinalScreenLeavable, noticeText, withLives, waitForHud, pageHooks, readPicture, shownScores, waitForFinalScreen, padDevice, buildDir, width, height,
  isSpareLife, isEnergy, isFireRate, isHudText, isDark, isShipTop, isBulletHead,
};
