// Game pads through the browser's Gamepad API, read every frame: a pad works from its first press
// whenever it was plugged in, and one unplugged lets go of everything it held. The browser's
// standard layout: left stick axes 0 and 1, right stick 2 and 3, face buttons 0 to 3 (bottom,
// right, left, top), shoulders and triggers 4 to 7, Start 9, the cross 12 to 15.
'use strict';
(function() {
  var deadZone = 0.2;        // of a stick's full push: worn sticks rest off centre
  var aimFirePush = 0.5;     // of a full push: the right stick fires from here on
  var startButton = 9;       // the game's pause button, as the standard layout's Start
  // The game fires up, right, down, left with its buttons 0 to 3: each face button fires the way it sits.
  var faceToGame = {3: 0, 1: 1, 0: 2, 2: 3};
  var held = {};             // pad index: buttons down at the last look, so a press is seen once

  function pressed(button) { return !!button && (button.pressed || button.value > 0.5); }
  function stick(value) { return Math.abs(value) < deadZone ? 0 : value; }

  function pads() {
    var list = navigator.getGamepads ? navigator.getGamepads() : [];
    var found = [];
    for (var i = 0; i < list.length; i++) if (list[i] && list[i].connected) found.push(list[i]);
    return found;
  }

  // One pad's part of the virtual pad. A press that starts the game or answers the end question
  // does only that: the pad's buttons count again once all are let go.
  function readPad(pad) {
    var name = 'pad' + pad.index;
    var before = held[pad.index] || {buttons: {}, swallowed: false};
    var now = {buttons: {}, swallowed: before.swallowed};
    var anyDown = false, anyNew = false;
    pad.buttons.forEach(function(button, i) {
      if (!pressed(button)) return;
      now.buttons[i] = anyDown = true;
      if (!before.buttons[i]) anyNew = true;
    });
    if (!anyDown) now.swallowed = false;
    // Presses into a lost picture are dropped, not kept for its return.
    else if (tiltshot.pictureLost()) now.swallowed = true;
    held[pad.index] = now;
    var axes = pad.axes.map(stick);
    var moveX = axes[0] || 0, moveY = axes[1] || 0;
    var aimX = axes[2] || 0, aimY = axes[3] || 0;
    var down = now.buttons;
    if (!moveX) moveX = (down[15] ? 1 : 0) - (down[14] ? 1 : 0);
    if (!moveY) moveY = (down[13] ? 1 : 0) - (down[12] ? 1 : 0);
    if (anyNew || moveX || moveY || aimX || aimY) tiltshot.use('pad');
    if (anyNew && tiltshot.asking()) {
      tiltshot.answer(false);
      now.swallowed = true;
    } else if (anyNew && !tiltshot.started() && tiltshot.paused()) {
      tiltshot.setPaused(false);
      now.swallowed = true;
    }
    var buttons = {};
    if (!now.swallowed) {
      Object.keys(faceToGame).forEach(function(face) { if (down[face]) buttons[faceToGame[face]] = true; });
      var aimPush = Math.sqrt(aimX * aimX + aimY * aimY);
      if (down[4] || down[5] || down[6] || down[7] || aimPush >= aimFirePush) buttons[tiltshot.aimFireButton] = true;
      if (down[startButton]) buttons[startButton] = true;
    }
    tiltshot.setSource(name, {0: moveX, 1: moveY, 2: aimX, 3: aimY}, buttons);
  }

  var known = {};
  tiltshot.eachFrame(function() {
    if (!tiltshot.ready()) return;
    var seen = {};
    pads().forEach(function(pad) {
      seen[pad.index] = true;
      known[pad.index] = true;
      readPad(pad);
    });
    // Unplugged: its sticks back to the centre and its buttons up.
    Object.keys(known).forEach(function(index) {
      if (seen[index]) return;
      delete known[index];
      delete held[index];
      tiltshot.setSource('pad' + index, null);
    });
  });
})();
