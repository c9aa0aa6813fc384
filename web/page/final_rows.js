// The final screen's text on a phone-sized window: drawn in the 640x480 picture scaled to a phone,
// its rows would be 7 or 8 pixels high and its lines 9, so the page shows them as its own text over
// the same places in the picture, and the game draws only the title.
'use strict';
(function() {
  var small = matchMedia('(max-width: 599px), (max-height: 499px)');
  var rows = document.createElement('div');
  rows.id = 'final-rows';
  rows.hidden = true;
  tiltshot.stage.appendChild(rows);
  var lines = document.createElement('div');
  lines.id = 'final-lines';
  lines.hidden = true;
  tiltshot.stage.appendChild(lines);
  var rowsShown = null;      // the rows' text as last written
  var linesShown = null;

  function fillRows(text) {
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

  // Each line's lower edge where the game draws it: HUD heights run from -100 at the picture's foot
  // to 100 at its top.
  function fillLines(text) {
    lines.textContent = '';
    text.split('\n').filter(Boolean).forEach(function(entry) {
      var parts = entry.split('\t');
      var line = document.createElement('div');
      line.className = 'line ' + parts[2] + (parts[1] === '1' ? ' large' : '');
      line.style.bottom = (Number(parts[0]) + 100) / 2 + '%';
      line.textContent = parts[3];
      lines.appendChild(line);
    });
  }

  function show() {
    if (!tiltshot.ready()) return;
    var page = tiltshot.onFinalScreen() && small.matches;
    Module._webDrawFinalText(page ? 0 : 1);
    rows.hidden = lines.hidden = !page;
    if (!page) return;
    var text = UTF8ToString(Module._webScoreRows());
    if (text !== rowsShown) fillRows(rowsShown = text);
    text = UTF8ToString(Module._webFinalLines());
    if (text !== linesShown) fillLines(linesShown = text);
  }
  small.addEventListener('change', show);
  tiltshot.eachFrame(show);
})();
