// Serves one folder on the loopback address: the browser build for a player (./play --web) and for the tests.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

// The content types the world table's server gives its files, read from its own table, so that a
// page served here is served as it will be there.
function serverContentTypes() {
  const source = fs.readFileSync(path.join(__dirname, '..', 'server', 'static_files.cpp'), 'utf8');
  const types = {};
  for (const [, ending, type] of source.matchAll(/\{"(\.[a-z]+)", "([^"]+)"\}/g)) types[ending] = type;
  for (const needed of ['.html', '.js', '.wasm', '.data']) {
    if (!types[needed]) throw new Error(`server/static_files.cpp names no content type for ${needed}`);
  }
  return types;
}
const types = serverContentTypes();

// Answers requests with the files in root.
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
      response.writeHead(200, {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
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
