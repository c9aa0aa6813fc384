// A replay watched in the page: how far it has gone of how long it lasts, and, at the end of one
// that is not the player's own game, whose it was, so that its result is not read as theirs.
'use strict';
(function() {
  var progress = document.createElement('span');
  progress.id = 'watch-progress';
  progress.hidden = true;
  var row = document.getElementById('page-buttons') || document.querySelector('main');
  var leave = document.getElementById('watch-leave');
  if (leave) leave.insertAdjacentElement('afterend', progress);
  else row.appendChild(progress);

  function clock(ms) {
    var s = Math.floor(ms / 1000);
    return Math.floor(s / 60) + ':' + ('0' + s % 60).slice(-2);
  }
  tiltshot.eachFrame(function() {
    var on = tiltshot.watching();
    progress.hidden = !on;
    // Back on the final screen the next replay watched is the player's own.
    if (!on) Module.watchedAbout = null;
    if (!on) return;
    var text = clock(Module._webWatchShownMs()) + ' of ' + clock(Module._webWatchLengthMs());
    if (progress.textContent !== text) progress.textContent = text;
  });

  function whose(about) {
    if (about.file) return ['The replay ' + about.file];
    var lines = [about.name + '\'s game' + (about.date ? ', ' + about.date : '')];
    var list = about.list === 'open' ? 'the world table\'s open list' : 'the world table\'s ranked list';
    lines.push(about.rank ? 'Number ' + about.rank + ' in ' + list : 'In ' + list);
    return lines;
  }

  var gameExit = Module.onExit;
  Module.onExit = function(status) {
    var about = Module.watchingReplay === true ? Module.watchedAbout : null;
    progress.hidden = true;
    // A damaged replay's end says what is wrong with it instead.
    if (about && status !== 2) {
      Module.endLines = {keys: 'The replay has ended · <b>Enter</b> plays a game of your own',
        touch: 'The replay has ended · <b>Tap Play</b> for a game of your own',
        pad: 'The replay has ended · <b>Play</b> starts a game of your own'};
    }
    if (gameExit) gameExit(status);
    if (!about || status === 2) return;
    var scores = document.getElementById('scores');
    // Names come from other players: text, never markup.
    scores.textContent = whose(about).concat([scores.textContent]).join('\n');
    document.getElementById('again').textContent = 'Play';
  };
})();
