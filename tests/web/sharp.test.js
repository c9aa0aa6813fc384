// The picture drawn at the pixels its box takes on the screen, at a desktop's and a phone's shapes
// and pixel ratios, its HUD where the game puts it on the whole of it; drawn again at a new size
// when the window changes; and a full-screen switch.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const w = require('./browser.js');

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

// The canvas's drawing size against its box on the screen in device pixels.
function sizes(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const box = canvas.getBoundingClientRect();
    return {width: canvas.width, height: canvas.height, wanted: box.width * devicePixelRatio};
  });
}

const shapes = [
  ['wide desktop', {viewport: {width: 1280, height: 800}}, {viewport: {width: 1000, height: 700}}],
  ['upright phone at 3 pixels a point', {viewport: {width: 390, height: 844}, deviceScaleFactor: 3, hasTouch: true, isMobile: true},
    {viewport: {width: 844, height: 390}}],
];
for (const [shape, contextOptions, turned] of shapes) {
  test(`${shape}: the picture is drawn at its box's own pixels, and again at a new size`, async () => {
    // Opened, the HUD must be found where the game draws it on the 640x480 it is read back at.
    const game = await w.openGame(session, {contextOptions});
    const {page} = game;
    try {
      for (const viewport of [null, turned.viewport]) {
        if (viewport) await page.setViewportSize(viewport);
        await w.waitUntil(page, 'the canvas at its box\'s pixels', () => {
          const canvas = document.getElementById('canvas');
          // Up to the page's cap of 1024 across.
          const wanted = Math.min(canvas.getBoundingClientRect().width * devicePixelRatio, 1024);
          return Math.abs(canvas.width - wanted) <= 4;
        });
        const size = await sizes(page);
        assert.ok(size.width > 640, `drawn at ${size.width} pixels across, not more than the game's own`);
        assert.equal(size.height * 4, size.width * 3, `not 4:3: ${size.width}x${size.height}`);
        // A viewport left at 640x480 would draw the gauges short of the right-hand edge.
        await w.waitForPicture(page, 'the HUD on the whole picture', (picture) => w.isSpareLife(picture.at(16, 468)) &&
          w.isEnergy(picture.at(634, 462)) && w.isFireRate(picture.at(624, 450)));
      }
      assert.deepEqual(game.problems, []);
    } finally {
      await game.close();
    }
  });
}

test('the full-screen switch takes the screen and gives it back', async () => {
  const game = await w.openGame(session);
  const {page} = game;
  try {
    await page.click('#full-screen');
    await w.waitUntil(page, 'full screen', () => document.fullscreenElement === document.documentElement &&
      document.getElementById('full-screen').textContent === 'Leave full screen');
    await page.click('#full-screen');
    await w.waitUntil(page, 'full screen left', () => document.fullscreenElement === null &&
      document.getElementById('full-screen').textContent === 'Full screen');
    assert.deepEqual(game.problems, []);
  } finally {
    await game.close();
  }
});
