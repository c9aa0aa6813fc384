// Pages that join a live game late, for tools/bench-watch-join.sh: each a new visitor opened
// through the front in Debian's headless Chromium, its list of the games played now open, which
// clicks "watch" at its JOIN_MS (ms since the Unix epoch) and times how soon the watcher shows the live picture: caught up, and
// showing a frame no more than a second older than the newest the server had handed out at the
// click (read from BACKEND past the front's cache, its clock from RECORDING, the game's own
// bytes). Then it watches on PACE_S seconds to see it follow at the game's pace.
//
//   node late_watcher.js FRONT BACKEND ID RECORDING JOIN_MS[,JOIN_MS...] [PACE_S]
// One JSON line a join: join (ms since the epoch), handed (bytes, clock ms), and from the click in ms:
// watching (the watcher started: state and bytes fetched), following (its catch-up done), live;
// then shownAtLive, and pace (game ms shown per wall ms over PACE_S seconds from a second after,
// past the half second a watcher holds back once caught up).
'use strict';
const fs = require('fs');
const path = require('path');
const w = require(path.join(__dirname, '..', '..', 'tests', 'web', 'browser.js'));
const {frameTimes} = require(path.join(__dirname, '..', '..', 'tests', 'web', 'recording_times.js'));

const [front, backend, id, recording, joins] = process.argv.slice(2);
const paceSeconds = Number(process.argv[7] || 5);
const slackMs = 1000;
const giveUpMs = 30000;

async function main() {
  const {frames} = frameTimes(fs.readFileSync(recording));
  const session = await w.startBrowser();
  try {
    for (const joinMs of joins.split(',')) await joinAt(session, frames, Number(joinMs));
  } finally {
    await session.close();
  }
}

async function joinAt(session, frames, joinMs) {
  const game = await w.openGame(session, {url: front.replace(/\/?$/, '/')});
  const {page} = game;
  await page.click('#world-toggle');
  await w.waitUntil(page, 'the game listed', () => document.querySelector('#world-live button.watch') !== null,
    undefined, 60000);
  // Each frame from now on: when the watcher started, when its catch-up ended, when it was live.
  await page.evaluate(() => {
    window.joinSeen = {};
    const look = () => {
      const now = Date.now();
      const s = window.joinSeen;
      if (s.watching === undefined && tiltshot.watching()) s.watching = now;
      const shown = Module._webLiveShownMs();
      if (shown >= 0 && s.following === undefined) s.following = now;
      if (shown >= 0 && s.target !== undefined && shown >= s.target && s.live === undefined) {
        s.live = now;
        s.shownAtLive = shown;
      }
      // The pace once the half second it holds back after the catch-up is past.
      if (s.live !== undefined && s.paceFrom === undefined && now >= s.live + 1000) s.paceFrom = {shown, at: now};
      s.lastShown = shown;
      s.lastAt = now;
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  while (Date.now() < joinMs) await new Promise((resolve) => setTimeout(resolve, 5));
  const join = Date.now();
  const info = await (await fetch(`${backend}/api/live/${id}`)).json();
  const handed = frames.filter((f) => f.end <= info.have).pop();
  await page.evaluate((target) => { window.joinSeen.target = target; }, handed.ms - slackMs);
  await page.click('#world-live button.watch');
  await w.waitUntil(page, 'the live picture', () => window.joinSeen.live !== undefined, undefined, giveUpMs);
  const seen = await page.evaluate(() => window.joinSeen);
  await page.waitForTimeout((1 + paceSeconds) * 1000);
  const later = await page.evaluate(() => window.joinSeen);
  const pace = (later.lastShown - later.paceFrom.shown) / (later.lastAt - later.paceFrom.at);
  console.log(JSON.stringify({join, handed: {bytes: info.have, ms: handed.ms}, watching: seen.watching - join,
    following: seen.following - join, live: seen.live - join, shownAtLive: seen.shownAtLive,
    pace: Math.round(pace * 1000) / 1000, problems: game.problems}));
  await game.close();
}

main().catch((error) => {
  console.log(JSON.stringify({error: error.message}));
  process.exit(1);
});
