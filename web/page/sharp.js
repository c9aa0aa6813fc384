// The picture drawn at the pixels its box takes on the screen (its CSS size times the device pixel
// ratio) rather than at 640x480 stretched, up to a cap the page's benchmark holds at 60 frames a
// second on a software renderer; and a full-screen switch, which on a phone also turns the picture
// on its side where the browser lets it.
'use strict';
(function() {
  var largestWidth = 1024;  // drawing pixels across; 768 down at 4:3
  var canvas = document.getElementById('canvas');

  function measure() {
    var box = canvas.getBoundingClientRect();
    if (!box.width) return;
    var width = Math.min(Math.round(box.width * (window.devicePixelRatio || 1)), largestWidth);
    width = Math.max(4, width - width % 4);  // 4:3 in whole pixels
    if (Module.drawingWidth === width) return;
    Module.drawingWidth = width;
    Module.drawingHeight = width * 3 / 4;
    // A still picture is drawn again at its new size.
    if (Module.wakePicture) Module.wakePicture();
  }
  new ResizeObserver(measure).observe(canvas);
  // A zoom or a move to another screen changes the ratio, not the box.
  function watchRatio() {
    matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)').addEventListener('change', function() {
      measure();
      watchRatio();
    }, {once: true});
  }
  watchRatio();
  measure();

  if (!document.fullscreenEnabled) return;
  var button = document.createElement('button');
  button.id = 'full-screen';
  button.type = 'button';
  button.addEventListener('pointerdown', function(e) { e.stopPropagation(); });  // not a thumb on a stick
  function label() { button.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen'; }
  label();
  document.addEventListener('fullscreenchange', label);
  button.addEventListener('click', function() {
    button.blur();  // Space and Enter go back to the game
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function() {});
      return;
    }
    document.documentElement.requestFullscreen({navigationUI: 'hide'}).then(function() {
      // A phone held upright gives the 4:3 picture a third of its screen: on its side, nearly all.
      if (matchMedia('(pointer: coarse)').matches && screen.orientation && screen.orientation.lock) {
        return screen.orientation.lock('landscape').catch(function() { /* the browser keeps it as held */ });
      }
    }, function() { /* refused: the page stays as it was */ });
  });
  (document.getElementById('page-buttons') || document.querySelector('main')).appendChild(button);
})();
