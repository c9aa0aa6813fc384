// Replays in the page. The game records every game itself, beside the stored table; here are the
// final screen's "watch" and "download" buttons, the opening of a replay file (a file picker, or a
// file dropped on the page) to watch it, and the last game's replay as a Blob for the rest of the page.
'use strict';
var tiltshotReplays = (function() {
  var kept = false;          // the final screen's game has its replay kept, as read this frame
  var keptBytes = null;      // that replay, still there to send once the game has ended

  // The last game's replay once the game over has kept it, else null.
  function lastGameReplay() {
    if (keptBytes) return keptBytes;
    if (!tiltshot.ready()) return null;
    var path = UTF8ToString(Module._webLastReplayPath());
    if (!path) return null;
    try {
      return new Blob([FS.readFile(path)], {type: 'application/octet-stream'});
    } catch (e) {
      return null;
    }
  }

  function download() {
    var blob = lastGameReplay();
    if (!blob) return;
    var link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    // After the program's end its memory is not asked.
    link.download = tiltshot.ended() ? 'tiltshot.tsr' : UTF8ToString(Module._webLastReplayName());
    document.body.appendChild(link);
    link.click();
    link.remove();
    // The browser has the bytes once the download starts; the address is let go well after.
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
  }

  // One sentence when a file cannot be watched; nothing else changes.
  var fault = document.createElement('p');
  fault.id = 'replay-fault';
  fault.setAttribute('role', 'alert');
  fault.hidden = true;
  fault.addEventListener('click', function() { fault.hidden = true; });
  tiltshot.stage.appendChild(fault);
  function say(text) {
    fault.textContent = text;
    fault.hidden = !text;
  }

  // A fault found only as the replay plays (a file cut short, or edited) ends the watching; the game
  // names it on its error output, as natively, and the page says it in one sentence.
  var watchedName = '';      // the file opened last, as the player named it
  var found = '';
  var printErr = Module.printErr;
  Module.printErr = function(text) {
    var line = /^tiltshot: (.+?): (.+)$/.exec(text);
    if (line && tiltshot.watching()) {
      var name = line[1] === UTF8ToString(Module._webOpenedReplayPath()) ? watchedName : 'This game\'s replay';
      found = name + ' is damaged: ' + line[2] + '.';
    }
    printErr(text);
  };
  var gameExit = Module.onExit;
  Module.onExit = function(status) {
    // A game the rules ended with no final screen (a full arena) is offered as a final screen's is.
    if (Module.endedGameReplay && !keptBytes) {
      keptBytes = new Blob([Module.endedGameReplay], {type: 'application/octet-stream'});
      kept = true;
      save.hidden = false;
    }
    if (gameExit) gameExit(status);
    if (found && status !== 0) say(found);
  };

  // Watches a replay file in place of whatever runs; a game under way is ended only if the player
  // says so.
  // ABOUT says whose game it is, where the page knows (a world entry's name, date and place).
  function open(file, about) {
    if (!file) return;
    if (tiltshot.ended()) {
      say(file.name + ' cannot be watched now: the game has ended; Play again, then open it.');
      return;
    }
    if (!tiltshot.ready()) {
      say(file.name + ' cannot be watched yet: the game is still loading.');
      return;
    }
    // Not read at all when the game's reader would refuse it for its size.
    var largest = Module._webLargestReplay();
    if (file.size > largest) {
      say(file.name + ' cannot be watched: it is larger than a replay can be (' + largest / (1 << 20) + ' MB).');
      return;
    }
    file.arrayBuffer().then(function(buffer) {
      var bytes = new Uint8Array(buffer);
      // A file that cannot be watched gets its sentence, with no question first.
      FS.writeFile(UTF8ToString(Module._webOpenedReplayPath()), bytes);
      var why = UTF8ToString(Module._webCheckOpenedReplay());
      if (why) say(file.name + ' cannot be watched: ' + why + '.');
      else if (tiltshot.underWay()) tiltshot.ask(function() { watchBytes(file, bytes, about); });
      else watchBytes(file, bytes, about);
    }, function(e) {
      say(file.name + ' cannot be read: ' + e.message);
    });
  }

  function watchBytes(file, bytes, about) {
    if (!tiltshot.ready()) return;
    FS.writeFile(UTF8ToString(Module._webOpenedReplayPath()), bytes);
    var why = UTF8ToString(Module._webWatchOpenedReplay());
    say(why ? file.name + ' cannot be watched: ' + why + '.' : '');
    if (!why) {
      Module.watchingReplay = true;
      Module.watchedAbout = about || {file: file.name};
      watchedName = file.name;
      found = '';
    }
    tiltshot.showState();
  }

  function button(id, text, action) {
    var b = document.createElement('button');
    b.id = id;
    b.type = 'button';
    b.textContent = text;
    b.addEventListener('pointerdown', function(e) { e.stopPropagation(); });  // not a thumb on a stick
    b.addEventListener('click', function() {
      action();
      b.blur();  // Space and Enter go back to the game
    });
    return b;
  }

  var picker = document.createElement('input');
  picker.type = 'file';
  picker.accept = '.tsr';
  picker.id = 'replay-file';
  picker.hidden = true;
  picker.addEventListener('change', function() {
    open(picker.files[0]);
    picker.value = '';
  });
  var row = document.createElement('div');
  row.id = 'page-buttons';
  var watch = button('watch-last', 'Watch this game (R)', function() { Module._webWatchLastGame(); });
  var save = button('download-last', 'Download its replay', download);
  var openButton = button('open-replay', 'Watch a replay file…', function() { picker.click(); });
  // A replay's own controls, for fingers: a tap on the picture does nothing while it runs.
  var faster = button('watch-faster', '×4', function() { Module._webToggleWatchSpeed(); });
  faster.setAttribute('aria-label', 'Four times as fast');
  var leave = button('watch-leave', 'Leave', function() {
    if (!tiltshot.watching()) return;
    if (Module._webWatchLeavesToFinalScreen() === 1) Module._webBackToFinalScreen();
    else Module._webEndGame();
    tiltshot.showState();
  });
  faster.hidden = leave.hidden = true;
  var calm = document.getElementById('calm');
  document.querySelector('main').appendChild(row);
  if (calm) row.appendChild(calm);
  watch.hidden = save.hidden = true;
  [watch, save, faster, leave, openButton, picker].forEach(function(element) { row.appendChild(element); });

  // A file dropped anywhere on the page is watched.
  function carriesFiles(e) { return e.dataTransfer && Array.prototype.indexOf.call(e.dataTransfer.types, 'Files') >= 0; }
  document.addEventListener('dragover', function(e) {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', function(e) {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    open(e.dataTransfer.files[0]);
  });

  // The game keeps the replay at its game over, which its final screen shows.
  tiltshot.eachFrame(function() {
    kept = tiltshot.onFinalScreen() && UTF8ToString(Module._webLastReplayPath()) !== '';
    watch.hidden = save.hidden = !kept;
    if (kept && !keptBytes) keptBytes = lastGameReplay();
    faster.hidden = leave.hidden = !tiltshot.watching();
    // R is a key: a player on a touch screen has none.
    var label = document.body.dataset.input === 'touch' ? 'Watch this game' : 'Watch this game (R)';
    if (watch.textContent !== label) watch.textContent = label;
  });

  return {lastGameReplay: lastGameReplay, open: open, offered: function() { return kept; }};
})();
