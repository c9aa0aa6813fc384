// Key manners: the game takes its own keys only, and the browser keeps every other one (reload,
// full screen, zoom, find, Tab, page keys). Listens first, on the window's capture phase, so
// that the game's SDL, which listens on the document and cancels whatever it sees, gets only the
// game's keys.
'use strict';
(function() {
  // keyCode: the arrows, w a s d, Space, Escape; the same codes the game's SDL reads.
  var gameKeys = {37: 1, 38: 1, 39: 1, 40: 1, 87: 1, 65: 1, 83: 1, 68: 1, 32: 1, 27: 1};
  var watchKeys = {32: 1, 70: 1, 27: 1};
  var enter = 13, space = 32, escape = 27, tab = 9;
  var modifiers = {16: 1, 17: 1, 18: 1, 20: 1, 91: 1, 92: 1, 93: 1, 224: 1};  // Shift, Ctrl, Alt, Caps Lock, Meta

  function isGameKey(e) { return gameKeys[e.keyCode] && !e.ctrlKey && !e.altKey && !e.metaKey; }
  function isEditable(target) {
    return target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
  }
  // The world table's name field and buttons beside the picture, and the help over it, keep their keys.
  function inWorldTable(target) { return !!(target && target.closest && target.closest('#world, #help')); }
  function keepFromGame(e) { e.stopImmediatePropagation(); }
  function take(e) { e.preventDefault(); e.stopImmediatePropagation(); }

  // The page's own buttons (not the question's, which answer below) take Space and Enter as
  // buttons do.
  function isPageButton(target) {
    return !!(target && target.tagName === 'BUTTON' && !(target.closest && target.closest('#notice')));
  }
  function plainKey(e) { return !e.ctrlKey && !e.altKey && !e.metaKey; }

  function onKeyDown(e) {
    // While the picture is lost the game waits: its keys are dropped, not kept for its return.
    if (tiltshot.pictureLost() && (isGameKey(e) || (watchKeys[e.keyCode] && plainKey(e)))) {
      take(e);
      return;
    }
    // A watched replay takes Space (pause), f (four times as fast) and Escape (leave) wherever the
    // focus is, but in a field typed in: a button focused there is not pressed by them.
    if (tiltshot.watching() && !tiltshot.ended()) {
      if (!watchKeys[e.keyCode] || e.ctrlKey || e.altKey || e.metaKey || e.repeat || isEditable(e.target)) {
        keepFromGame(e);
        return;
      }
      // Escape from a replay watched from the final screen goes back to it, rather than ending.
      if (e.keyCode === escape && Module._webWatchLeavesToFinalScreen() === 1) {
        take(e);
        Module._webBackToFinalScreen();
        tiltshot.showState();
        return;
      }
      e.preventDefault();
      return;
    }
    if (tiltshot.asking()) {
      // Tab walks between the two buttons and Enter or Space presses the one walked to; else any
      // key answers: Escape or Enter ends the game, anything else goes on.
      keepFromGame(e);
      var plain = !e.ctrlKey && !e.altKey && !e.metaKey;
      if (e.keyCode === tab && plain) {
        e.preventDefault();
        if (!e.repeat) tiltshot.focusAnswer(e.shiftKey ? -1 : 1);
        return;
      }
      if (e.repeat || modifiers[e.keyCode]) return;  // Shift before its Tab answers nothing
      var button = tiltshot.focusedAnswer();
      if (button && plain && (e.keyCode === enter || e.keyCode === space)) {
        e.preventDefault();
        button.click();
        return;
      }
      // Escape is not a yes to watching: it goes on.
      var yes = e.keyCode === enter || (e.keyCode === escape && !tiltshot.askingToWatch());
      var end = yes && plain;
      if (end || isGameKey(e)) e.preventDefault();
      tiltshot.answer(end);
      return;
    }
    if (inWorldTable(e.target)) {
      keepFromGame(e);
      return;
    }
    if (isPageButton(e.target) && (e.keyCode === space || e.keyCode === enter) && !tiltshot.ended()) {
      keepFromGame(e);
      return;
    }
    // The game's final screen leaves on any key, as natively, but Tab, which walks to the world table.
    if (tiltshot.onFinalScreen()) {
      if (e.ctrlKey || e.altKey || e.metaKey || e.repeat || e.keyCode === tab) keepFromGame(e);
      return;
    }
    if (tiltshot.ended()) {
      keepFromGame(e);
      // The end screen answers Enter and Space with "Play again", and nothing else.
      var again = document.getElementById('again');
      if ((e.keyCode === enter || e.keyCode === space) && !isEditable(e.target) && again && !e.repeat) {
        e.preventDefault();
        again.click();
      }
      return;
    }
    if (!isGameKey(e) || isEditable(e.target)) {
      keepFromGame(e);
      return;
    }
    tiltshot.use('keys');
    // A held key's repeats would toggle pause over and over, or ask again and again.
    if (e.repeat) {
      take(e);
      return;
    }
    if (e.keyCode === escape) {
      take(e);
      tiltshot.ask();
    }
  }

  // Releases of game keys always reach the game, even with a modifier down, so that nothing
  // stays held; the rest never do. A page button's Space is its own: the game's reading of the
  // release would cancel the button's press.
  function onKeyUp(e) {
    if (tiltshot.ended() || !gameKeys[e.keyCode] || (isPageButton(e.target) && e.keyCode === space)) keepFromGame(e);
  }
  function onKeyPress(e) {
    if (tiltshot.ended() || tiltshot.pictureLost() || isPageButton(e.target) || !isGameKey(e) || inWorldTable(e.target)) keepFromGame(e);
  }

  window.addEventListener('keydown', onKeyDown, true);
  window.addEventListener('keyup', onKeyUp, true);
  window.addEventListener('keypress', onKeyPress, true);
})();
