// The picture's room: the controls line and the button row under it take what they take (a line
// wraps on a narrow phone, the final screen adds buttons), and the picture gets the rest of the
// window's height, so that nothing is cut at any shape or zoom. The style reads it as --below.
'use strict';
(function() {
  var main = document.querySelector('main');
  var stage = document.getElementById('stage');
  var root = document.documentElement;

  // From the picture's lower edge to the last row's, margins included.
  function measure() {
    var bottom = stage.getBoundingClientRect().bottom;
    var last = bottom;
    Array.prototype.forEach.call(main.children, function(child) {
      if (child === stage) return;
      var box = child.getBoundingClientRect();
      if (!box.height) return;
      last = Math.max(last, box.bottom + parseFloat(getComputedStyle(child).marginBottom || 0));
    });
    var below = Math.ceil(last - bottom) + 'px';
    if (root.style.getPropertyValue('--below') !== below) root.style.setProperty('--below', below);
  }

  // Observed, not polled: rows change size when they wrap or show a button, and never otherwise.
  var watcher = new ResizeObserver(measure);
  Array.prototype.forEach.call(main.children, function(child) { if (child !== stage) watcher.observe(child); });
  measure();
})();
