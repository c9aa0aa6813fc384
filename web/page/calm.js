// The calm view: the world drawn level and still, for players whom its motion troubles; the game
// plays the same. On by itself where the system asks for reduced motion; the switch under the
// picture changes it, and the choice is kept for the next game (playing again reloads the page).
'use strict';
(function() {
  var key = 'tiltshot-calm';
  var reduced = matchMedia('(prefers-reduced-motion: reduce)');
  function stored() {
    try { return localStorage.getItem(key); } catch (e) { return null; }  // storage may be refused
  }
  var calm = stored() !== null ? stored() === '1' : reduced.matches;

  var button = document.createElement('button');
  button.id = 'calm';
  button.type = 'button';
  function show() {
    button.textContent = 'Calm view: ' + (calm ? 'on' : 'off');
    button.setAttribute('aria-pressed', calm ? 'true' : 'false');
  }
  button.addEventListener('pointerdown', function(e) { e.stopPropagation(); });  // not a thumb on a stick
  button.addEventListener('click', function() {
    calm = !calm;
    show();
    try { localStorage.setItem(key, calm ? '1' : '0'); } catch (e) { /* kept for this game only */ }
    button.blur();  // Space and Enter go back to the game
  });
  reduced.addEventListener('change', function() {
    if (stored() !== null) return;
    calm = reduced.matches;
    show();
  });
  show();
  document.querySelector('main').appendChild(button);

  tiltshot.eachFrame(function() {
    if (tiltshot.ready() && (Module._webCalmView() !== 0) !== calm) Module._webSetCalmView(calm ? 1 : 0);
  });
})();
