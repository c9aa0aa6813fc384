// The page's download, file by file, as the servers send it to a browser that takes brotli (the
// brotli copy where the build has one, else the gzip one, else the file), over every file the
// service worker keeps, which a first visit fetches once each. Written into docs/browser.md
// between its two markers by the page's benchmark (tools/bench-web.sh), so that the figures there
// are the build's, never copied by hand:
//   node download_figures.js [DOC]    prints them, and with DOC rewrites its block
'use strict';
const fs = require('fs');
const path = require('path');

const buildDir = path.resolve(__dirname, '..', '..', 'build-web');
const begin = '<!-- download figures: written by tools/bench-web.sh -->';
const end = '<!-- end of download figures -->';

function sent(name) {
  for (const copy of [name + '.br', name + '.gz', name]) {
    const file = path.join(buildDir, copy);
    if (fs.existsSync(file)) return {bytes: fs.statSync(file).size, raw: fs.statSync(path.join(buildDir, name)).size};
  }
  throw new Error(`${name} is not in ${buildDir}: build it first`);
}

const kb = (bytes) => (bytes / 1024).toFixed(1) + ' KB';

function figures() {
  const names = Object.keys(JSON.parse(fs.readFileSync(path.join(buildDir, 'build.json'), 'utf8')).files)
    .concat(['build.json', 'sw.js']);
  const files = names.map((name) => Object.assign({name}, sent(name)));
  const group = (test) => files.filter((f) => test(f.name)).reduce((sum, f) => sum + f.bytes, 0);
  const total = files.reduce((sum, f) => sum + f.bytes, 0);
  const rows = [
    ['the game (`index.wasm`, `index.js`, `index.html`)', group((n) => /^index\.(wasm|js|html)$/.test(n))],
    ['its data (`index.data`: the font)', group((n) => n === 'index.data')],
    ['the sounds\' generator (`make_sounds.*`)', group((n) => /^make_sounds\./.test(n))],
    ['the page\'s own scripts and style (`page/`)', group((n) => /^page\//.test(n))],
    ['the icons and the help\'s item pictures (`icon.svg`, `icons/`)', group((n) => /^icon/.test(n))],
    ['the manifest, `build.json` and the service worker', group((n) => /^(manifest\.webmanifest|build\.json|sw\.js)$/.test(n))],
  ];
  const lines = [begin, '', '| part | on the wire |', '|---|---|'];
  for (const [what, bytes] of rows) lines.push(`| ${what} | ${kb(bytes)} |`);
  lines.push(`| **a first visit, every file once** | **${kb(total)}** |`, '',
    `Of ${files.length} files, ${kb(files.reduce((sum, f) => sum + f.raw, 0))} before compression; a later visit ` +
    'fetches `build.json` alone while the build is unchanged.', end);
  return lines.join('\n');
}

// Rewrites DOC's block with this build's figures.
function write(doc) {
  const old = fs.readFileSync(doc, 'utf8');
  const from = old.indexOf(begin), to = old.indexOf(end);
  if (from < 0 || to < from) throw new Error(`${doc} has no block between "${begin}" and "${end}"`);
  fs.writeFileSync(doc, old.slice(0, from) + figures() + old.slice(to + end.length));
}

if (require.main === module) {
  console.log(figures());
  if (process.argv[2]) write(process.argv[2]);
}

module.exports = {figures, write};
