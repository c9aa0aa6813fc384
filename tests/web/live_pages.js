// Init scripts for the pages that play and watch games played now, and the check between them:
// what a player's page sent of its stream and when, what a watcher's page was handed and when.
'use strict';

// Every byte range a watcher page was handed, and when: from /bytes and from each message.
function noteLiveBytes() {
  window.liveSeen = [];
  const fetchBefore = window.fetch;
  window.fetch = function(address, options) {
    return fetchBefore.call(this, address, options).then((response) => {
      const url = String(address);
      if (/(^|\/)api\/live\/[0-9a-f]{16}\/bytes$/.test(url) && response.ok) {
        response.clone().arrayBuffer().then((b) => window.liveSeen.push({end: b.byteLength, t: Date.now()}));
      } else if (/(^|\/)api\/live\/[0-9a-f]{16}\/sub$/.test(url) && response.status === 200) {
        response.clone().json().then((m) => {
          if (typeof m.at === 'number') window.liveSeen.push({end: m.at + atob(m.bytes).length, t: Date.now()});
        });
      }
      return response;
    });
  };
}

// Every bundle of its stream a player's page sent: where it starts and ends, when it went, and the
// status it was answered with (0 until then, -1 for none).
function noteLiveSends() {
  window.liveSent = [];
  const fetchBefore = window.fetch;
  window.fetch = function(address, options) {
    const at = /(^|\/)api\/live\?(?:.*&)?at=(\d+)/.exec(String(address));
    const sent = at && {at: Number(at[2]), end: Number(at[2]) + ((options && options.body && options.body.byteLength) || 0),
      t: Date.now(), status: 0};
    if (sent) window.liveSent.push(sent);
    const answer = fetchBefore.call(this, address, options);
    if (sent) answer.then((response) => { sent.status = response.status; }, () => { sent.status = -1; });
    return answer;
  };
}

// The ranges a watcher was handed sooner than delayMs after the bundle that first carried their
// last byte went: none, when the delay held.
function handedTooSoon(sent, seen, delayMs) {
  return seen.filter((s) => s.end > 0).map((s) => {
    const bundle = sent.find((b) => b.end >= s.end);
    return bundle ? {end: s.end, afterMs: s.t - bundle.t} : {end: s.end, afterMs: -Infinity};
  }).filter((s) => s.afterMs < delayMs);
}

module.exports = {noteLiveBytes, noteLiveSends, handedTooSoon};
