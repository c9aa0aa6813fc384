// The final screen's table on a phone-sized window: drawn in the 640x480 picture scaled to a phone,
// its rows would be 7 or 8 pixels high, so the page shows them as its own text over the same band
// of the picture, and the game leaves them out.
'use strict';
(function() {
  var small = matchMedia('(max-width: 599px), (max-height: 499px)');
  var rows = document.createElement('div');
  rows.id = 'final-rows';
  rows.hidden = true;
  tiltshot.stage.appendChild(rows);
  var shownFor = null;       // the rows' text as last written

  function fill(text) {
    rows.textContent = '';
    text.split('\n').filter(Boolean).forEach(function(line, index) {
      var parts = line.split('\t');
      var row = document.createElement('div');
      row.className = parts[3] === '1' ? 'row ours' : 'row';
      [parts[3] === '1' ? '>' : '', (index + 1) + '.', parts[0], 'wave ' + parts[1], parts[2]].forEach(function(cell) {
        var span = document.createElement('span');
        span.textContent = cell;
        row.appendChild(span);
      });
      rows.appendChild(row);
    });
  }

  function show() {
    if (!tiltshot.ready()) return;
    var page = tiltshot.onFinalScreen() && small.matches;
    Module._webDrawScoreRows(page ? 0 : 1);
    rows.hidden = !page;
    if (!page) return;
    var text = UTF8ToString(Module._webScoreRows());
    if (text !== shownFor) fill(shownFor = text);
  }
  small.addEventListener('change', show);
  tiltshot.eachFrame(show);
})();
