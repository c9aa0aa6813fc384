// The page around the game: its bridge to the game, the one virtual pad that touch and real pads
// feed, the start, pause and end-question notices, the controls line, and pausing when the player
// looks away. Loaded before the game's runtime, so that Module exists but the game may not yet run.
'use strict';
var tiltshot = (function() {
  var stage = document.getElementById('stage');
  var controls = document.getElementById('controls');
  var ended = false;
  var started = false;       // the game has run at least once: paused means "paused", not "not started"
  var asking = false;        // the end question is up
  var askedToWatch = null;   // what a yes does instead of ending: watching a replay
  var pausedBeforeAsking = 1;
  var inputKind = matchMedia('(pointer: coarse)').matches ? 'touch' : 'keys';
  var listeners = [];        // called every browser frame

  // Without WebGL the game cannot open its picture: a sentence says why, rather than a black page.
  var probe = document.createElement('canvas');
  var canDraw = !!(probe.getContext('webgl') || probe.getContext('experimental-webgl'));
  probe = null;
  // A page that cannot run the game shows only why: none of the game's controls stand around it.
  function showWhyNot(text, retry) {
    if (document.getElementById('no-picture')) return;
    var why = document.createElement('div');
    why.id = 'no-picture';
    why.setAttribute('role', 'alert');
    var sentence = document.createElement('p');
    sentence.textContent = text;
    why.appendChild(sentence);
    if (retry) {
      var again = document.createElement('button');
      again.type = 'button';
      again.id = 'try-again';
      again.textContent = 'Try again';
      again.addEventListener('click', function() { location.reload(); });
      why.appendChild(again);
    }
    stage.appendChild(why);
    document.body.classList.add('no-game');
    if (retry) again.focus();
  }
  if (!canDraw) {
    showWhyNot('tiltshot draws with WebGL, which this browser has turned off or cannot give. ' +
      'Turn on WebGL or hardware acceleration in its settings, or play in another browser.', false);
    Module.noInitialRun = true;  // the game would only fail at its first drawing call
  }
  // The game's code failing to arrive stops the runtime before the game runs; a reload usually mends
  // it. The runtime aborts on a server's error, and leaves a network failure unhandled.
  function showUnloaded() {
    if (Module.calledRun || Module.asm) return;
    showWhyNot('tiltshot could not be loaded: part of the game did not arrive. ' +
      'Check the connection and try again.', true);
  }
  Module.onAbort = showUnloaded;
  window.addEventListener('unhandledrejection', showUnloaded);

  // The game's end, however it came: the page's own layers give way to the end screen.
  var gameExit = Module.onExit;
  Module.onExit = function(status) {
    ended = true;
    document.body.classList.add('ended');
    if (gameExit && canDraw) gameExit(status);
    showState();
  };
  // The game changes its state (paused, its final screen, a replay watched) inside its own frame,
  // which the browser may run after the page's: shown as that frame left it, never a frame late.
  Module.onGameFrame = function() { showState(); };

  // calledRun is true on older Emscriptens, 1 on newer ones (3.1.69, Debian 13).
  function ready() {
    return !ended && !!Module.calledRun && typeof Module._webGameReady === 'function' && Module._webGameReady() === 1;
  }
  // A replay watched in the page, from the final screen or from a file.
  function watching() { return Module.watchingReplay === true && !ended; }
  // The game's final screen over the best-games table: it leaves on any key, button or tap.
  function onFinalScreen() { return Module.finalScreenShown === true && !watching() && !ended; }
  function pictureLost() { return ready() && Module._webPictureLost() !== 0; }
  // A game played and not yet over: watching a replay instead would throw it away.
  function underWay() { return ready() && started && !onFinalScreen() && !watching(); }
  function paused() { return ready() ? Module._webGamePaused() !== 0 : true; }
  function setPaused(yes) { if (ready()) Module._webSetPaused(yes ? 1 : 0); }

  // The virtual pad: every source sets its axes (-1 to 1) and buttons, the strongest push on an
  // axis and any press of a button win, and the game gets only the changes, as pad events.
  var sources = {};
  var sentAxes = {};
  var sentButtons = {};
  var aimFireButton = 4;     // a game button that fires where the aiming stick points
  function setSource(name, axes, buttons) {
    if (axes) sources[name] = {axes: axes, buttons: buttons || {}};
    else delete sources[name];
    sendPad();
  }
  function sendPad() {
    if (!ready()) return;
    var axes = {}, buttons = {};
    Object.keys(sources).forEach(function(name) {
      var source = sources[name];
      Object.keys(source.axes).forEach(function(axis) {
        var value = source.axes[axis];
        if (!(axis in axes) || Math.abs(value) > Math.abs(axes[axis])) axes[axis] = value;
      });
      Object.keys(source.buttons).forEach(function(button) { if (source.buttons[button]) buttons[button] = true; });
    });
    Object.keys(Object.assign({}, sentAxes, axes)).forEach(function(axis) {
      var value = Math.round(Math.max(-1, Math.min(1, axes[axis] || 0)) * 32767);
      if ((sentAxes[axis] || 0) !== value) Module._webJoystickAxis(Number(axis), value);
      sentAxes[axis] = value;
    });
    var released = false;
    Object.keys(sentButtons).forEach(function(button) {
      if (sentButtons[button] && !buttons[button]) {
        Module._webJoystickButton(Number(button), 0);
        sentButtons[button] = false;
        released = true;
      }
    });
    // The game stops firing on any button's release: a button still held presses again.
    Object.keys(buttons).forEach(function(button) {
      if (!sentButtons[button] || released) Module._webJoystickButton(Number(button), 1);
      sentButtons[button] = true;
    });
  }

  // The input the player last used: 'keys', 'touch' or 'pad'.
  function use(kind) {
    if (kind === inputKind) return;
    inputKind = kind;
    showState();
    // The game's words follow the input: a still picture is drawn again at once.
    if (Module.wakePicture) Module.wakePicture();
  }

  // A sign and its word on one line, however narrow the phone.
  function together(html) { return '<span class="together">' + html + '</span>'; }
  var texts = {
    keys: {start: 'Press <b>Space</b> to start', resume: '<b>Space</b> resumes',
      line: 'arrows move · w a s d fire · <b>Space</b> pauses · Escape ends the game', leave: '<b>Any key</b> leaves'},
    touch: {start: '<b>Tap</b> to start', resume: '<b>Tap</b> to resume',
      line: 'left thumb moves · right thumb aims and fires · ' + together('<b>❚❚</b> pauses'), leave: '<b>Tap</b> to leave'},
    pad: {start: 'Press a <b>button</b> to start', resume: '<b>Start</b> resumes',
      line: 'left stick moves · right stick aims and fires · Y B A X fire up, right, down, left · <b>Start</b> pauses',
      leave: '<b>Any button</b> leaves'},
  };
  var watchLine = {keys: 'Watching a replay · <b>Space</b> pauses · f runs it four times as fast · Escape leaves',
    touch: 'Watching a replay · ' + together('<b>❚❚</b> pauses') + ' · <b>×4</b> runs it fast · <b>Leave</b> leaves',
    pad: 'Watching a replay'};
  var liveLine = {keys: 'Watching a game played now · <b>Space</b> pauses · f runs it fast · Escape leaves',
    touch: 'Watching a game played now · ' + together('<b>❚❚</b> pauses') + ' · <b>Leave</b> leaves',
    pad: 'Watching a game played now'};
  var firstLine = {keys: '<b>Space to start</b> · ', touch: '<b>Tap to start</b> · ', pad: '<b>Any button starts</b> · '};
  // Once the game has ended, only the end screen's button is left.
  var endLine = {keys: 'The game has ended · <b>Enter</b> plays again', touch: 'The game has ended · <b>Tap Play again</b>',
    pad: 'The game has ended · <b>Play again</b> starts a new game'};

  var notice = document.createElement('div');
  notice.id = 'notice';
  notice.setAttribute('role', 'status');
  stage.appendChild(notice);
  var shown = '';
  // Storage the browser refuses: the final screen's table and its "New best!" last only this page.
  var keptNothing = document.createElement('p');
  keptNothing.id = 'kept-nothing';
  keptNothing.setAttribute('role', 'status');
  keptNothing.hidden = true;
  keptNothing.textContent = 'This browser keeps nothing for tiltshot: the best games and replays go when the page closes.';
  controls.insertAdjacentElement('afterend', keptNothing);

  // The notice over the picture and the controls line, for the game's state and the input in use.
  function showState() {
    keptNothing.hidden = !(Module.keepsNothing && (ended || onFinalScreen()));
    if (ended) {
      showLines('', (Module.endLines || endLine)[inputKind]);
      return;
    }
    if (!ready()) return;
    // Set every frame: watching a replay starts a fresh game with the game's own words.
    Module._webUseInputWords({keys: 0, touch: 1, pad: 2}[inputKind]);
    var isPaused = paused();
    // Watching a game is not playing one: the start screen it goes back to has not started.
    if (!isPaused && !watching()) started = true;
    var text = texts[inputKind];
    var html = '';
    // The game draws its own final screen: nothing of the page's is laid over it.
    var final = onFinalScreen();
    if (final) {
      html = '';
    } else if (pictureLost()) {
      html = '<h2>The picture is lost</h2><p>The browser took it away; the game waits, paused, until it comes back</p>';
    } else if (asking && askedToWatch) {
      html = '<h2>End the game to watch?</h2><p><b>Enter</b> ends it and watches · any other key goes on</p>' +
        '<p><button type="button" id="end-yes">End it and watch</button> ' +
        '<button type="button" id="end-no">Go on</button></p>';
    } else if (asking) {
      // Only Escape asks, so the answer is given by keys, or by the buttons.
      html = '<h2>End the game?</h2><p><b>Escape</b> or <b>Enter</b> ends it · any other key goes on</p>' +
        '<p><button type="button" id="end-yes">End the game</button> ' +
        '<button type="button" id="end-no">Go on</button></p>';
    } else if (isPaused && !started) {
      html = '<h2>tiltshot</h2><p>' + text.start + '</p>';
    } else if (isPaused) {
      html = '<h2>Paused</h2><p>' + text.resume + '</p>';
    }
    var line = final ? text.leave : watching() ? (Module.watchingLive ? liveLine : watchLine)[inputKind] : (started ? '' : firstLine[inputKind]) + text.line;
    document.body.classList.toggle('paused', isPaused);
    document.body.classList.toggle('final', final);
    if (!showLines(html, line)) return;
    if (asking) {
      document.getElementById('end-yes').addEventListener('click', function() { answer(true); });
      document.getElementById('end-no').addEventListener('click', function() { answer(false); });
    }
  }

  // The notice and the controls line, rewritten only when they change; answers whether they did.
  function showLines(html, line) {
    var key = html + '|' + line;
    if (key === shown) return false;
    shown = key;
    notice.innerHTML = html;
    notice.className = html ? 'shown' : '';
    document.body.dataset.input = inputKind;
    controls.innerHTML = line;
    return true;
  }

  // Tab's walk through the question's two buttons, step 1 or -1; it stays within them.
  function focusAnswer(step) {
    var buttons = [document.getElementById('end-yes'), document.getElementById('end-no')];
    var at = buttons.indexOf(document.activeElement);
    var next = at < 0 ? (step > 0 ? 0 : 1) : (at + step + 2) % 2;
    buttons[next].focus();
  }
  // The question's button that has the keyboard's focus, or null.
  function focusedAnswer() {
    var focused = document.activeElement;
    return asking && focused && (focused.id === 'end-yes' || focused.id === 'end-no') ? focused : null;
  }

  // Escape's question, or, given what watching does, whether to end the game to watch: the game
  // waits, paused, for the answer.
  function ask(watch) {
    if (asking || !ready()) return;
    pausedBeforeAsking = paused();
    setPaused(true);
    asking = true;
    askedToWatch = watch || null;
    showState();
  }
  function answer(end) {
    if (!asking) return;
    var watch = askedToWatch;
    asking = false;
    askedToWatch = null;
    if (end && watch) watch();
    else if (end) Module._webEndGame();
    else setPaused(pausedBeforeAsking);
    showState();
  }

  // The pause button, for fingers.
  var pauseButton = document.createElement('button');
  pauseButton.id = 'pause';
  pauseButton.type = 'button';
  pauseButton.setAttribute('aria-label', 'Pause');
  pauseButton.textContent = '❚❚';
  pauseButton.addEventListener('pointerdown', function(e) { e.stopPropagation(); });
  pauseButton.addEventListener('click', function() {
    if (asking) return;
    setPaused(!paused());
    showState();
  });
  stage.appendChild(pauseButton);

  // An action game waits while the player looks away. A running game has started, even if the
  // page has not drawn a frame since.
  function pauseForAbsence() {
    if (ready() && !paused()) setPaused(true);
    showState();
  }
  document.addEventListener('visibilitychange', function() { if (document.hidden) pauseForAbsence(); });
  window.addEventListener('blur', pauseForAbsence);
  // A turned phone moves the picture and the sticks' halves under the thumbs.
  matchMedia('(orientation: portrait)').addEventListener('change', pauseForAbsence);

  // While the game sleeps over a still picture the page's frame stops too, and the game's waking
  // starts it again; a pad's press raises no event, so with a pad in, it is looked at now and then.
  var framing = true;
  var padLookMs = 50;
  function padPresent() {
    return Array.prototype.some.call(navigator.getGamepads ? navigator.getGamepads() : [], Boolean);
  }
  function frame() {
    if (ended) return;
    listeners.forEach(function(listener) { listener(); });
    showState();
    if (!Module.pictureAsleep) requestAnimationFrame(frame);
    else if (padPresent()) setTimeout(frame, padLookMs);
    else framing = false;
  }
  requestAnimationFrame(frame);
  Module.onPictureWake = function() {
    if (framing || ended) return;
    framing = true;
    requestAnimationFrame(frame);
  };

  // Installable and playable offline once a first visit has cached the files.
  if ('serviceWorker' in navigator) {
    window.addEventListener('load', function() {
      navigator.serviceWorker.register('sw.js').catch(function(e) { console.warn('No offline play: ' + e); });
    });
  }

  return {
    ready: ready, paused: paused, setPaused: setPaused, setSource: setSource, use: use,
    ask: ask, answer: answer, asking: function() { return asking; }, askingToWatch: function() { return asking && !!askedToWatch; },
    underWay: underWay, pictureLost: pictureLost, focusAnswer: focusAnswer, focusedAnswer: focusedAnswer, ended: function() { return ended; },
    started: function() { return started; }, showState: showState,
    eachFrame: function(listener) { listeners.push(listener); },
    onFinalScreen: onFinalScreen, watching: watching, aimFireButton: aimFireButton,
    stage: stage,
  };
})();
