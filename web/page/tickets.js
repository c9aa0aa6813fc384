// Tickets from the world table: a game played online starts from a seed the server gave just before,
// and at its game over the page commits a digest of its replay at once, so the server can tell the
// game was played in real time whenever the replay itself reaches it. No ticket (a plain static
// server, offline, or none in time) and the game plays from its own seed as ever, for the open list.
'use strict';
var worldTickets = (function() {
  var askMs = 3000;          // the longest the game's start waits for a ticket
  var freshMs = 10000;       // a ticket older than this when the game starts is not used
  var commitMs = 10000;      // the longest a commit is waited for before the game is sent without it
  var renewMs = 8000;        // while the start screen stands, the game's ticket is renewed this old
  var renewRetryMs = 2000;   // after a renewal that brought nothing

  var held = null;           // {ticket, seed, since}: since is when it was asked for, on the page's clock
  var asking = null;         // the request under way, if any
  var used = null;           // the ticket this game started from
  var commitment = null;     // the commit of this game's replay, once asked
  // The day's game, asked for from the Today tab, which loads the page again for it.
  var dayAsked = false;
  try {
    dayAsked = sessionStorage.getItem('tiltshot-day') === '1';
    sessionStorage.removeItem('tiltshot-day');
  } catch (e) { /* storage refused: a game of its own */ }

  function monotonic() { return performance.now(); }

  // The day's tickets carry the player's key and name: the server tells whether this attempt counts.
  function ticketFetch() {
    if (!dayAsked) return timedFetch('api/tickets', askMs);
    var name = '';
    try { name = (localStorage.getItem('tiltshot-name') || '').trim(); } catch (e) { /* none */ }
    return playerKey.keyQuery().catch(function() { return ''; }).then(function(key) {
      return timedFetch('api/tickets?day=1' + key + (name ? '&name=' + encodeURIComponent(name) : ''), askMs);
    });
  }

  function timedFetch(address, ms) {
    var controller = typeof AbortController === 'function' ? new AbortController() : null;
    var timer = controller ? setTimeout(function() { controller.abort(); }, ms) : null;
    return fetch(address, {method: 'POST', cache: 'no-store', signal: controller ? controller.signal : undefined})
      .then(function(response) {
        clearTimeout(timer);
        return response;
      }, function(e) {
        clearTimeout(timer);
        throw e;
      });
  }

  // Only a ticket as the world table gives them; anything else (a static server's page, a proxy's
  // error) means no ticket.
  function genuineShape(answer) {
    return answer && typeof answer.ticket === 'string' && /^[A-Za-z0-9._-]{1,200}$/.test(answer.ticket) &&
      Number.isInteger(answer.seed) && answer.seed >= 0 && answer.seed <= 0xffffffff &&
      (!dayAsked || (/^\d{4}-\d\d-\d\d$/.test(answer.day) && typeof answer.counts === 'boolean'));
  }
  function kept(answer, since) {
    return {ticket: answer.ticket, seed: answer.seed, since: since, day: answer.day, counts: answer.counts};
  }

  function ask() {
    var request = {since: monotonic()};
    asking = request;
    ticketFetch().then(function(response) {
      if (response.status !== 201) throw new Error('HTTP ' + response.status);
      return response.json();
    }).then(function(answer) {
      if (asking === request && genuineShape(answer)) held = kept(answer, request.since);
    }).catch(function() { /* no ticket: the game's own seed */ }).then(function() {
      if (asking === request) asking = null;
    });
  }

  // Asked by the game, frame by frame, until it answers other than -2 (wait): the seed to start from,
  // or -1 for the game's own. The game starts in the frame this answers, so a ticket's age is
  // judged at the start itself.
  function seedForGame() {
    if (used) return used.seed;
    if (held && monotonic() - held.since <= freshMs) {
      used = held;
      held = null;
      return used.seed;
    }
    if (held) {
      held = null;   // too old: a fresh one, for as long as one request may take
      ask();
    }
    return asking ? -2 : -1;
  }
  Module.seedForGame = seedForGame;

  // The start screen may stand for as long as the player reads it: while nothing is recorded, the
  // game's ticket is renewed before it grows too old, and the game restarted from the fresh seed.
  var renewing = false;
  var renewAfter = 0;
  function renew() {
    var since = monotonic();
    renewing = true;
    renewAfter = since + renewRetryMs;
    ticketFetch().then(function(response) {
      if (response.status !== 201) throw new Error('HTTP ' + response.status);
      return response.json();
    }).then(function(answer) {
      if (genuineShape(answer) && Module._webRestartFromSeed(answer.seed) === 1) used = kept(answer, since);
    }).catch(function() { /* the held ticket stays */ }).then(function() { renewing = false; });
  }
  // On a timer, not the page's frame: a still start screen draws no frames. Not while a replay or a
  // game played now is watched from it: the game could not start from the ticket, and every
  // watcher would ask the table for one every few seconds; the ticket is renewed once it is left.
  var renewLook = setInterval(function() {
    if (!used || renewing || document.hidden || navigator.onLine === false || !Module._webRecordingTookNothing ||
        tiltshot.watching()) return;
    if (Module._webRecordingTookNothing() !== 1) {
      clearInterval(renewLook);  // play has started: this game keeps its ticket
      return;
    }
    var now = monotonic();
    if (now - used.since < renewMs || now < renewAfter) return;
    renew();
  }, 500);

  // The replay's SHA-256 as lowercase hex; null where the browser gives no digests (a page served
  // over plain http from another machine), so the game goes unranked.
  function sha256(bytes) {
    if (!(window.crypto && crypto.subtle)) return Promise.resolve(null);
    return crypto.subtle.digest('SHA-256', bytes).then(function(buffer) {
      return Array.from(new Uint8Array(buffer), function(b) { return (b < 16 ? '0' : '') + b.toString(16); }).join('');
    }, function() { return null; });
  }

  // Commits this game's replay: answers true once the server has stamped it, false when it was not.
  function commit(blob) {
    var ticket = used.ticket;
    return blob.arrayBuffer().then(sha256).then(function(digest) {
      if (!digest) return false;
      return timedFetch('api/commits?ticket=' + encodeURIComponent(ticket) + '&digest=' + digest, commitMs)
        .then(function(response) { return response.status === 200 || response.status === 201; });
    }).catch(function() { return false; });
  }

  // At the game over, at once: the clock the server checks runs from the ticket to the commit.
  function commitOffered() {
    if (!used || commitment || !tiltshotReplays.offered()) return;
    var blob = tiltshotReplays.lastGameReplay();
    if (blob) commitment = commit(blob);
  }
  tiltshot.eachFrame(commitOffered);
  // A game ended with no final screen is offered as the program ends, with no frame after.
  var gameExit = Module.onExit;
  Module.onExit = function(status) {
    if (gameExit) gameExit(status);
    commitOffered();
  };

  // A game played online streams its recording to the world table as it is made: the recording's
  // own bytes, as the game hands them over (once a second of play), each bundle saying where in the
  // recording it starts. A bundle that got no answer is followed by an empty one, which only asks
  // where the server's copy ends, and the stream goes on from there. The stream never holds up the
  // game, and the commit and the outbox go as they would without it: a stream refused or never
  // heard is only that.
  var liveLookMs = 250;
  var liveBundleMs = 10000;
  var liveMostBytes = 60000;      // a keepalive request carries at most 64 KiB
  var liveLargest = 64 << 20;     // the largest replay the game reads
  var live = {bytes: new Uint8Array(4096), length: 0, held: 0, ticket: null, open: false, done: false,
              sending: false, probe: false, next: 0, backoff: 0, nameRefused: false};

  Module.liveBytes = function(at, bytes) {
    if (live.done) return;
    if (at === 0 && !live.open) live.length = 0;  // the recording started again from a fresh seed
    if (at !== live.length || live.length + bytes.length > liveLargest) {
      live.done = true;
      return;
    }
    if (live.length + bytes.length > live.bytes.length) {
      var grown = new Uint8Array(Math.max(live.bytes.length * 2, live.length + bytes.length));
      grown.set(live.bytes.subarray(0, live.length));
      live.bytes = grown;
    }
    live.bytes.set(bytes, live.length);
    live.length += bytes.length;
  };

  // The name the player last gave, when the server would take it: the stream's entry goes under it.
  function liveName() {
    var name = '';
    try { name = (localStorage.getItem('tiltshot-name') || '').trim(); } catch (e) { return ''; }
    var most = typeof serverLimits === 'object' ? serverLimits.nameCharacters : 16;
    return name && Array.from(name).length <= most && !/[\u0000-\u001f\u007f-\u009f]/.test(name) ? name : '';
  }

  // A name a key holds goes with that key's word for it: signed once for each name and ticket, null
  // while the signature is being made.
  function liveProof(name) {
    if (typeof playerKey !== 'object') return '';
    var wanted = name + '\n' + live.ticket;
    if (live.proofFor !== wanted) {
      live.proofFor = wanted;
      live.proof = null;
      playerKey.streamQuery(name, live.ticket).then(function(query) {
        if (live.proofFor === wanted) live.proof = query;
      });
    }
    return live.proof;
  }

  function sendLive() {
    var at = live.held, end = live.probe ? at : Math.min(live.length, at + liveMostBytes);
    var name = live.nameRefused ? '' : liveName();
    var proof = name ? liveProof(name) : '';
    if (proof === null) name = '';  // the name waits for its signature; the bytes do not
    var address = 'api/live?ticket=' + encodeURIComponent(live.ticket) + '&at=' + at +
      (name ? '&name=' + encodeURIComponent(name) + proof : '');
    var controller = new AbortController();
    var timer = setTimeout(function() { controller.abort(); }, liveBundleMs);
    live.sending = true;
    fetch(address, {method: 'POST', body: live.bytes.slice(at, end), keepalive: true, cache: 'no-store',
                    headers: {'Content-Type': 'application/octet-stream'}, signal: controller.signal})
      .then(function(response) {
        return response.json().catch(function() { return null; }).then(function(answer) {
          return {status: response.status, answer: answer, retryAfter: Number(response.headers.get('Retry-After'))};
        });
      }, function() { return {status: 0}; })
      .then(function(heard) {
        clearTimeout(timer);
        live.sending = false;
        var now = monotonic(), answer = heard.answer;
        if (heard.status === 200 && answer && Number.isInteger(answer.have) && answer.have >= 0) {
          if (answer.have > live.length) {
            live.done = true;  // the server holds more than was played: not this game's stream
            return;
          }
          live.held = answer.have;
          live.probe = false;
          live.backoff = 0;
          if (answer.state === 'ended' && live.held === live.length) live.done = true;
          // A backlog goes on at once; else the next bytes are waited for.
          live.next = live.held < live.length && live.held > at ? now : now + liveLookMs;
        } else if (heard.status === 429 || heard.status === 503) {
          // Refused before anything was taken: the same bytes again, once the server asks.
          var seconds = isFinite(heard.retryAfter) && heard.retryAfter > 1 ? Math.min(heard.retryAfter, 60) : 1;
          live.next = now + seconds * 1000;
        } else if (heard.status === 0 || heard.status === 408 || heard.status >= 500) {
          live.probe = true;
          live.backoff = live.backoff ? Math.min(live.backoff * 2, 8000) : 1000;
          live.next = now + live.backoff;
        } else if ((heard.status === 400 || heard.status === 403 || heard.status === 422) && name) {
          live.nameRefused = true;  // the name goes with the game when it is sent
        } else {
          live.done = true;  // cut or refused: the game is committed and sent at its end as ever
        }
      });
  }

  setInterval(function() {
    if (live.done || live.sending) return;
    if (!live.open) {
      // Play has started: the game keeps its ticket from here on.
      if (!used || !Module._webRecordingTookNothing || Module._webRecordingTookNothing() === 1) return;
      live.open = true;
      live.ticket = used.ticket;
    }
    if (monotonic() < live.next || (!live.probe && live.held >= live.length)) return;
    sendLive();
  }, liveLookMs);
  window.addEventListener('online', function() { live.next = 0; });

  // Asked at once, while the game's code is still loading: most starts then wait for nothing.
  ask();

  return {
    // Settles once this game's commit has (true when stamped), at once when there is none to wait for.
    committed: function() { return commitment || Promise.resolve(false); },
    ticketed: function() { return used !== null; },
    // The day's game: whether it was asked for, and the day and whether it counts once its ticket came.
    dayAsked: function() { return dayAsked; },
    // {missed: true} once none came; null while one is asked for, or when the day's game was not asked.
    dayTicket: function() {
      var t = used || held;
      if (!dayAsked || (!t && asking)) return null;
      return t ? {day: t.day, counts: t.counts} : {missed: true};
    },
  };
})();
