// Writes build.json for the service worker: the build's name (a digest of all its files) and each
// file with its own digest, in the form fetch's integrity check takes. Run by tools/build-web.sh
// as: node web_build_list.js FOLDER FILE....
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const [folder, ...names] = process.argv.slice(2);
const whole = crypto.createHash('sha256');
const files = {};
for (const name of names) {
  const body = fs.readFileSync(path.join(folder, name));
  whole.update(body);
  files[name] = 'sha256-' + crypto.createHash('sha256').update(body).digest('base64');
}
process.stdout.write(JSON.stringify({build: whole.digest('hex').slice(0, 16), files}, null, 1) + '\n');
