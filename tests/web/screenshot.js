// Plays a few seconds of the browser build and saves the canvas (640x480) as docs/screenshot-web.png,
// then the whole page on a phone held upright and on its side, as docs/screenshot-phone-*.png, and an
// upright phone's final screen after a one-life game played by touch.
'use strict';
const fs = require('fs');
const path = require('path');
const w = require('./browser.js');

const out = process.argv[2] || path.join(__dirname, '..', '..', 'docs', 'screenshot-web.png');

(async () => {
  const session = await w.startBrowser();
  try {
    const game = await w.openGame(session);
    const {page} = game;
    await page.keyboard.press('Space');
    await page.waitForTimeout(2500);
    await page.keyboard.down('ArrowLeft');
    await page.waitForTimeout(250);
    await page.keyboard.up('ArrowLeft');
    await page.keyboard.down('a');
    await page.waitForTimeout(700);
    const url = await page.evaluate(() => Module.canvas.toDataURL('image/png'));
    await page.keyboard.up('a');
    fs.writeFileSync(out, Buffer.from(url.split(',')[1], 'base64'));
    await game.close();
    console.log(`saved ${out}`);
    for (const [name, width, height] of [['upright', 390, 844], ['side', 844, 390]]) {
      const phone = await w.openGame(session, {contextOptions: {viewport: {width, height}, hasTouch: true, isMobile: true}});
      await phone.page.tap('#stage');
      await w.waitForPaused(phone.page, false);
      await phone.page.waitForTimeout(2500);
      await phone.page.click('#pause');
      await w.waitForPaused(phone.page, true);
      const file = path.join(path.dirname(out), `screenshot-phone-${name}.png`);
      await phone.page.screenshot({path: file});
      await phone.close();
      console.log(`saved ${file}`);
    }
    const last = await w.openGame(session, {contextOptions: {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true},
      clockStepMs: 90, initScripts: [[w.withLives, '1']], hud: false});
    await last.page.tap('#stage');
    await w.waitForPaused(last.page, false);
    await w.waitForFinalScreen(last.page, {firstNudgeMs: 4000, nudgeEveryMs: 4000, giveUpMs: 300000, pollMs: 200});
    await w.waitUntil(last.page, 'the final screen to offer watching', () => !document.getElementById('watch-last').hidden, undefined, 30000);
    // Nudged by keys, as a ship left alone may never be rammed; the player's last touch sets the words.
    await last.page.evaluate(() => tiltshot.use('touch'));
    await w.waitForFrames(last.page, 3);
    const file = path.join(path.dirname(out), 'screenshot-phone-final.png');
    await last.page.screenshot({path: file});
    await last.close();
    console.log(`saved ${file}`);
  } finally {
    await session.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
