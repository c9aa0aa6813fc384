// Twin virtual sticks over the picture: a stick appears where a thumb lands on its half, the left
// one moves, the right one aims and fires the way it is pushed; both work at once. A tap also
// starts the game or resumes it. Small and made for this page, over Pointer Events.
'use strict';
(function() {
  var deadZone = 0.15;       // of a full push
  var layer = document.createElement('div');
  layer.id = 'touch';
  tiltshot.stage.insertBefore(layer, document.getElementById('notice'));
  var sticks = {};           // 'move' and 'aim': {pointer, x, y, push: [x, y], base, knob}

  // A full push, in CSS pixels: about a thumb's reach on a phone.
  function reach() {
    var box = layer.getBoundingClientRect();
    return Math.max(32, 0.14 * Math.min(box.width, box.height));
  }

  function sendSticks() {
    var move = sticks.move ? sticks.move.push : [0, 0];
    var aim = sticks.aim ? sticks.aim.push : [0, 0];
    var aiming = aim[0] !== 0 || aim[1] !== 0;
    tiltshot.setSource('touch', {0: move[0], 1: move[1], 2: aim[0], 3: aim[1]}, {[tiltshot.aimFireButton]: aiming});
  }

  function place(element, x, y) {
    element.style.left = x + 'px';
    element.style.top = y + 'px';
  }

  function onDown(e) {
    if (tiltshot.ended() || tiltshot.asking() || tiltshot.pictureLost()) return;
    // On the final screen a tap leaves, as a pad's button does.
    if (tiltshot.onFinalScreen()) {
      Module._webJoystickButton(tiltshot.aimFireButton, 1);
      Module._webJoystickButton(tiltshot.aimFireButton, 0);
      return;
    }
    if (e.pointerType !== 'mouse') tiltshot.use('touch');
    if (tiltshot.paused()) tiltshot.setPaused(false);
    if (e.pointerType === 'mouse') return;
    var box = layer.getBoundingClientRect();
    var x = e.clientX - box.left, y = e.clientY - box.top;
    var side = x < box.width / 2 ? 'move' : 'aim';
    if (sticks[side]) return;
    e.preventDefault();
    layer.setPointerCapture(e.pointerId);
    var base = document.createElement('div');
    base.className = 'stick ' + side;
    var knob = document.createElement('div');
    knob.className = 'knob';
    base.appendChild(knob);
    var size = 2 * reach();
    base.style.width = base.style.height = size + 'px';
    place(base, x, y);
    place(knob, size / 2, size / 2);
    layer.appendChild(base);
    sticks[side] = {pointer: e.pointerId, x: x, y: y, push: [0, 0], base: base, knob: knob};
    tiltshot.showState();
  }

  function stickOf(e) {
    for (var side in sticks) if (sticks[side].pointer === e.pointerId) return sticks[side];
    return null;
  }

  function onMove(e) {
    var stick = stickOf(e);
    if (!stick) return;
    e.preventDefault();
    var box = layer.getBoundingClientRect();
    var full = reach();
    var dx = (e.clientX - box.left - stick.x) / full, dy = (e.clientY - box.top - stick.y) / full;
    var length = Math.sqrt(dx * dx + dy * dy);
    if (length > 1) {
      dx /= length;
      dy /= length;
    }
    stick.push = length < deadZone ? [0, 0] : [dx, dy];
    place(stick.knob, full * (1 + dx), full * (1 + dy));
    sendSticks();
  }

  function onUp(e) {
    for (var side in sticks) {
      if (sticks[side].pointer !== e.pointerId) continue;
      sticks[side].base.remove();
      delete sticks[side];
      sendSticks();
    }
  }

  layer.addEventListener('pointerdown', onDown);
  layer.addEventListener('pointermove', onMove);
  layer.addEventListener('pointerup', onUp);
  layer.addEventListener('pointercancel', onUp);
  // Paused or ended, a thumb left on the glass holds nothing.
  tiltshot.eachFrame(function() {
    if (!tiltshot.paused()) return;
    for (var side in sticks) sticks[side].base.remove();
    if (Object.keys(sticks).length) {
      sticks = {};
      sendSticks();
    }
  });
})();
