// Serves one folder on the loopback address: the browser build for a player (./play --web) and for the tests.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

// The content types the world table's server gives its files, read from its own table, so that a
// page served here is served as it will be there.
function serverContentTypes() {
  const source = fs.readFileSync(path.join(__dirname, '..', 'server', 'edge', 'static_files.cpp'), 'utf8');
  const types = {};
  for (const [, ending, type] of source.matchAll(/\{"(\.[a-z]+)", "([^"]+)"\}/g)) types[ending] = type;
  for (const needed of ['.html', '.js', '.wasm', '.data']) {
    if (!types[needed]) throw new Error(`server/edge/static_files.cpp names no content type for ${needed}`);
  }
  return types;
}
const types = serverContentTypes();

// Whether an Accept-Encoding value takes coding (by name or *, at a weight above 0), as the world
// table's server reads it.
function accepts(acceptEncoding, coding) {
  let named = false, any = false;
  for (const item of (acceptEncoding || '').split(',')) {
    const [name, ...parameters] = item.split(';').map((part) => part.trim());
    const weight = parameters.find((p) => /^q=/i.test(p));
    const refused = weight !== undefined && !(parseFloat(weight.slice(2)) > 0);
    if (name.toLowerCase() === coding) {
      if (refused) return false;
      named = true;
    } else if (name === '*') {
      any = !refused;
    }
  }
  return named || any;
}

// The build's compressed copies beside a file, best first.
const copies = [['br', '.br'], ['gzip', '.gz']];

// Answers requests with the files in root; a compressed copy beside a file (X.br, X.gz) goes to a
// browser that takes it, and a file the browser already holds (If-None-Match) is answered 304.
function fileHandler(root) {
  const base = path.resolve(root);
  return (request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch (e) {
      response.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    // Only files inside the folder, whatever the request's dots and slashes say.
    const file = path.resolve(base, '.' + path.posix.normalize(name));
    if (file !== base && !file.startsWith(base + path.sep)) {
      response.writeHead(404).end();
      return;
    }
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found');
        return;
      }
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      };
      // A copy older than its file is of an earlier version (the file changed by hand since); to the
      // second, as tools that keep a file's time on its copy keep it.
      const seconds = (name) => Math.floor(fs.statSync(name).mtimeMs / 1000);
      const modified = seconds(file);
      const present = copies.filter(([, ending]) => {
        try {
          return seconds(file + ending) >= modified;
        } catch (e) {
          return false;
        }
      });
      if (present.length) headers['Vary'] = 'Accept-Encoding';
      const chosen = present.find(([coding]) => accepts(request.headers['accept-encoding'], coding));
      const sent = chosen ? file + chosen[1] : file;
      if (chosen) {
        headers['Content-Encoding'] = chosen[0];
        body = fs.readFileSync(sent);
      }
      // Names this version of the file: a browser that holds it is told so rather than sent it again.
      const stat = fs.statSync(sent, {bigint: true});
      headers['ETag'] = `"${stat.size.toString(16)}-${stat.ino.toString(16)}-${stat.mtimeNs.toString(16)}"`;
      const held = (request.headers['if-none-match'] || '').split(',').map((tag) => tag.trim().replace(/^W\//, ''));
      if (held.includes(headers['ETag']) || held.includes('*')) {
        delete headers['Content-Type'];
        response.writeHead(304, headers).end();
        return;
      }
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : body);
    });
  };
}

// Starts serving root on 127.0.0.1:port (0 picks a free one), through handler if given (it is
// handed the file handler); resolves to the listening server.
function serve(root, port, handler) {
  const files = fileHandler(root);
  const server = http.createServer(handler ? (request, response) => handler(request, response, files) : files);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = {serve};

if (require.main === module) {
  const root = process.argv[2] || path.join(__dirname, '..', 'build-web');
  const port = Number(process.argv[3] || 8080);
  serve(root, port).then((server) => {
    console.log(`tiltshot is at http://127.0.0.1:${server.address().port}/ (Ctrl-C stops it)`);
  }, (error) => {
    console.error(`Cannot serve on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  });
}
