// How to play: a short panel over the page, opened from the button row, with the controls of the
// input in use, what the picture's gauges and discs say, and the upgrade items as the game draws
// them (icons/item-K.png, drawn by the game's own drawing at build time). The picture itself is
// left as the game draws it.
'use strict';
(function() {
  var controls = {
    keys: [['Space', 'starts, pauses and resumes'], ['Arrow keys', 'move the ship'],
      ['w a s d', 'fire up, left, down, right'], ['Escape', 'ends the game (it asks first)'],
      ['R', 'on the final screen, watches the game just played']],
    touch: [['A tap', 'starts and resumes'], ['Left thumb', 'moves the ship wherever it lands on the left half'],
      ['Right thumb', 'aims and fires where it pushes'], ['❚❚', 'pauses']],
    pad: [['Any button', 'starts'], ['Start', 'pauses and resumes'], ['Left stick', 'moves the ship'],
      ['Right stick', 'aims and fires'], ['Y B A X', 'fire up, right, down, left']],
  };
  // The eight kinds an enemy may leave, by the game's kind number.
  var items = [[0, 'Faster fire: volleys come sooner'], [1, 'Energy flows back faster'],
    [3, 'One more bullet in each volley'], [4, 'More shield'], [5, 'An extra life'], [6, 'Faster bullets'],
    [7, 'A larger arena'], [8, 'A faster ship']];

  var panel = document.createElement('dialog');
  panel.id = 'help';
  panel.setAttribute('aria-labelledby', 'help-title');
  panel.innerHTML =
    '<h2 id="help-title">How to play</h2>' +
    '<p>Shoot the enemies that fly in, wave after wave; each wave brings one more. Do not let them touch the ship.</p>' +
    '<h3 id="help-controls-title"></h3><dl id="help-controls"></dl>' +
    '<h3>On the picture</h3>' +
    '<dl><dt>Bars, lower right</dt><dd><span class="swatch energy"></span>energy: each bullet takes some, and it flows back; ' +
    'its <span class="swatch store"></span>blue outline is as much as the ship can hold · ' +
    '<span class="swatch fire"></span>rate of fire: volleys a second · ' +
    '<span class="swatch shield"></span>shield: an enemy that touches the ship takes some; with none left the ship is lost</dd>' +
    '<dt>Blue discs, lower left</dt><dd>one for each spare life</dd>' +
    '<dt>Numbers</dt><dd>the wave upper left, the score upper right</dd></dl>' +
    '<h3>Upgrades</h3><p>A shot enemy may leave an item for a few seconds: touch it to take it.</p>' +
    '<ul id="help-items"></ul>' +
    '<p><button type="button" id="help-close">Back to the game</button></p>';
  document.body.appendChild(panel);
  var list = panel.querySelector('#help-items');
  items.forEach(function(item) {
    var entry = document.createElement('li');
    var picture = document.createElement('img');
    picture.width = picture.height = 32;
    picture.alt = '';
    picture.dataset.src = 'icons/item-' + item[0] + '.png';
    entry.appendChild(picture);
    entry.appendChild(document.createTextNode(item[1]));
    list.appendChild(entry);
  });

  function showControls() {
    var kind = document.body.dataset.input || 'keys';
    panel.querySelector('#help-controls-title').textContent =
      {keys: 'With the keyboard', touch: 'On a touch screen', pad: 'With a game pad'}[kind];
    var terms = panel.querySelector('#help-controls');
    terms.textContent = '';
    controls[kind].forEach(function(pair) {
      var term = document.createElement('dt');
      term.textContent = pair[0];
      var meaning = document.createElement('dd');
      meaning.textContent = pair[1];
      terms.appendChild(term);
      terms.appendChild(meaning);
    });
  }

  var open = document.createElement('button');
  open.id = 'help-open';
  open.type = 'button';
  open.textContent = 'How to play';
  open.addEventListener('pointerdown', function(e) { e.stopPropagation(); });  // not a thumb on a stick
  open.addEventListener('click', function() {
    // The game waits while the player reads.
    tiltshot.setPaused(true);
    tiltshot.showState();
    showControls();
    // Fetched when first read, so that a visit that never opens it costs nothing more.
    Array.prototype.forEach.call(list.querySelectorAll('img[data-src]'), function(picture) {
      picture.src = picture.dataset.src;
      picture.removeAttribute('data-src');
    });
    panel.showModal();
  });
  panel.querySelector('#help-close').addEventListener('click', function() { panel.close(); });
  panel.addEventListener('pointerdown', function(e) { e.stopPropagation(); });
  (document.getElementById('page-buttons') || document.querySelector('main')).appendChild(open);
})();
