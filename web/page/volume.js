// The sound's switch and loudness under the picture, for the game's sounds only; kept for the next
// game like the calm view (a browser that keeps nothing keeps them for this game).
'use strict';
(function() {
  var muteKey = 'tiltshot-sound-off', volumeKey = 'tiltshot-volume';
  function stored(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }  // storage may be refused
  }
  function keep(key, value) {
    try { localStorage.setItem(key, value); } catch (e) { /* kept for this game only */ }
  }
  var muted = stored(muteKey) === '1';
  var percent = parseInt(stored(volumeKey), 10);
  if (!(percent >= 0 && percent <= 100)) percent = 100;

  var group = document.createElement('span');
  group.id = 'sound';
  var mute = document.createElement('button');
  mute.id = 'mute';
  mute.type = 'button';
  var slider = document.createElement('input');
  slider.id = 'volume';
  slider.type = 'range';
  slider.min = 0;
  slider.max = 100;
  slider.step = 5;
  slider.setAttribute('aria-label', 'Sound volume');
  slider.value = percent;
  function show() {
    mute.textContent = 'Sound: ' + (muted ? 'off' : 'on');
    mute.setAttribute('aria-pressed', muted ? 'true' : 'false');
    slider.disabled = muted;
  }
  [mute, slider].forEach(function(element) {
    element.addEventListener('pointerdown', function(e) { e.stopPropagation(); });  // not a thumb on a stick
  });
  mute.addEventListener('click', function() {
    muted = !muted;
    keep(muteKey, muted ? '1' : '0');
    show();
    apply();
    mute.blur();  // Space and Enter go back to the game
  });
  slider.addEventListener('input', function() {
    percent = Number(slider.value);
    keep(volumeKey, String(percent));
    apply();
  });
  slider.addEventListener('change', function() { slider.blur(); });  // the arrows go back to the ship
  show();
  group.appendChild(mute);
  group.appendChild(slider);
  var calm = document.getElementById('calm');
  if (calm) calm.insertAdjacentElement('afterend', group);
  else document.querySelector('main').appendChild(group);

  // The game opens its sound when it starts: the setting goes to it from then on, and at once when
  // changed (a still picture runs no frames).
  function apply() {
    if (!tiltshot.ready()) return;
    var volume = muted ? 0 : Math.round(percent * 128 / 100);
    if (Module._webSoundVolume() !== volume) Module._webSetSoundVolume(volume);
  }
  tiltshot.eachFrame(apply);
})();
