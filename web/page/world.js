// The world table beside the picture: the world's best ten from the server the page came from, each
// to watch, and games sent to it from the final screen or from a replay file. A game to send waits
// in an outbox in IndexedDB until a server has answered for it, so a game sent offline is not lost;
// sending it again is harmless, as the server keeps one entry for one replay. The page also runs
// from a plain static server or offline: the table then says it cannot be reached.
'use strict';
var worldTable = (function() {
  var nameKey = 'tiltshot-name';
  var topCount = 10;
  var longestWait = 300;     // s: the longest the outbox waits before it tries again
  var maxNameLength = serverLimits.nameCharacters;  // as the server takes them

  var panel = document.createElement('aside');
  panel.id = 'world';
  panel.setAttribute('aria-labelledby', 'world-title');
  panel.innerHTML =
    '<h2 id="world-title">World table</h2>' +
    '<p id="world-status" role="status"></p>' +
    '<table id="world-top" aria-label="Ranked games"><tbody></tbody></table>' +
    // Beside the two lists, the games being played now, each to watch as it goes.
    '<p id="world-live-status"></p>' +
    '<table id="world-live" aria-label="Games being played now"><tbody></tbody></table>' +
    // A form, so that Enter in the name field sends.
    '<form id="world-sending"><p><label for="world-name">Your name</label> ' +
    '<input id="world-name" maxlength="' + maxNameLength + '" autocomplete="nickname" spellcheck="false"></p>' +
    '<p><button type="button" id="world-send">Send to the world table</button></p></form>' +
    '<p><button type="button" id="world-pick">Send a replay file</button>' +
    '<input type="file" id="world-file" accept=".tsr,application/octet-stream" hidden></p>' +
    '<p id="world-note" role="status" aria-live="polite"></p>' +
    '<p id="world-link-row" hidden><button type="button" id="world-link">Share its link</button></p>' +
    // Under the sending, which the final screen offers: the open list is the long one.
    '<p id="world-open-status"></p>' +
    '<table id="world-open" aria-label="Open games, not ranked"><tbody></tbody></table>';
  document.body.appendChild(panel);
  var statusLine = panel.querySelector('#world-status');
  var rows = panel.querySelector('#world-top tbody');
  var openStatusLine = panel.querySelector('#world-open-status');
  var openRows = panel.querySelector('#world-open tbody');
  var nameField = panel.querySelector('#world-name');
  var sendButton = panel.querySelector('#world-send');
  var fileField = panel.querySelector('#world-file');
  var note = panel.querySelector('#world-note');
  var linkButton = panel.querySelector('#world-link');
  var reachable = false;     // a world table has answered here
  var liveStatusLine = panel.querySelector('#world-live-status');
  var liveRows = panel.querySelector('#world-live tbody');

  // The switch under the picture opens the table during a game, which waits for the player.
  var toggle = document.createElement('button');
  toggle.id = 'world-toggle';
  toggle.type = 'button';
  toggle.textContent = 'World table';
  toggle.setAttribute('aria-controls', 'world');
  toggle.addEventListener('pointerdown', function(e) { e.stopPropagation(); });  // not a thumb on a stick
  toggle.addEventListener('click', function() {
    var open = !document.body.classList.contains('world-open');
    if (open) tiltshot.setPaused(true);
    document.body.classList.toggle('world-open', open);
    toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
    if (open) readTop();
    toggle.blur();  // Space and Enter go back to the game
  });
  // With the page's other buttons, on one line under the picture.
  (document.getElementById('page-buttons') || document.querySelector('main')).appendChild(toggle);

  function storedName() {
    try { return localStorage.getItem(nameKey) || ''; } catch (e) { return ''; }  // storage may be refused
  }
  nameField.value = storedName();
  nameField.addEventListener('change', function() {
    try { localStorage.setItem(nameKey, nameField.value.trim()); } catch (e) { /* kept for this page only */ }
  });

  // The name as the server takes it, or null with a sentence in the note.
  function chosenName() {
    var name = nameField.value.trim();
    if (name && Array.from(name).length <= maxNameLength && !/[\u0000-\u001f\u007f-\u009f]/.test(name)) {
      try { localStorage.setItem(nameKey, name); } catch (e) { /* kept for this page only */ }
      return name;
    }
    say('Give a name of 1 to ' + maxNameLength + ' characters first.');
    nameField.focus();
    return null;
  }

  function say(text) { note.textContent = text; }

  // The world's best, best first; a sentence instead when no world table answers here.
  var reading = null;
  function readTop() {
    if (reading) return reading;
    reading = Promise.all(['ranked', 'open'].map(readList)).then(function(lists) {
      reachable = true;
      showTop(lists[0]);
      showOpen(lists[1]);
      return readLive();
    }).catch(function() {
      rows.textContent = openRows.textContent = openStatusLine.textContent = '';
      liveRows.textContent = liveStatusLine.textContent = '';
      statusLine.textContent = 'The world table cannot be reached from here. Games you send wait on this device ' +
        'and go when it can be reached.';
    }).then(function() { reading = null; });
    return reading;
  }

  function readList(list) {
    return fetch('api/games?top=' + topCount + '&list=' + list, {cache: 'no-store'}).then(function(response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.json();
    }).then(function(games) {
      if (!Array.isArray(games)) throw new Error('not a table');
      return games;
    });
  }

  function cell(row, text, className) {
    var element = document.createElement('td');
    element.textContent = text;
    if (className) element.className = className;
    row.appendChild(element);
    return element;
  }

  // Ranked games: played online, in real time, from the world table's seed.
  function showTop(games) {
    statusLine.textContent = games.length ? 'The best ' + topCount + ' ranked games, played online in real time:' :
      'No ranked game has been sent to the world table yet.';
    showRows(rows, games, 'ranked');
  }

  // The open list, never mixed into the ranked one: games that play true but were not played online
  // in real time, each with why.
  function showOpen(games) {
    openStatusLine.textContent = games.length ? 'Open list, not ranked (played offline, sent from a file, or not in ' +
      'real time):' : '';
    showRows(openRows, games, 'open');
  }

  // Names come from other players: they go in as text, never as markup.
  function showRows(rows, games, list) {
    rows.textContent = '';
    games.forEach(function(entry, index) {
      var row = document.createElement('tr');
      row.dataset.id = entry.id;
      cell(row, String(index + 1), 'rank');
      // The name links to the game's own address, which opens a page watching it.
      var link = document.createElement('a');
      link.href = gameAddress(entry.id);
      link.textContent = String(entry.name);
      cell(row, '', 'name').appendChild(link);
      cell(row, String(entry.score), 'score');
      cell(row, 'wave ' + entry.wave, 'wave');
      if (typeof entry.reason === 'string') row.title = 'Not ranked: ' + entry.reason;
      var watch = document.createElement('button');
      watch.type = 'button';
      watch.className = 'watch';
      watch.textContent = 'watch';
      watch.setAttribute('aria-label', 'Watch the game of ' + entry.name + ', ' + entry.score + ' points');
      var about = {name: String(entry.name), date: String(entry.date || ''), rank: index + 1, list: list};
      watch.addEventListener('click', function() { watchGame(entry.id, about); });
      cell(row, '').appendChild(watch);
      rows.appendChild(row);
    });
  }

  // A world entry's address: the page, watching that game.
  function gameAddress(id) {
    return location.origin + location.pathname + location.search + '#game=' + encodeURIComponent(id);
  }
  function addressedGame() {
    var found = /^#game=([A-Za-z0-9_-]{1,128})$/.exec(location.hash);
    return found ? found[1] : null;
  }
  // Opened at one (or sent there later), the page watches that game once the game can.
  var gameToWatch = addressedGame();
  window.addEventListener('hashchange', function() { gameToWatch = addressedGame(); watchAddressed(); });
  function watchAddressed() {
    if (gameToWatch === null || !tiltshot.ready()) return;
    var id = gameToWatch;
    gameToWatch = null;
    // Played again (a reload), the page starts a game, not this one again.
    history.replaceState(null, '', location.pathname + location.search);
    watchGame(id);
  }
  tiltshot.eachFrame(watchAddressed);

  // Plays a world entry's replay in the page, as a replay file opened in it is, knowing whose it is.
  function watchGame(id, about) {
    var replay = fetch('api/games/' + encodeURIComponent(id) + '/replay').then(function(response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.blob();
    });
    Promise.all([replay, about ? Promise.resolve(about) : aboutGame(id)]).then(function(found) {
      tiltshotReplays.open(new File([found[0]], 'the world table\'s game ' + id + '.tsr'), found[1]);
    }, function() { say('That game\'s replay cannot be had now.'); });
  }

  // Whose a game reached by its address is, and its place among the best shown, when it has one.
  function aboutGame(id) {
    return fetch('api/games/' + encodeURIComponent(id), {cache: 'no-store'}).then(function(response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.json();
    }).then(function(entry) {
      var about = {name: String(entry.name), date: String(entry.date || ''), rank: 0, list: entry.list === 'open' ? 'open' : 'ranked'};
      return readList(about.list).then(function(games) {
        about.rank = games.findIndex(function(game) { return game.id === id; }) + 1;
        return about;
      }, function() { return about; });
    }).catch(function() { return null; });
  }

  // Games played now. A table that has none to show (or an older server) lists nothing.
  function readLive() {
    return fetch('api/live', {cache: 'no-store'}).then(function(response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.json();
    }).then(function(games) {
      showLive(Array.isArray(games) ? games : []);
    }, function() { showLive([]); });
  }

  function clock(seconds) {
    var s = Math.max(0, Math.floor(Number(seconds) || 0));
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  function showLive(games) {
    liveStatusLine.textContent = games.length ? 'Playing now, a few seconds behind:' : '';
    liveRows.textContent = '';
    games.forEach(function(entry) {
      if (!/^[0-9a-f]{16}$/.test(String(entry.id))) return;
      var row = document.createElement('tr');
      row.dataset.id = entry.id;
      cell(row, String(entry.name), 'name');
      cell(row, String(entry.score), 'score');
      cell(row, 'wave ' + entry.wave, 'wave');
      cell(row, clock(entry.seconds), 'time');
      var count = Number(entry.watchers) || 0;
      cell(row, count + ' 👁', 'watchers').title = count === 1 ? '1 watches' : count + ' watch';
      var watch = document.createElement('button');
      watch.type = 'button';
      watch.className = 'watch';
      watch.textContent = 'watch';
      watch.setAttribute('aria-label', 'Watch ' + entry.name + ' play now, ' + entry.score + ' points so far');
      watch.addEventListener('click', function() { watchLive(entry.id); });
      cell(row, '').appendChild(watch);
      liveRows.appendChild(row);
    });
  }
  // The list stays fresh while it is shown and nothing is watched.
  setInterval(function() {
    if (reachable && shown() && !live && !document.hidden) readLive();
  }, 5000);

  // Watching a game played now: its bytes so far (the server hands out only what is a few seconds
  // old), caught up at once, then each later piece from the subscription, long-polled.
  var live = null;           // {id, name, have, modified, tag, end, watching}
  var liveFinal = document.createElement('div');
  liveFinal.id = 'live-final';
  liveFinal.setAttribute('role', 'status');
  liveFinal.hidden = true;
  tiltshot.stage.appendChild(liveFinal);
  var finalTimer = null;

  function watchLive(id) {
    if (tiltshot.ended()) {
      say('A game played now cannot be watched once this game has ended: Play again, then watch it.');
      return;
    }
    if (!tiltshot.ready()) return;
    if (tiltshot.underWay()) tiltshot.ask(function() { startLive(id); });
    else startLive(id);
  }

  function refusal(response) {
    var refused = new Error('HTTP ' + response.status);
    refused.status = response.status;
    return refused;
  }
  function getJson(url) {
    return fetch(url, {cache: 'no-store'}).then(function(response) {
      if (!response.ok) throw refusal(response);
      return response.json();
    });
  }
  function getBytes(session) {
    return fetch('api/live/' + session.id + '/bytes', {cache: 'no-store'}).then(function(response) {
      if (!response.ok) throw refusal(response);
      return response.arrayBuffer();
    }).then(function(buffer) { return new Uint8Array(buffer); });
  }
  function current(session) { return live === session; }

  function startLive(id) {
    leaveLive();
    hideFinal();
    var session = {id: id, name: '', have: 0, modified: null, tag: null, end: null, watching: false, tries: 0};
    live = session;
    say('');
    getJson('api/live/' + id).then(function(info) {
      session.name = String(info.name);
      if (info.state === 'cut') {
        live = null;
        say(session.name + '\u2019s game was cut off' + (typeof info.reason === 'string' ? ': ' + info.reason : '') + '.');
        return;
      }
      // A game that has ended is all in its bytes, its rank with them.
      if (info.state === 'ended') session.end = {end: true, rank: info.rank, list: info.list};
      return begin(session);
    }).catch(function(problem) {
      if (!current(session)) return;
      live = null;
      say(problem && problem.status === 404 ? 'That game is no longer being played.' : 'That game cannot be watched now.');
    });
  }

  // Its bytes so far, until they hold the recording's header (a moment after the game starts).
  function begin(session) {
    return getBytes(session).then(function(bytes) {
      if (!current(session)) return;
      FS.writeFile(UTF8ToString(Module._webLivePath()), bytes);
      var started = Module._webWatchLive();
      if (started < 0) throw new Error(UTF8ToString(Module._webLiveFault()));
      if (started === 0) {
        if (++session.tries > 30) throw new Error('it has not begun');
        return new Promise(function(resolve) { setTimeout(resolve, 1000); }).then(function() { return begin(session); });
      }
      session.have = bytes.length;
      session.watching = true;
      Module.watchingReplay = true;
      Module.watchingLive = true;
      document.body.classList.remove('world-open');
      toggle.setAttribute('aria-expanded', 'false');
      tiltshot.showState();
      if (session.end) Module._webEndLiveBytes();
      else follow(session);
    });
  }

  function grow(session, bytes) {
    if (!bytes.length) return;
    // No recording is longer than a replay can be.
    if (session.have + bytes.length > Module._webLargestReplay()) {
      say(session.name + '\u2019s game cannot be watched further: it is longer than a replay can be.');
      leaveLive();
      return;
    }
    FS.writeFile(UTF8ToString(Module._webLivePath()), bytes);
    Module._webGrowLive();
    session.have += bytes.length;
  }

  function fromBase64(text) {
    var plain = atob(text);
    var bytes = new Uint8Array(plain.length);
    for (var i = 0; i < plain.length; i++) bytes[i] = plain.charCodeAt(i);
    return bytes;
  }

  // The subscription's long poll: each answer one message, the next asked for by what it was sent with.
  function follow(session) {
    if (!current(session) || session.end) return;
    var headers = {};
    if (session.modified) headers['If-Modified-Since'] = session.modified;
    if (session.tag) headers['If-None-Match'] = session.tag;
    fetch('api/live/' + session.id + '/sub', {headers: headers, cache: 'no-store'}).then(function(response) {
      if (!current(session)) return;
      if (response.status === 304 || response.status === 408) return follow(session);
      if (response.status === 429 || response.status >= 500) {
        var wait = Number(response.headers.get('Retry-After')) || 1;
        setTimeout(function() { follow(session); }, Math.min(wait, 30) * 1000);
        return;
      }
      if (!response.ok) return fromServersCopy(session);
      session.modified = response.headers.get('Last-Modified');
      session.tag = response.headers.get('Etag');
      return response.json().then(function(message) { return take(session, message); }).then(function() {
        follow(session);
      });
    }).catch(function(problem) {
      if (!current(session)) return;
      // Neither the front nor the server holds the game any more: asking again would never end.
      if (problem && problem.status === 404) {
        say(session.name + '\u2019s game is no longer being played.');
        leaveLive();
        return;
      }
      // A dropped poll is asked again, a little later.
      setTimeout(function() { follow(session); }, 1000);
    });
  }

  // No channel (any more): the server's own copy says how the game stands; one that has ended is
  // all in its bytes.
  function fromServersCopy(session) {
    return getJson('api/live/' + session.id).then(function(info) {
      if (!current(session)) return;
      if (info.state === 'live') {
        setTimeout(function() { follow(session); }, 1000);
        return;
      }
      if (info.state === 'cut') return take(session, {end: true, cut: typeof info.reason === 'string' ? info.reason : 'cut'});
      return getBytes(session).then(function(all) {
        if (!current(session)) return;
        grow(session, all.subarray(session.have));
        take(session, {end: true, rank: info.rank, list: info.list});
      });
    });
  }

  function take(session, message) {
    if (!message || typeof message !== 'object') return;
    if (message.end) {
      session.end = message;
      if (typeof message.cut === 'string') {
        say(session.name + '\u2019s game was cut off: ' + message.cut + '.');
        leaveLive();
        return;
      }
      // The watcher plays on to the recording's own end, then shows it.
      Module._webEndLiveBytes();
      return;
    }
    if (typeof message.at !== 'number' || typeof message.bytes !== 'string') return;
    var bytes = fromBase64(message.bytes);
    if (message.at + bytes.length <= session.have) return;
    // Earlier messages than the channel keeps: the server's copy fills the gap.
    if (message.at > session.have) {
      return getBytes(session).then(function(all) {
        if (current(session)) grow(session, all.subarray(session.have));
      });
    }
    grow(session, bytes.subarray(session.have - message.at));
  }

  function leaveLive() {
    var session = live;
    live = null;
    if (session && session.watching && tiltshot.watching() && Module._webWatchLeavesToFinalScreen() === 1) {
      Module._webBackToFinalScreen();
      tiltshot.showState();
    }
  }

  function hideFinal() {
    if (finalTimer) clearTimeout(finalTimer);
    finalTimer = null;
    liveFinal.hidden = true;
  }

  // Its final screen, with its rank, then the list again.
  function showFinal(session) {
    var score = Module._webLiveEndScore(), wave = Module._webLiveEndWave();
    var end = session.end || {};
    var place = typeof end.rank === 'number' ? 'World rank ' + end.rank + (end.list === 'open' ? ' (open list)' : '') : '';
    liveFinal.innerHTML = '<h2>Game over</h2><p class="live-name"></p><p class="live-result"></p><p class="live-rank"></p>' +
      '<p><button type="button" id="live-back">Back to the list</button></p>';
    liveFinal.querySelector('.live-name').textContent = session.name;
    liveFinal.querySelector('.live-result').textContent = score + ' points · wave ' + wave;
    liveFinal.querySelector('.live-rank').textContent = place;
    liveFinal.dataset.score = score;
    liveFinal.dataset.wave = wave;
    liveFinal.hidden = false;
    var back = function() {
      hideFinal();
      document.body.classList.add('world-open');
      toggle.setAttribute('aria-expanded', 'true');
      readTop();
    };
    liveFinal.querySelector('#live-back').addEventListener('click', back);
    finalTimer = setTimeout(back, 8000);
  }

  // The watching ends by itself at the game's end, or by the watcher's leaving.
  tiltshot.eachFrame(function() {
    var session = live;
    if (!session || !session.watching || tiltshot.watching()) return;
    live = null;
    Module.watchingLive = false;
    if (Module._webLiveEndScore() >= 0) showFinal(session);
  });

  // The outbox: {key, name, added, bytes} by a digest of the replay, so one replay waits there once.
  var database = null;
  function outbox() {
    if (!database) {
      database = new Promise(function(resolve, reject) {
        var request = indexedDB.open('tiltshot-world', 1);
        request.onupgradeneeded = function() { request.result.createObjectStore('outbox', {keyPath: 'key'}); };
        request.onsuccess = function() { resolve(request.result); };
        request.onerror = function() { reject(request.error); };
      });
    }
    return database;
  }
  function change(mode, act) {
    return outbox().then(function(db) {
      return new Promise(function(resolve, reject) {
        var transaction = db.transaction('outbox', mode);
        var request = act(transaction.objectStore('outbox'));
        transaction.oncomplete = function() { resolve(request.result); };
        transaction.onerror = transaction.onabort = function() { reject(transaction.error); };
      });
    });
  }
  function waiting() { return change('readonly', function(store) { return store.getAll(); }); }
  function drop(key) { return change('readwrite', function(store) { return store.delete(key); }); }

  // FNV-1a over the bytes, with their length: a key, not a seal (the server checks the replay).
  function digest(bytes) {
    var hash = 0x811c9dc5;
    for (var i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i], 0x01000193) >>> 0;
    return bytes.length + '-' + hash.toString(16);
  }

  // What an answer means for the game: kept (it leaves the outbox), refused for what it is (it
  // leaves, with the reason said once), or not taken now (it waits and goes again). A refusal of
  // another kind counts only when the world table itself gave it: a 404 or 405 from a plain page
  // server has not seen the game.
  function verdict(status, answer) {
    if (status === 200 || status === 201) return 'sent';
    if (status === 408 || status === 429 || status >= 500) return 'busy';
    if (status === 400 || status === 413 || status === 422) return 'refused';
    return status >= 400 && answer && typeof answer.error === 'string' ? 'refused' : 'later';
  }

  // Seconds a Retry-After asks for (a number or a date), or 0 when it asks for none.
  function retryAfterSeconds(header) {
    if (!header) return 0;
    var seconds = /^\s*\d+\s*$/.test(header) ? Number(header) : (Date.parse(header) - Date.now()) / 1000;
    return seconds > 0 ? Math.min(Math.ceil(seconds), longestWait) : 0;
  }

  // Which list a kept game went to, and why when it is not ranked.
  function placeSaid(answer) {
    if (answer.list === 'ranked') return ' in the ranked list';
    if (answer.list === 'open') {
      return ' in the open list, not ranked' + (typeof answer.reason === 'string' ? ': ' + answer.reason : '');
    }
    return ' in the world';
  }

  // A game of the day: its place in the day's table, or practice beside the attempt that counts.
  function dayPlaceSaid(answer) {
    return answer.counts ? ': number ' + answer.rank + ' in the day\'s table of ' + answer.day :
      ': practice; your attempt of ' + answer.day + ' stands at number ' + answer.rank;
  }

  // Sends one waiting game: 'sent', 'refused' (it is dropped, with the server's reason said once),
  // 'busy' (the server cannot take it now) or 'later' (no world table answered for it); the last
  // two leave it waiting, with how long the server asked to wait in retryAfter.
  function sendOne(entry) {
    // Signed with the player's key, which keeps the name theirs.
    return playerKey.signedQuery(entry.name, entry.bytes).then(function(signature) {
      return fetch('api/games?name=' + encodeURIComponent(entry.name) + signature, {
        method: 'POST', body: entry.bytes, headers: {'Content-Type': 'application/octet-stream'}, cache: 'no-store',
      });
    }).then(function(response) {
      return response.json().catch(function() { return null; }).then(function(answer) {
        var result = verdict(response.status, answer);
        if (result === 'sent') {
          return drop(entry.key).then(function() {
            say(!answer ? 'Sent.' : 'Sent: ' + answer.name + ', ' + answer.score + ' points, wave ' + answer.wave +
              (typeof answer.day === 'string' ? dayPlaceSaid(answer) : ': number ' + answer.rank + placeSaid(answer)) + '.');
            if (answer && answer.id !== undefined && entry.key === finalScreenGame) offerLink(gameAddress(answer.id));
            return result;
          });
        }
        if (result === 'refused') {
          var reason = answer && typeof answer.error === 'string' ? answer.error : 'HTTP ' + response.status;
          return drop(entry.key).then(function() {
            say(response.status === 403 ?
              'The name ' + entry.name + ' is another player\'s, so the world table did not keep this game (' + reason +
              '). Send it under another name, or import that name\'s key under Today.' :
              'The world table refused a game sent as ' + entry.name + ': ' + reason);
            // The game just played may go again, under another name.
            if (response.status === 403 && entry.key === finalScreenGame) sendButton.disabled = gameSent = false;
            return result;
          });
        }
        retryAfter = Math.max(retryAfter, retryAfterSeconds(response.headers.get('Retry-After')));
        return result;
      });
    }, function() { return 'later'; });
  }

  // Sends every waiting game, one tab at a time; stops at the first the server cannot take now.
  // An open page tries again by itself: after the Retry-After the server gave, else waiting twice
  // as long each time, up to longestWait; a load, the browser coming online or a new game to send
  // tries at once.
  var sending = null, again = false, retryAfter = 0, retryTimer = null;
  var firstBackOff = 2, backOff = firstBackOff;
  function sendWaiting() {
    if (sending) {
      again = true;
      return sending;
    }
    if (retryTimer) {
      clearTimeout(retryTimer);
      retryTimer = null;
    }
    var run = function() {
      return waiting().then(function(entries) {
        // In the order they were played, which the server keeps between equal scores.
        entries.sort(function(a, b) { return a.added - b.added; });
        var sent = 0;
        var next = function(i) {
          if (i >= entries.length) return Promise.resolve('done');
          return sendOne(entries[i]).then(function(result) {
            if (result === 'sent') sent++;
            return result === 'later' || result === 'busy' ? result : next(i + 1);
          });
        };
        return next(0).then(function(result) {
          var count = entries.length - sent;
          var games = count === 1 ? 'the game waits on this device and is sent' :
            count + ' games wait on this device and are sent';
          if (result === 'later') say('The world table cannot be reached: ' + games + ' when it can be.');
          if (result === 'busy') say('The world table is busy: ' + games + ' when it can take them.');
          if (sent && shown()) readTop();
          return result;
        });
      });
    };
    retryAfter = 0;
    var locked = navigator.locks ? navigator.locks.request('tiltshot-outbox', run) : run();
    sending = locked.catch(function(e) {
      say('The games waiting to be sent cannot be read: ' + e);
    }).then(function(result) {
      sending = null;
      if (again) {
        again = false;
        return sendWaiting();
      }
      var waits = result === 'later' || result === 'busy';
      if (!waits) backOff = firstBackOff;
      if (waits && !retryTimer) {
        var delay = retryAfter || backOff;
        if (!retryAfter) backOff = Math.min(backOff * 2, longestWait);
        retryTimer = setTimeout(function() {
          retryTimer = null;
          sendWaiting();
        }, delay * 1000);
      }
      return result;
    });
    return sending;
  }

  // Puts a replay in the outbox, then sends what waits.
  function send(bytes, name) {
    var entry = {key: digest(bytes), name: name, added: Date.now(), bytes: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length)};
    say('Sending…');
    return change('readwrite', function(store) { return store.put(entry); }).then(sendWaiting, function(e) {
      say('The game cannot be kept to send: ' + e);
    });
  }

  function asBytes(data) {
    if (data instanceof Uint8Array) return Promise.resolve(data);
    if (data instanceof ArrayBuffer) return Promise.resolve(new Uint8Array(data));
    return new Response(data).arrayBuffer().then(function(buffer) { return new Uint8Array(buffer); });
  }

  // The game just played, from the page's recording of it.
  var gameSent = false;
  var finalScreenGame = null;  // its key in the outbox once sent
  // Its link once the world table has it: the system's share sheet where there is one, else copied.
  var sharedAddress = null;
  function offerLink(address) {
    sharedAddress = address;
    linkButton.textContent = navigator.share ? 'Share its link' : 'Copy its link';
    linkButton.parentNode.hidden = false;
  }
  linkButton.addEventListener('click', function() {
    var address = sharedAddress;
    if (navigator.share) {
      navigator.share({title: 'tiltshot', url: address}).catch(function() { /* the player closed the sheet */ });
      return;
    }
    var copied = navigator.clipboard ? navigator.clipboard.writeText(address) : Promise.reject();
    copied.then(function() { say('Its link is copied: ' + address); },
      function() { say('Its link: ' + address); });
  });
  sendButton.addEventListener('click', function() {
    var name = chosenName();
    if (!name || gameSent) return;
    var data = tiltshotReplays.lastGameReplay();
    if (!data) {
      say('This game was not recorded, so it cannot be sent.');
      return;
    }
    gameSent = true;
    sendButton.disabled = true;
    document.getElementById('over-unsent').hidden = true;
    // After its commit, which the server ranks it by.
    worldTickets.committed().then(function() { return asBytes(data); }).then(function(bytes) {
      finalScreenGame = digest(bytes);
      return send(bytes, name);
    }).catch(function() { say('This game was not recorded, so it cannot be sent.'); });
  });

  panel.querySelector('#world-sending').addEventListener('submit', function(e) {
    e.preventDefault();
    if (!sendButton.hidden && !sendButton.disabled) sendButton.click();
  });
  // Leaving the final screen keeps a game not yet sent where a world table would take it: the page
  // then stays, and says so, rather than playing again.
  Module.keepsUnsentGame = function() { return reachable && tiltshotReplays.offered() && !gameSent; };

  // A replay file, as the native game records them.
  panel.querySelector('#world-pick').addEventListener('click', function() {
    if (chosenName()) fileField.click();
  });
  fileField.addEventListener('change', function() {
    var file = fileField.files[0];
    var name = chosenName();
    fileField.value = '';
    if (!file || !name) return;
    asBytes(file).then(function(bytes) { return send(bytes, name); });
  });

  // Open by itself where no game is being played: the final screen and after the game's end. The
  // game is offered once the game over has kept its replay.
  var shownFinal = null;
  tiltshot.eachFrame(function() {
    var final = tiltshot.onFinalScreen();
    sendButton.hidden = !tiltshotReplays.offered();
    if (final === shownFinal) return;
    shownFinal = final;
    document.body.classList.toggle('world-final', final);
    if (final) readTop();
  });
  sendButton.hidden = true;
  var gameExit = Module.onExit;
  Module.onExit = function(status) {
    document.body.classList.add('world-final');
    if (gameExit) gameExit(status);
    // No frame runs after the end: a game offered at it (a full arena's) is shown to send now.
    sendButton.hidden = !tiltshotReplays.offered();
    // The end screen stays and the table beside it says how it stands; leaving the final screen reloads.
    if (!document.getElementById('over').classList.contains('shown')) return;
    var endedUnsent = tiltshotReplays.offered() && !Module.finalScreenShown;
    readTop().then(function() {
      if (endedUnsent && reachable && !gameSent) document.getElementById('over-unsent').hidden = false;
    });
  };

  // The table is read when shown, so a page with it closed asks the server nothing.
  function shown() { return getComputedStyle(panel).display !== 'none'; }
  window.addEventListener('online', function() {
    sendWaiting();
    if (shown()) readTop();
  });
  window.addEventListener('load', function() { sendWaiting(); });

  return {waiting: waiting, sendWaiting: sendWaiting};
})();
