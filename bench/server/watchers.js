// Many long-poll watchers of live games through the front, for tools/bench-watch.sh. Each watcher
// is one kept-alive connection asking for the next message (If-Modified-Since / If-None-Match as
// the last answer's Last-Modified / Etag) as soon as it has one, from addresses 127.2.0.1 and on,
// PER_ADDRESS each (the front's limits count by address).
//
//   node watchers.js PORT STATUS_FILE PER_ADDRESS ID:COUNT...
// (TILTSHOT_WATCH_FIRST_ADDRESS: the number of the first address, 1 by default)
// Every second STATUS_FILE gets one JSON line: watching now, messages had, refused (429/503),
// dropped connections. On SIGTERM it writes STATUS_FILE.times: "ID AT MS" for every message every
// watcher had (MS: Date.now() as it arrived), and ends.
'use strict';
const net = require('net');
const fs = require('fs');

const [port, statusFile, perAddress] = [Number(process.argv[2]), process.argv[3], Number(process.argv[4])];
const games = process.argv.slice(5).map((a) => { const [id, n] = a.split(':'); return { id, n: Number(n) }; });
// A second process of watchers starts past the first one's addresses.
const firstAddress = Number(process.env.TILTSHOT_WATCH_FIRST_ADDRESS || 1);
const stats = { watching: 0, messages: 0, refused: 0, dropped: 0, other: 0 };
const times = [];  // [id, at, ms]
let index = 0;

function addressOf(i) {
  const n = Math.floor(i / perAddress) + firstAddress;
  return `127.2.${(n >> 8) & 255}.${n & 255}`;
}

function watch(id, i) {
  let lastModified = '', etag = '', buffer = Buffer.alloc(0), counted = false;
  const s = net.connect({ port, host: '127.0.0.1', localAddress: addressOf(i) });
  s.setNoDelay(true);
  const ask = () => {
    let head = `GET /api/live/${id}/sub HTTP/1.1\r\nHost: watch\r\n`;
    if (etag) head += `If-Modified-Since: ${lastModified}\r\nIf-None-Match: ${etag}\r\n`;
    s.write(head + '\r\n');
  };
  s.on('connect', () => { stats.watching++; counted = true; ask(); });
  s.on('data', (chunk) => {
    buffer = buffer.length ? Buffer.concat([buffer, chunk]) : chunk;
    for (;;) {
      const end = buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const head = buffer.slice(0, end).toString();
      const length = Number((/\r\ncontent-length: *(\d+)/i.exec(head) || [0, 0])[1]);
      if (buffer.length < end + 4 + length) return;
      const body = buffer.slice(end + 4, end + 4 + length).toString();
      buffer = buffer.slice(end + 4 + length);
      const status = Number(head.split(' ')[1]);
      if (status === 200) {
        lastModified = (/\r\nlast-modified: *([^\r]*)/i.exec(head) || [0, ''])[1];
        etag = (/\r\netag: *([^\r]*)/i.exec(head) || [0, ''])[1];
        stats.messages++;
        try { const m = JSON.parse(body); if ('at' in m) times.push([id, m.at, Date.now()]); } catch (e) { stats.other++; }
        ask();
      } else if (status === 408) {
        ask();
      } else {
        if (status === 429 || status === 503) stats.refused++; else stats.other++;
        setTimeout(ask, 1000);
      }
    }
  });
  s.on('error', () => {});
  s.on('close', () => {
    if (counted) stats.watching--;
    stats.dropped++;
    if (!stopping) setTimeout(() => watch(id, i), 500);
  });
}

let stopping = false;
for (const g of games) for (let k = 0; k < g.n; k++) watch(g.id, index++);
const timer = setInterval(() => fs.appendFileSync(statusFile, JSON.stringify(stats) + '\n'), 1000);
process.on('SIGTERM', () => {
  stopping = true;
  clearInterval(timer);
  fs.writeFileSync(statusFile + '.times', times.map((t) => t.join(' ')).join('\n') + '\n');
  process.exit(0);
});
