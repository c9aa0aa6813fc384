// The browser's picture against the native one: the same fixed scenes drawn by the native game under
// Mesa and by the browser build in headless Chromium, compared pixel by pixel outside the HUD's two
// numbers (their font is drawn by each side's own text renderer).
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {execFile} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const w = require('./browser.js');

const nativePicture = process.env.TILTSHOT_NATIVE_PICTURE;
// The wave number top left and the score top right, with room for their widest values.
const textBoxes = [{x: 16, y: 0, w: 128, h: 52}, {x: 520, y: 0, w: 120, h: 52}];
// A channel further apart than this counts the pixel as different: 8-bit rounding and the
// rasterisers' sub-pixel rules stay under it.
const tolerance = 24;
// The share of differing pixels allowed, per scene. Measured on this machine: 0.71 % on the busy
// scene, 0.07 % on it in the calm view and 0.01 % on the start screen (whose arena is small and
// far), all along edges; a fault in
// what is drawn (a missing or mirrored pass, a wrong colour, a line's width) moves far more.
const allowedShare = {paused: 0.001, busy: 0.015, calm: 0.015};

// TILTSHOT_PICTURE_DIR, if set, receives both pictures of each scene as PAM files for a look.
const keepDir = process.env.TILTSHOT_PICTURE_DIR;

let session;
before(async () => { session = await w.startBrowser(); });
after(async () => { await session.close(); });

// The native picture of a scene, RGBA top row first.
async function drawNatively(scene) {
  assert.ok(nativePicture, 'TILTSHOT_NATIVE_PICTURE names the native picture program');
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tiltshot-picture-')), `${scene}.rgba`);
  await new Promise((resolve, reject) => {
    execFile(nativePicture, [scene, file], {timeout: 120000}, (error, stdout, stderr) =>
      error ? reject(new Error(`${nativePicture} ${scene}: ${error.message}\n${stderr}`)) : resolve());
  });
  const data = fs.readFileSync(file);
  fs.rmSync(path.dirname(file), {recursive: true});
  assert.equal(data.length, w.width * w.height * 4);
  return data;
}

// The browser's picture of a scene, RGBA top row first.
async function drawInBrowser(scene) {
  const context = await session.browser.newContext({viewport: {width: 800, height: 600}});
  try {
    const page = await context.newPage();
    await page.addInitScript(w.pageHooks);
    await page.goto(`${session.url}picture/picture.html#${scene}`);
    await page.waitForFunction(() => window.Module && Module.pictureDrawn, null, {timeout: 120000, polling: 100});
    assert.equal(await page.evaluate(() => Module.pictureDrawn), 'drawn');
    return (await w.readPicture(page)).data;
  } finally {
    await context.close();
  }
}

const inTextBox = (x, y) => textBoxes.some((b) => x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h);

// The share of pixels outside the text boxes whose colours differ by more than the tolerance.
function differingShare(native, browser) {
  let compared = 0, differing = 0;
  for (let y = 0; y < w.height; y++) {
    for (let x = 0; x < w.width; x++) {
      if (inTextBox(x, y)) continue;
      const i = (y * w.width + x) * 4;
      compared++;
      for (let c = 0; c < 3; c++) {
        if (Math.abs(native[i + c] - browser[i + c]) > tolerance) {
          differing++;
          break;
        }
      }
    }
  }
  return differing / compared;
}

for (const scene of ['paused', 'busy', 'calm']) {
  test(`the ${scene} scene looks as it does natively, outside the text`, async () => {
    const native = await drawNatively(scene);
    const browser = await drawInBrowser(scene);
    // A picture both sides left black would match trivially.
    const lit = (data) => data.filter((v, i) => i % 4 !== 3 && v > 40).length;
    assert.ok(lit(native) > 2000, `the native picture shows the scene (${lit(native)} bright channels)`);
    if (keepDir) {
      const header = `P7\nWIDTH ${w.width}\nHEIGHT ${w.height}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n`;
      for (const [side, data] of [['native', native], ['browser', browser]])
        fs.writeFileSync(path.join(keepDir, `${scene}-${side}.pam`), Buffer.concat([Buffer.from(header), data]));
    }
    const share = differingShare(native, browser);
    console.log(`${scene}: ${(share * 100).toFixed(2)} % of the pixels differ`);
    assert.ok(share <= allowedShare[scene],
      `${(share * 100).toFixed(2)} % of the pixels differ (allowed ${(allowedShare[scene] * 100).toFixed(1)} %)`);
  });
}
