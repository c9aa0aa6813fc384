// Where a recording's frames stand in its bytes: for each frame, the offset just past its clock
// readings and its clock (ms from the first frame). What a stream paced as it was played needs, and
// a cut of a recording at a moment of its game.
'use strict';

const magic = Buffer.from('TILTSHOTREPLAY\x1a', 'latin1');

function reader(bytes) {
  let at = 0;
  const varint = () => {
    let v = 0;
    for (let shift = 0; ; shift += 7) {
      const b = bytes[at++];
      if (b === undefined) throw new Error('the recording ends in a value');
      v += (b & 0x7f) * 2 ** shift;
      if (!(b & 0x80)) return v;
    }
  };
  return {varint, byte: () => bytes[at++], skip: (n) => { at += n; }, at: () => at, more: () => at < bytes.length};
}

// [{end, ms}] a frame each, end being where the next operation that is not a clock reading starts;
// and where the header ends.
function frameTimes(bytes) {
  if (!bytes.subarray(0, magic.length).equals(magic)) throw new Error('not a recording');
  const r = reader(bytes);
  r.skip(magic.length + 1);
  r.skip(r.varint());  // the game's version
  for (let i = 0; i < 6; i++) r.varint();
  const header = r.at();
  const frames = [];
  let clock = 0, first = null, open = null;
  const close = () => { if (open) frames.push(open); open = null; };
  while (r.more()) {
    const start = r.at();
    const code = r.byte();
    if (code <= 0xbf || code === 0xc0) {
      close();
      clock += code === 0xc0 ? r.varint() : code;
      if (first === null) first = clock;
      open = {end: r.at(), ms: clock - first};
      continue;
    }
    if ((code >= 0xc1 && code <= 0xcf) || code === 0xd0) {
      clock += code === 0xd0 ? r.varint() : code - 0xc1;
      if (open) open.end = r.at();
      continue;
    }
    close();
    if (code === 0xd1 || code === 0xd2 || code === 0xd4 || code === 0xd5) r.varint();
    else if (code === 0xd3) { r.varint(); r.varint(); }
    else if (code === 0xe0) r.skip(8);
    else if (code === 0xe1) { r.varint(); r.varint(); r.varint(); }
    else if (code !== 0xd6) throw new Error(`unknown operation ${code} at ${start}`);
  }
  close();
  return {header, frames};
}

module.exports = {frameTimes};
