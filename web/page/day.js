// The day's game: a Today tab beside the world table's lists, with the day's table, the player's
// attempt and practice, the time to the next day and the player's streak of days played (kept on
// this device, never ranked); the way to play the day's game; and the player's key, to take to
// another device.
'use strict';
var dayTable = (function() {
  var playedKey = 'tiltshot-days-played';
  var keptDays = 400;        // enough for any streak worth showing
  var panel = document.getElementById('world');

  var tabs = document.createElement('div');
  tabs.id = 'world-tabs';
  tabs.setAttribute('role', 'tablist');
  tabs.innerHTML =
    '<button type="button" role="tab" id="tab-all" aria-selected="true">All time</button>' +
    '<button type="button" role="tab" id="tab-today" aria-selected="false" aria-controls="day">Today</button>';
  panel.insertBefore(tabs, panel.firstChild);

  var section = document.createElement('section');
  section.id = 'day';
  section.setAttribute('role', 'tabpanel');
  section.setAttribute('aria-labelledby', 'tab-today');
  section.innerHTML =
    '<h2 id="day-title">Today\'s game</h2>' +
    '<p id="day-intro">One seed for everyone today. Your first game of the day counts; later ones are practice.</p>' +
    '<p id="day-next"></p>' +
    '<p id="day-status" role="status"></p>' +
    '<p id="day-mine"></p>' +
    '<table id="day-table" aria-label="The day\'s table"><tbody></tbody></table>' +
    '<p id="day-streak"></p>' +
    '<p><button type="button" id="day-play">Play today\'s game</button></p>' +
    '<p id="day-note" role="status" aria-live="polite"></p>' +
    '<details id="day-key"><summary>Your key</summary>' +
    '<p>The world table keeps your name for the key this browser made. To play under your name on another ' +
    'device, take the key there.</p>' +
    '<p><button type="button" id="day-export">Save the key to a file</button> ' +
    '<button type="button" id="day-show">Show it as text</button></p>' +
    '<p><button type="button" id="day-pick">Import a key file</button>' +
    '<input type="file" id="day-file" accept=".jwk,.pem,.json,.txt,text/plain,application/json" hidden></p>' +
    '<p><label for="day-key-text">or paste a key</label><br><textarea id="day-key-text" rows="4" spellcheck="false" ' +
    'autocomplete="off"></textarea><br><button type="button" id="day-import">Import this key</button></p>' +
    '<p id="day-key-note" role="status" aria-live="polite"></p></details>';
  panel.appendChild(section);

  // Under the picture, before the day's game starts: whether this attempt counts.
  var attempt = document.createElement('p');
  attempt.id = 'day-attempt';
  attempt.setAttribute('role', 'status');
  var controls = document.getElementById('controls');
  controls.parentNode.insertBefore(attempt, controls.nextSibling);

  function $(id) { return section.querySelector('#' + id); }
  var rows = $('day-table').querySelector('tbody');
  var note = $('day-note'), keyNote = $('day-key-note');
  var allTab = tabs.querySelector('#tab-all'), todayTab = tabs.querySelector('#tab-today');

  function choose(today) {
    panel.classList.toggle('day-shown', today);
    allTab.setAttribute('aria-selected', today ? 'false' : 'true');
    todayTab.setAttribute('aria-selected', today ? 'true' : 'false');
    if (today) readToday();
  }
  allTab.addEventListener('click', function() { choose(false); });
  todayTab.addEventListener('click', function() { choose(true); });
  // Opened on the day's game, the page shows its table.
  if (worldTickets.dayAsked()) choose(true);

  function storedName() {
    try { return (localStorage.getItem('tiltshot-name') || '').trim(); } catch (e) { return ''; }
  }

  // Days played, as the server names them, on this device.
  function daysPlayed() {
    try {
      var days = JSON.parse(localStorage.getItem(playedKey) || '[]');
      return Array.isArray(days) ? days.filter(function(d) { return /^\d{4}-\d\d-\d\d$/.test(d); }) : [];
    } catch (e) { return []; }
  }
  function notePlayed(day) {
    var days = daysPlayed();
    if (days.indexOf(day) >= 0) return;
    days.push(day);
    days.sort();
    try { localStorage.setItem(playedKey, JSON.stringify(days.slice(-keptDays))); } catch (e) { /* this page only */ }
  }
  function dayBefore(day) {
    var d = new Date(day + 'T00:00:00Z');
    d.setUTCDate(d.getUTCDate() - 1);
    return d.toISOString().slice(0, 10);
  }
  // Days in a row up to today; a streak not yet played today still stands until the day ends.
  function streak(today) {
    var days = daysPlayed(), count = 0;
    var day = days.indexOf(today) >= 0 ? today : dayBefore(today);
    while (days.indexOf(day) >= 0) {
      count++;
      day = dayBefore(day);
    }
    return count;
  }

  function cell(row, text, className) {
    var element = document.createElement('td');
    element.textContent = text;
    if (className) element.className = className;
    row.appendChild(element);
    return element;
  }

  function practiceText(p) {
    return 'practice: ' + p.games + (p.games === 1 ? ' game' : ' games') + ', best ' + p.score + ', wave ' + p.wave;
  }

  // Names fold as the server folds the plain ones; look-alikes it folds too are its to judge.
  function sameName(a, b) { return String(a).normalize('NFKC').toLowerCase() === String(b).normalize('NFKC').toLowerCase(); }

  var nextDayAt = 0;         // on the page's clock
  var shownDay = null;
  // The day's table from an answer of GET api/days/…; names go in as text, never as markup.
  function show(answer) {
    shownDay = answer.day;
    nextDayAt = performance.now() + Math.max(0, Number(answer.next) || 0);
    $('day-title').textContent = (answer.ended ? 'The game of ' : 'Today\'s game, ') + answer.day;
    var entries = Array.isArray(answer.entries) ? answer.entries : [];
    $('day-status').textContent = entries.length ? '' : 'Nobody has played today\'s game yet.';
    rows.textContent = '';
    var name = storedName(), mine = null;
    entries.forEach(function(entry) {
      var row = document.createElement('tr');
      if (name && sameName(entry.name, name)) {
        row.className = 'mine';
        mine = entry;
      }
      cell(row, String(entry.rank), 'rank');
      cell(row, String(entry.name), 'name');
      cell(row, String(entry.score), 'score');
      cell(row, 'wave ' + entry.wave, 'wave');
      var watchCell = cell(row, '');
      // Replays of the day open once the day has ended.
      if (entry.id !== undefined && entry.id !== null) {
        var watch = document.createElement('button');
        watch.type = 'button';
        watch.className = 'watch';
        watch.textContent = 'watch';
        watch.setAttribute('aria-label', 'Watch the game of ' + entry.name + ', ' + entry.score + ' points');
        watch.addEventListener('click', function() { location.hash = '#game=' + encodeURIComponent(entry.id); });
        watchCell.appendChild(watch);
      }
      rows.appendChild(row);
      if (entry.practice && entry.practice.games > 0) {
        var under = document.createElement('tr');
        under.className = 'practice';
        cell(under, '');
        cell(under, practiceText(entry.practice)).colSpan = 4;
        rows.appendChild(under);
      }
    });
    $('day-mine').textContent = !name ? 'Give your name under All time to find your game here.' :
      mine ? 'Your attempt: number ' + mine.rank + ', ' + mine.score + ' points, wave ' + mine.wave +
        (mine.practice && mine.practice.games > 0 ? '; ' + practiceText(mine.practice) : '') + '.' :
      answer.ended ? 'You did not play that day.' : 'You have not played today\'s game yet.';
    var days = streak(answer.day);
    $('day-streak').textContent = days ? 'Days played in a row: ' + days + '.' : '';
    tick();
  }

  function tick() {
    if (!shownDay) return;
    var ms = nextDayAt - performance.now();
    if (ms <= 0) {
      $('day-next').textContent = 'A new day has begun.';
      return;
    }
    var s = Math.ceil(ms / 1000);
    var two = function(n) { return (n < 10 ? '0' : '') + n; };
    $('day-next').textContent = 'The next day begins in ' + Math.floor(s / 3600) + ':' + two(Math.floor(s / 60) % 60) +
      ':' + two(s % 60) + '.';
  }
  // A second's timer, only while the tab is shown: a closed panel costs nothing.
  var newDayRead = false;
  setInterval(function() {
    if (!shown()) return;
    tick();
    if (shownDay && nextDayAt <= performance.now() && !newDayRead) {
      newDayRead = true;
      readToday().then(function() { newDayRead = false; });
    }
  }, 1000);

  function shown() { return panel.classList.contains('day-shown') && getComputedStyle(panel).display !== 'none'; }

  var reading = null;
  function readToday() {
    if (reading) return reading;
    reading = fetch('api/days/today', {cache: 'no-store'}).then(function(response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.json();
    }).then(function(answer) {
      if (!answer || typeof answer.day !== 'string') throw new Error('not a day');
      show(answer);
    }).catch(function() {
      rows.textContent = '';
      $('day-mine').textContent = $('day-next').textContent = '';
      $('day-status').textContent = 'The day\'s table cannot be reached from here.';
    }).then(function() { reading = null; });
    return reading;
  }

  // The day's game is a fresh page that asks for the day's ticket from its start.
  $('day-play').addEventListener('click', function() {
    if (Module.keepsUnsentGame && Module.keepsUnsentGame()) {
      note.textContent = 'Send this game to the world table first, or play again to leave it.';
      return;
    }
    if (tiltshot.underWay()) {
      note.textContent = 'End this game first (Escape), then play today\'s game.';
      return;
    }
    try { sessionStorage.setItem('tiltshot-day', '1'); } catch (e) {
      note.textContent = 'This browser keeps nothing for the page, so the day\'s game cannot be asked for.';
      return;
    }
    location.reload();
  });

  // Before the start: whether this attempt counts; once played out, the day counts as played. The
  // final screen's sending stands under All time: the panel goes there as the final screen opens.
  var playedNoted = false;
  var onFinal = false;
  tiltshot.eachFrame(function() {
    var final = tiltshot.onFinalScreen();
    if (final && !onFinal) choose(false);
    onFinal = final;
    var t = worldTickets.dayTicket();
    var text = '';
    if (t && t.missed) text = 'Today\'s game cannot be had from here now: this game plays a seed of its own.';
    else if (t && !tiltshot.started()) {
      text = 'Today\'s game, ' + t.day + ': ' + (t.counts ? 'this attempt counts in the day\'s table.' :
        'practice. Your attempt of the day is already in its table.');
    }
    if (attempt.textContent !== text) attempt.textContent = text;
    if (t && !t.missed && !playedNoted && tiltshotReplays.offered()) {
      playedNoted = true;
      notePlayed(t.day);
    }
  });

  // The key, out and in.
  function sayKey(text) { keyNote.textContent = text; }
  $('day-export').addEventListener('click', function() {
    playerKey.exportText().then(function(text) {
      var link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([text], {type: 'application/json'}));
      link.download = 'tiltshot-key.jwk';
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
      sayKey('The key is saved as tiltshot-key.jwk. Keep it to yourself: whoever has it can play under your name.');
    }, function(e) { sayKey('The key cannot be saved: ' + e.message); });
  });
  $('day-show').addEventListener('click', function() {
    playerKey.exportText().then(function(text) {
      $('day-key-text').value = text;
      sayKey('Copy this text to the other device. Keep it to yourself: whoever has it can play under your name.');
    }, function(e) { sayKey('The key cannot be shown: ' + e.message); });
  });
  function importFrom(text) {
    return playerKey.importText(text).then(function() {
      $('day-key-text').value = '';
      sayKey('The key is imported: games sent from here now go under the names it holds.');
    }, function(e) { sayKey('That key cannot be imported: ' + e.message + '.'); });
  }
  $('day-import').addEventListener('click', function() { importFrom($('day-key-text').value); });
  $('day-pick').addEventListener('click', function() { $('day-file').click(); });
  $('day-file').addEventListener('change', function() {
    var file = $('day-file').files[0];
    $('day-file').value = '';
    if (file) file.text().then(importFrom);
  });

  return {readToday: readToday, show: show, streak: streak};
})();
