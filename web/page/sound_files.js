// The game's sounds, made in the page by the game's own generator (make_sounds.js, built from the
// same source as the native game's files) before the game starts: the files are noise, which no
// compressor shrinks, so making them costs a tenth of downloading them.
'use strict';
Module.preRun = [].concat(Module.preRun || [], function() {
  Module.addRunDependency('sounds');
  var made = typeof tiltshotMakeSounds === 'function'
    ? tiltshotMakeSounds({noInitialRun: true, print: console.log, printErr: console.error})
    : Promise.reject(new Error('make_sounds.js did not load'));
  Promise.resolve(made).then(function(maker) {
    maker.FS.mkdir('/sounds');
    if (maker.callMain(['/sounds']) !== 0) throw new Error('the generator failed');
    maker.FS.readdir('/sounds').forEach(function(name) {
      if (/\.wav$/.test(name)) Module.FS_createDataFile('/', name, maker.FS.readFile('/sounds/' + name), true, false, true);
    });
  }).catch(function(error) {
    // The game plays on without them, as it does natively without its sound files.
    console.warn('The sounds could not be made: ' + error);
  }).then(function() { Module.removeRunDependency('sounds'); });
});
