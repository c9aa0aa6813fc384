// The world table's own server for the browser tests: on 127.0.0.1, with a SQLite file of its own,
// serving the browser build.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');
const w = require('./browser.js');

const root = path.resolve(__dirname, '..', '..');
const serverPath = process.env.TILTSHOT_SERVER || path.join(root, 'build', 'server', 'tiltshot-server');
const startWaitMs = 30000;

// A port nobody listens on now.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const {port} = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The world table's server on port, its table in the SQLite file db, serving the browser build,
// with any further options; answers once /healthz does.
async function startServer(port, db, options = []) {
  const child = spawn(serverPath, ['--listen', `127.0.0.1:${port}`, '--db', `sqlite:${db}`, '--web', w.buildDir, ...options],
    {stdio: ['ignore', 'ignore', 'pipe']});
  let log = '';
  child.stderr.on('data', (chunk) => { log = (log + chunk).slice(-4000); });
  let exited = null;
  child.once('exit', (code, signal) => { exited = `status ${code}, signal ${signal}`; });
  child.once('error', (error) => { exited = error.message; });
  const start = Date.now();
  for (;;) {
    if (exited) throw new Error(`${serverPath} stopped (${exited}): ${log}`);
    try {
      if ((await fetch(`http://127.0.0.1:${port}/healthz`)).ok) break;
    } catch (e) { /* not listening yet */ }
    if (Date.now() - start > startWaitMs) {
      child.kill('SIGKILL');
      throw new Error(`${serverPath} did not answer /healthz in ${startWaitMs} ms: ${log}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return {
    url: `http://127.0.0.1:${port}/`,
    async stop() {
      if (exited) return;
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await gone;
    },
  };
}

// A server with a table of its own, in a new folder under scratch. Tests run side by side: a port
// free a moment ago may be another's by the time the server binds it, so a few are tried.
async function freshServer(scratch, options = []) {
  const db = path.join(fs.mkdtempSync(path.join(scratch, 'db-')), 'world.sqlite');
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    try {
      return {port, db, server: await startServer(port, db, options)};
    } catch (error) {
      if (attempt >= 5 || !/cannot listen on/.test(error.message)) throw error;
    }
  }
}

module.exports = {startServer, freshServer};
