// Replays in the page: a game played with a pad and the page's pauses is recorded, downloaded
// through the page's button and verified by the native game; the page watches it again, and watches
// a native golden replay to its recorded end; a file that is not a replay changes nothing.
// TILTSHOT_KEEP_REPLAY=FILE keeps the downloaded replay (how tests/replays/browser-game-over.tsr was made).
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync, spawnSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const w = require('./browser.js');

const root = path.resolve(__dirname, '..', '..');
const tiltshot = process.env.TILTSHOT_BIN || path.join(root, 'build', 'tiltshot');
const clockStepMs = 90;   // game time per browser frame, as in the other game-over tests
const giveUpMs = 300000;

// The replay's header as far as the aiming axes: magic, format, game version, seed, axes.
function aimAxes(bytes) {
  let at = 16;
  const varint = () => {
    let value = 0, shift = 0, byte;
    do { byte = bytes[at++]; value += (byte & 0x7f) * 2 ** shift; shift += 7; } while (byte & 0x80);
    return value;
  };
  const versionLength = varint();
  at += versionLength;  // the game's version
  varint();        // the seed
  return [varint(), varint()];
}

function verifyNatively(file) {
  return spawnSync(tiltshot, ['-verify', file], {encoding: 'utf8', timeout: 120000});
}

// Waits until the page shows the ended game's score lines, and answers them.
async function waitForScores(page, timeout) {
  await w.waitUntil(page, 'the watched game to end with its score lines',
    () => document.getElementById('over').classList.contains('shown'), null, timeout);
  return w.shownScores(page);
}

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

test('a game played with a pad and the page\'s pauses is downloaded and verifies natively, and the page watches it again', {timeout: giveUpMs + 240000}, async () => {
  assert.ok(fs.existsSync(tiltshot), `no native game at ${tiltshot} (TILTSHOT_BIN)`);
  // One life shows no spare on the HUD: the game is known to be up by its own answer.
  const game = await w.openGame(session, {clockStepMs, initScripts: [[w.withLives, '1'], [w.padDevice]], hud: false});
  const {page} = game;
  await w.waitUntil(page, 'the game to run', () => tiltshot.ready(), null, 30000);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tiltshot-replay-'));
  try {
    // A button starts the game; then the page's own pauses, its button and a window losing focus,
    // with game time held so that no enemy comes near however long the clicks take to land.
    await page.evaluate(() => window.setPad([0], [0, 0, 0, 0]));
    await w.waitForPaused(page, false);
    await page.evaluate(() => window.setClockStepMs(0));
    await page.evaluate(() => window.setPad([], [0, 0, 0, -1]));  // aims and fires up
    await page.click('#pause');
    await w.waitForPaused(page, true);
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await w.waitForPaused(page, true);
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    await page.evaluate((ms) => window.setClockStepMs(ms), clockStepMs);
    // Then the pad's sticks roam, turning the aim, until the one life is lost.
    const start = Date.now();
    let turn = 0;
    while (!(await page.evaluate(() => Module.finalScreenShown === true))) {
      assert.ok(Date.now() - start < giveUpMs, 'no game over in time');
      turn++;
      const angle = turn * 0.7;
      await page.evaluate(([moveX, moveY, aimX, aimY]) => window.setPad([], [moveX, moveY, aimX, aimY]),
        [Math.cos(turn * 1.3), Math.sin(turn * 0.9), Math.cos(angle), Math.sin(angle)]);
      await w.waitForFrames(page, 10);
    }
    await w.waitUntil(page, 'the final screen to offer watching and downloading',
      () => !document.getElementById('watch-last').hidden && !document.getElementById('download-last').hidden);

    const downloading = page.waitForEvent('download');
    await page.click('#download-last');
    const download = await downloading;
    const name = download.suggestedFilename();
    const named = name.match(/^tiltshot-(\d+)-(\d+)-\d{4}-\d\d-\d\d\.tsr$/);
    assert.ok(named, `downloaded as ${name}`);
    const file = path.join(folder, name);
    await download.saveAs(file);
    if (process.env.TILTSHOT_KEEP_REPLAY) fs.copyFileSync(file, process.env.TILTSHOT_KEEP_REPLAY);
    const bytes = fs.readFileSync(file);
    assert.deepEqual(aimAxes(bytes), [3, 2], 'the header names the page\'s aiming axes');
    // The bytes the rest of the page can have are the same.
    const blob = await page.evaluate(async () => Array.from(new Uint8Array(await tiltshotReplays.lastGameReplay().arrayBuffer())));
    assert.deepEqual(Buffer.from(blob), bytes);

    const verified = verifyNatively(file);
    assert.equal(verified.status, 0, `tiltshot -verify: ${verified.stderr}`);
    const lines = `Score: ${named[1]}\nHigh level: ${named[2]}`;
    assert.equal(verified.stdout.trim(), lines);

    // Watched again in the page, four times as fast, to the same end (one that did not agree would
    // end the page's game with a sentence), and back to the final screen with its game still to
    // send or download; the controls line says so from the frame the replay starts, and no longer
    // once it has ended.
    // Looked for from before the click, so that the frame the replay starts in is seen.
    const watchingLine = w.controlsWhen(page, 'the replay to be watched', () => tiltshot.watching() && !tiltshot.onFinalScreen());
    await page.click('#watch-last');
    assert.match(await watchingLine, /^Watching a replay/);
    await page.keyboard.press('f');
    assert.match(await w.controlsWhen(page, 'the final screen back', () => tiltshot.onFinalScreen(), giveUpMs), / leaves$/);
    assert.equal(await w.shownScores(page), null, 'the page\'s game ended at the replay\'s end');
    assert.equal(await page.isVisible('#replay-fault'), false);
    await w.waitUntil(page, 'its buttons again',
      () => !document.getElementById('watch-last').hidden && !document.getElementById('download-last').hidden);
    assert.deepEqual(game.problems, []);
    console.log(`recorded ${bytes.length} bytes, ${lines.replace('\n', ', ')}`);
  } finally {
    await game.close();
    fs.rmSync(folder, {recursive: true, force: true});
  }
});

test('a native golden replay opened in the page plays to its recorded end', {timeout: giveUpMs + 60000}, async () => {
  const golden = path.join(root, 'tests', 'replays', 'keys-game-over.tsr');
  const [score, wave] = fs.readFileSync(path.join(root, 'tests', 'replays', 'results.txt'), 'utf8')
    .split('\n').find((line) => line.startsWith('keys-game-over.tsr')).split(/\s+/).slice(1, 3);
  const game = await w.openGame(session, {clockStepMs});
  const {page} = game;
  try {
    await page.setInputFiles('#replay-file', golden);
    await w.waitUntil(page, 'the opened replay to be watched', () => tiltshot.watching());
    await page.keyboard.press('f');
    // Its end names the file it came from: its score is not read as the player's own.
    assert.equal(await waitForScores(page, giveUpMs), `The replay keys-game-over.tsr\nScore: ${score}\nHigh level: ${wave}`);
    assert.equal(await page.isVisible('#replay-fault'), false);
    // With the game ended nothing can watch it; the page says so rather than "still loading".
    await page.setInputFiles('#replay-file', golden);
    await w.waitUntil(page, 'a sentence', () => !document.getElementById('replay-fault').hidden);
    assert.match(await page.textContent('#replay-fault'), /^keys-game-over\.tsr cannot be watched now: the game has ended/);
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

test('a file that is not a good replay, opened or dropped, gets one sentence and changes nothing', async () => {
  const golden = fs.readFileSync(path.join(root, 'tests', 'replays', 'native-game-over.tsr'));
  const cases = [
    {name: 'notes.txt', bytes: Buffer.from('not a replay at all\n'), says: /^notes\.txt cannot be watched: it is not a tiltshot replay\.$/},
    {name: 'empty.tsr', bytes: Buffer.alloc(0), says: /^empty\.tsr cannot be watched: it is empty\.$/},
    {name: 'later.tsr', bytes: Buffer.concat([golden.subarray(0, 15), Buffer.from([7]), golden.subarray(16)]),
      says: /^later\.tsr cannot be watched: it is in replay format 7; this game reads formats 1 and 2\.$/},
    // One byte over what the game's reader takes, made in the page.
    {name: 'huge.tsr', bytes: null, says: /^huge\.tsr cannot be watched: it is larger than a replay can be \(64 MB\)\.$/},
  ];
  const game = await w.openGame(session, {clockStepMs});
  const {page} = game;
  try {
    await page.keyboard.press('Space');
    await w.waitForPaused(page, false);
    for (const [i, {name, bytes, says}] of cases.entries()) {
      const dropped = i % 2 === 1;
      if (!bytes) {
        await page.evaluate((name) => {
          const transfer = new DataTransfer();
          transfer.items.add(new File([new ArrayBuffer(64 * 1024 * 1024 + 1)], name));
          document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        }, name);
      } else if (dropped) {
        await page.evaluate(([name, data]) => {
          const transfer = new DataTransfer();
          transfer.items.add(new File([new Uint8Array(data)], name));
          document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        }, [name, Array.from(bytes)]);
      } else {
        await page.setInputFiles('#replay-file', {name, mimeType: 'application/octet-stream', buffer: bytes});
      }
      await w.waitUntil(page, `a sentence about ${name}`, () => !document.getElementById('replay-fault').hidden);
      assert.match(await page.textContent('#replay-fault'), says);
      // The game goes on as it was: running, not watching.
      assert.equal(await page.evaluate(() => tiltshot.watching()), false);
      assert.equal(await w.gamePaused(page), false);
      await page.evaluate(() => { document.getElementById('replay-fault').hidden = true; });
    }
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});

test('Escape while watching this game\'s replay goes back to its final screen as it was', {timeout: giveUpMs + 60000}, async () => {
  const game = await w.openGame(session, {clockStepMs, initScripts: [[w.withLives, '1']], hud: false});
  const {page} = game;
  try {
    await w.waitUntil(page, 'the game to run', () => tiltshot.ready(), null, 30000);
    await page.keyboard.press('Space');
    await w.waitForFinalScreen(page, {firstNudgeMs: 4000, nudgeEveryMs: 4000, giveUpMs, pollMs: 200});
    await w.waitUntil(page, 'the final screen to offer watching and downloading',
      () => !document.getElementById('watch-last').hidden && !document.getElementById('download-last').hidden);
    // The download's name carries the final screen's score and wave.
    const finalName = () => page.evaluate(() => UTF8ToString(Module._webLastReplayName()));
    const before = await finalName();
    assert.match(before, /^tiltshot-\d+-\d+-/);
    // R, which starts the replay within the game's own frame; game time held, so that a short
    // game's replay cannot reach its end before Escape lands.
    await page.evaluate(() => window.setClockStepMs(0));
    await page.keyboard.press('r');
    await w.waitUntil(page, 'the replay watched', () => tiltshot.watching());
    await w.waitForFrames(page, 20);
    await page.keyboard.press('Escape');
    await w.waitUntil(page, 'the final screen again', () => tiltshot.onFinalScreen()).catch(async (error) => {
      const held = await page.evaluate(() => JSON.stringify({ended: tiltshot.ended(), watching: tiltshot.watching(),
        final: Module.finalScreenShown, scores: document.getElementById('scores').textContent}));
      throw new Error(`${error.message}; the page then: ${held}; ${JSON.stringify(game.problems)}`);
    });
    assert.equal(await page.evaluate(() => tiltshot.ended()), false, 'the game ended');
    assert.equal(await w.shownScores(page), null);
    assert.equal(await finalName(), before);
    await w.waitUntil(page, 'its buttons again',
      () => !document.getElementById('watch-last').hidden && !document.getElementById('download-last').hidden &&
        !document.getElementById('world-send').hidden);
    // And it can be watched again from there.
    await page.click('#watch-last');
    await w.waitUntil(page, 'the replay watched again', () => tiltshot.watching());
  } finally {
    await game.close();
  }
});

test('a replay file cut short plays to its cut, then says where it stops as the native game does', {timeout: giveUpMs + 60000}, async () => {
  const golden = fs.readFileSync(path.join(root, 'tests', 'replays', 'keys-game-over.tsr'));
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tiltshot-cut-'));
  const file = path.join(folder, 'cut.tsr');
  try {
    // A cut between two of its steps, which reads whole: the fault shows only when played.
    let fault = null;
    for (let length = Math.floor(golden.length / 3); length > 100 && !fault; length--) {
      fs.writeFileSync(file, golden.subarray(0, length));
      const verified = verifyNatively(file);
      const said = verified.stderr.match(/^tiltshot: .*?: (it stops at \d+:\d\d, before its game's end \(truncated\))$/m);
      if (said) fault = said[1];
    }
    assert.ok(fault, 'no cut of the replay between its steps');
    const game = await w.openGame(session, {clockStepMs});
    const {page} = game;
    try {
      await page.setInputFiles('#replay-file', file);
      await w.waitUntil(page, 'the cut replay watched', () => tiltshot.watching());
      assert.equal(await page.isVisible('#replay-fault'), false, 'said before it was played');
      await page.keyboard.press('f');
      await w.waitUntil(page, 'the sentence', () => !document.getElementById('replay-fault').hidden, null, giveUpMs);
      assert.equal(await page.textContent('#replay-fault'), `cut.tsr is damaged: ${fault}.`);
    } finally {
      await game.close();
    }
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
});
