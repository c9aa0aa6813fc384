// Many connections held open at once against one HTTP port, for tools/bench-busy-day.sh, in three
// kinds in turn: headers sent a byte at a time, an answered request then idle on keep-alive, and a
// POST whose declared body trickles in a byte at a time. A connection the server drops is opened
// again, so the count stays up for as long as the server lets it. Connections come from addresses
// 127.1.0.1 and on, PER_ADDRESS each (a per-address cap applies to requests in hand).
//
//   node hold_open.js PORT COUNT STATUS_FILE [PER_ADDRESS]
// Every second STATUS_FILE gets one JSON line: open now, opened, closed by the server, failed to
// open, the fewest open since the count was first reached. SIGTERM ends it.
'use strict';
const net = require('net');
const fs = require('fs');

const [port, count, statusFile] = [Number(process.argv[2]), Number(process.argv[3]), process.argv[4]];
const perAddress = Number(process.argv[5] || 10);
const kinds = ['slow headers', 'idle keep-alive', 'trickled body'];
const stats = { open: 0, opened: 0, closed: 0, failed: 0, reached: false, fewestSince: null, byKind: [0, 0, 0] };
const trickleMs = 4000;  // under a 10 s deadline between two pieces
const sockets = new Set();

function addressOf(i) {
  const n = Math.floor(i / perAddress) + 1;
  return `127.1.${(n >> 8) & 255}.${n & 255}`;
}

function open(i) {
  const kind = i % 3;
  const s = net.connect({ port, host: '127.0.0.1', localAddress: addressOf(i) });
  let connected = false;
  let timer = null;
  let pending = '';
  s.setNoDelay(true);
  s.on('connect', () => {
    connected = true;
    stats.open++;
    stats.opened++;
    stats.byKind[kind]++;
    sockets.add(s);
    if (kind === 0) {
      pending = 'GET /api/games?top=10 HTTP/1.1\r\nHost: slow\r\nX-Slow: ' + 'a'.repeat(4000);
    } else if (kind === 1) {
      s.write('GET /api/games?top=10 HTTP/1.1\r\nHost: idle\r\n\r\n');
    } else {
      s.write('POST /api/games?name=slow HTTP/1.1\r\nHost: trickle\r\nContent-Type: application/octet-stream\r\n' +
              'Content-Length: 4000000\r\n\r\n');
      pending = 'x'.repeat(1000000);
    }
    if (pending) {
      // Spread the first byte over the whole period, so the writes come evenly.
      setTimeout(() => {
        timer = setInterval(() => { if (pending) { s.write(pending[0]); pending = pending.slice(1); } }, trickleMs);
      }, Math.random() * trickleMs);
    }
  });
  s.on('data', () => {});
  s.on('error', () => {});
  s.on('close', () => {
    if (timer) clearInterval(timer);
    if (connected) {
      stats.open--;
      stats.closed++;
      stats.byKind[kind]--;
      sockets.delete(s);
    } else {
      stats.failed++;
    }
    if (!stopping) setTimeout(() => open(i), connected ? 100 : 1000);
  });
}

let stopping = false;
// Opened in batches, so the listening socket's backlog is not overrun.
let next = 0;
const opener = setInterval(() => {
  for (let k = 0; k < 250 && next < count; k++) open(next++);
  if (next >= count) clearInterval(opener);
}, 100);

setInterval(() => {
  if (stats.open >= count) stats.reached = true;
  if (stats.reached) stats.fewestSince = stats.fewestSince === null ? stats.open : Math.min(stats.fewestSince, stats.open);
  const line = { open: stats.open, opened: stats.opened, closed: stats.closed, failed: stats.failed,
                 reached: stats.reached, fewestSince: stats.fewestSince,
                 kinds: Object.fromEntries(kinds.map((k, j) => [k, stats.byKind[j]])) };
  fs.appendFileSync(statusFile, JSON.stringify(line) + '\n');
}, 1000);

process.on('SIGTERM', () => {
  stopping = true;
  for (const s of sockets) s.destroy();
  process.exit(0);
});
