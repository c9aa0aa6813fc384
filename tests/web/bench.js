// Browser figures: WebGL draw calls a frame, the frame callback of each benchmark scene (play and the final
// screen over the same worlds), the frame rate while playing,
// and the download size.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const w = require('./browser.js');

const playSeconds = 10;
const countedFrames = 120;  // browser frames over which draw calls are averaged

// Counts the WebGL draw calls the page makes, whoever makes them: the count is taken from the
// context, not from the game.
function countDrawCalls() {
  window.drawCalls = 0;
  for (const Context of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
    if (!Context) continue;
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = Context.prototype[name];
      Context.prototype[name] = function(...args) {
        window.drawCalls++;
        return draw.apply(this, args);
      };
    }
  }
}

// Draw calls a browser frame, averaged over countedFrames frames from now.
async function drawCallsPerFrame(page) {
  return page.evaluate((frames) => new Promise((resolve) => {
    let seen = -1, first = 0;
    const step = () => {
      if (++seen === 0) first = window.drawCalls;
      if (seen === frames) return resolve((window.drawCalls - first) / frames);
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }), countedFrames);
}

// Sizes of the files a player downloads, as served and gzip-compressed.
function downloadSizes() {
  const names = ['index.html', 'index.js', 'index.wasm', 'index.data', 'icon.svg'];
  let raw = 0, compressed = 0;
  const lines = names.map((name) => {
    const body = fs.readFileSync(path.join(w.buildDir, name));
    const packed = zlib.gzipSync(body, {level: 9}).length;
    raw += body.length;
    compressed += packed;
    return `  ${name}: ${body.length} bytes, ${packed} gzip`;
  });
  lines.push(`  total: ${raw} bytes, ${compressed} gzip`);
  return lines;
}

// The window shapes measured: the tests' desktop, and a large screen, where the page draws the
// picture at its box's own pixels (up to its cap).
const windows = [{width: 800, height: 600}, {width: 1920, height: 1080}];

// The size the page draws the game at in the open page.
function drawnAt(page) { return page.evaluate(() => `${Module.canvas.width}x${Module.canvas.height}`); }

async function measure(session, out, viewport) {
  {
    const page = await session.browser.newPage({viewport});
    await page.addInitScript(countDrawCalls);
    await page.goto(session.url + 'bench/bench.html');
    await page.waitForFunction(() => window.drawCalls > 0, null, {timeout: 120000, polling: 100});
    const busyDraws = await drawCallsPerFrame(page);
    await page.waitForFunction(() => Module.benchDone, null, {timeout: 600000, polling: 500});
    const results = await page.evaluate(() => Module.benchResults);
    out.push(`window ${viewport.width}x${viewport.height}, the benchmark page drawn at ${await drawnAt(page)}:`);
    out.push(`one frame callback over ${results[0].frames} frames, the scenes one after another in this run:`);
    for (const r of results) {
      out.push(`  ${r.name}: median ${r.medianMs.toFixed(2)} ms, mean ${r.meanMs.toFixed(2)} ms,` +
        ` worst ${r.worstMs.toFixed(2)} ms; one callback every ${r.intervalMs.toFixed(2)} ms` +
        ` (${(1000 / r.intervalMs).toFixed(1)} frames a second)`);
    }
    await page.close();

    const game = await w.openGame(session, {initScript: countDrawCalls, contextOptions: {viewport}});
    const drawn = await drawnAt(game.page);
    const pausedDraws = await drawCallsPerFrame(game.page);
    await game.page.evaluate(() => {
      window.frameTimes = [];
      const count = (time) => { window.frameTimes.push(time); requestAnimationFrame(count); };
      requestAnimationFrame(count);
    });
    await game.page.keyboard.press('Space');
    const keys = ['ArrowLeft', 'ArrowUp', 'ArrowRight', 'ArrowDown'];
    await game.page.keyboard.down('d');
    await game.page.waitForTimeout(1500);  // the camera eases down to the arena
    const playingDraws = await drawCallsPerFrame(game.page);
    for (let i = 0; i < playSeconds * 2; i++) {
      await game.page.keyboard.down(keys[i % 4]);
      await game.page.waitForTimeout(500);
      await game.page.keyboard.up(keys[i % 4]);
    }
    await game.page.keyboard.up('d');
    const times = await game.page.evaluate(() => window.frameTimes);
    const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
    const fps = (times.length - 1) * 1000 / (times[times.length - 1] - times[0]);
    out.push(`playing (moving and firing) for ${playSeconds} s, drawn at ${drawn}: ${fps.toFixed(1)} frames a second,` +
      ` median gap ${gaps[gaps.length >> 1].toFixed(1)} ms, ${gaps.filter((g) => g > 25).length} of ${gaps.length} gaps over 25 ms`);
    await game.close();
    out.push(`WebGL draw calls a frame (mean over ${countedFrames} frames): paused start screen ${pausedDraws.toFixed(1)},` +
      ` wave 1 firing ${playingDraws.toFixed(1)}, busy scene ${busyDraws.toFixed(1)}`);
  }
}

(async () => {
  const session = await w.startBrowser();
  const out = [];
  try {
    for (const viewport of windows) await measure(session, out, viewport);
  } finally {
    await session.close();
  }
  out.push('download:', ...downloadSizes());
  // The page's figures in docs/browser.md are this build's.
  if (process.argv[3]) {
    const figures = require('./download_figures.js');
    figures.write(process.argv[3]);
  }
  out.push(`load average at the end: ${require('os').loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  console.log(out.join('\n'));
  if (process.argv[2]) fs.writeFileSync(process.argv[2], out.join('\n') + '\n');
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
