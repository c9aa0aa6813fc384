// The processor a page of the game costs: the browser's processes' CPU time, read from /proc, over
// a fixed span with the game paused on its start screen and again while playing, as a share of one core.
// Usage: node cpu.js [OUT]: prints the figures, and appends them to OUT if given.
'use strict';
const fs = require('fs');
const os = require('os');
const w = require('./browser.js');

const spanMs = 10000;
const ticksPerSecond = 100;  // USER_HZ, what /proc counts CPU time in on Linux

// The process and every process under it.
function processTree(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch (e) { /* gone meanwhile */ }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i]) || []));
  return tree;
}

// User and system CPU time of the tree, in seconds.
function cpuSeconds(root) {
  let ticks = 0;
  for (const pid of processTree(root)) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);  // utime, stime
    } catch (e) { /* gone meanwhile */ }
  }
  return ticks / ticksPerSecond;
}

// The share of one core the browser used over the span.
async function coreShare(page, browserPid) {
  const cpu = cpuSeconds(browserPid);
  const start = Date.now();
  await page.waitForTimeout(spanMs);
  return (cpuSeconds(browserPid) - cpu) / ((Date.now() - start) / 1000);
}

// The browser's own process, found by a switch of its command line no other has.
function browserPid(mark) {
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const line = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0');
      if (line.includes(mark) && !line.some((arg) => arg.startsWith('--type='))) return Number(name);
    } catch (e) { /* gone meanwhile */ }
  }
  throw new Error('the browser\'s process was not found');
}

(async () => {
  const mark = `--tiltshot-cpu-${process.pid}`;
  const session = await w.startBrowser({args: [mark]});
  const out = [];
  try {
    const pid = browserPid(mark);
    const game = await w.openGame(session);
    const percent = (share) => `${(share * 100).toFixed(1)} % of a core`;
    await w.waitForFrames(game.page, 30);
    out.push(`paused on the start screen, ${spanMs / 1000} s: ${percent(await coreShare(game.page, pid))}`);
    await game.page.keyboard.press('Space');
    await w.waitForPaused(game.page, false);
    await game.page.keyboard.down('d');
    // Emscripten's main loop: MainLoop on newer ones (3.1.69, Debian 13), Browser.mainLoop before.
    const frames = () => game.page.evaluate(() =>
      (typeof MainLoop === 'object' ? MainLoop : Browser.mainLoop).currentFrameNumber);
    const before = await frames();
    const share = await coreShare(game.page, pid);
    out.push(`playing (firing), ${spanMs / 1000} s: ${percent(share)}, ` +
      `${((await frames() - before) / (spanMs / 1000)).toFixed(1)} game frames a second`);
    await game.page.keyboard.up('d');
    await game.page.keyboard.press('Space');
    await w.waitForPaused(game.page, true);
    await w.waitForFrames(game.page, 30);
    out.push(`paused during play, ${spanMs / 1000} s: ${percent(await coreShare(game.page, pid))}`);
    await game.close();
  } finally {
    await session.close();
  }
  out.push(`load average at the end: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  console.log(out.join('\n'));
  if (process.argv[2]) fs.appendFileSync(process.argv[2], out.join('\n') + '\n');
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
