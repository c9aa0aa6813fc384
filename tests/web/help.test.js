// How to play: the panel names the controls of the input in use, pauses the game while it is
// read, gives back its keys (Escape closes it rather than asking to end the game), and shows the
// eight upgrade items as the game draws them, at a desktop's and a phone's shapes.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const w = require('./browser.js');

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

// The middle of each item as the game colours its top (kind: red, green, blue over black); the
// see-through tops of the larger arena and the faster ship are left out.
const tops = {0: [0, 153, 0], 1: [179, 77, 179], 3: [153, 0, 0], 4: [255, 255, 255], 5: [0, 0, 0], 6: [153, 153, 0]};

const shapes = [
  ['desktop', {viewport: {width: 800, height: 600}}, 'With the keyboard', /Arrow keys/],
  ['upright phone', {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true}, 'On a touch screen', /Right thumb/],
];
for (const [shape, contextOptions, title, names] of shapes) {
  test(`${shape}: how to play names the controls in use, pauses the game and shows the upgrades as drawn`, async () => {
    const game = await w.openGame(session, {contextOptions});
    const {page} = game;
    const press = (selector) => (contextOptions.hasTouch ? page.tap(selector) : page.click(selector));
    try {
      if (contextOptions.hasTouch) {
        // Through the browser's own touch input, as a phone's screen sends it.
        const cdp = await game.context.newCDPSession(page);
        const finger = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints});
        const box = await page.evaluate(() => document.getElementById('stage').getBoundingClientRect().toJSON());
        await finger('touchStart', [{x: box.x + box.width / 2, y: box.y + box.height / 2, id: 0, radiusX: 5, radiusY: 5, force: 1}]);
        await finger('touchEnd', []);
      }
      else await page.keyboard.press('Space');
      await w.waitForPaused(page, false);
      await press('#help-open');
      await w.waitUntil(page, 'the panel open', () => document.getElementById('help').open);
      assert.equal(await w.gamePaused(page), true, 'the game runs on under the panel');
      assert.equal(await page.textContent('#help-controls-title'), title);
      assert.match(await page.textContent('#help-controls'), names);
      await w.waitUntil(page, 'the item pictures', () =>
        [...document.querySelectorAll('#help-items img')].every((img) => img.complete && img.naturalWidth > 0));
      const pictures = await page.$$eval('#help-items img', (imgs) => imgs.map((img) => {
        const canvas = document.createElement('canvas');
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        const context = canvas.getContext('2d');
        context.drawImage(img, 0, 0);
        const middle = context.getImageData(img.naturalWidth / 2, img.naturalHeight / 2, 1, 1).data;
        return {src: img.getAttribute('src'), middle: [middle[0], middle[1], middle[2]]};
      }));
      assert.deepEqual(pictures.map((p) => p.src), [0, 1, 3, 4, 5, 6, 7, 8].map((k) => `icons/item-${k}.png`));
      for (const {src, middle} of pictures) {
        const kind = Number(/item-(\d)/.exec(src)[1]);
        if (!(kind in tops)) continue;
        middle.forEach((value, i) => assert.ok(Math.abs(value - tops[kind][i]) <= 3, `${src}: middle ${middle}, not ${tops[kind]}`));
      }
      // Its keys are its own: Escape closes it, and the game is not asked to end.
      if (!contextOptions.hasTouch) {
        await page.keyboard.press('Escape');
        await w.waitUntil(page, 'the panel closed', () => !document.getElementById('help').open);
        assert.equal(await page.evaluate(() => tiltshot.asking()), false, 'Escape in the panel asked to end the game');
      } else {
        await page.tap('#help-close');
        await w.waitUntil(page, 'the panel closed', () => !document.getElementById('help').open);
      }
      assert.equal(await w.gamePaused(page), true);
      assert.deepEqual(game.problems, []);
    } finally {
      await game.close();
    }
  });
}
