// Under node there is no page: SDL's start-up only needs somewhere to hang its listeners.
if (typeof window === 'undefined') {
  globalThis.window = {addEventListener: function() {}};
  Module['doNotCaptureKeyboard'] = true;
}
