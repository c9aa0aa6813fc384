// The player's key: a P-256 key pair made in the page on first use and kept in IndexedDB. The world
// table binds a name to the first key that sends a game under it, so every game the page sends is
// signed. The pair is extractable because a player must be able to move it to another device.
'use strict';
var playerKey = (function() {
  var storeName = 'keys';
  var algorithm = {name: 'ECDSA', namedCurve: 'P-256'};
  var loaded = null;   // Promise of {privateKey, publicKey, spki}, or of null where there are no keys

  function base64Url(buffer) {
    var text = '';
    new Uint8Array(buffer).forEach(function(b) { text += String.fromCharCode(b); });
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  var database = null;
  function open() {
    if (!database) {
      database = new Promise(function(resolve, reject) {
        var request = indexedDB.open('tiltshot-key', 1);
        request.onupgradeneeded = function() { request.result.createObjectStore(storeName); };
        request.onsuccess = function() { resolve(request.result); };
        request.onerror = function() { reject(request.error); };
      });
    }
    return database;
  }
  function change(mode, act) {
    return open().then(function(db) {
      return new Promise(function(resolve, reject) {
        var transaction = db.transaction(storeName, mode);
        var request = act(transaction.objectStore(storeName));
        transaction.oncomplete = function() { resolve(request.result); };
        transaction.onerror = transaction.onabort = function() { reject(transaction.error); };
      });
    });
  }

  function withSpki(pair) {
    return crypto.subtle.exportKey('spki', pair.publicKey).then(function(spki) {
      return {privateKey: pair.privateKey, publicKey: pair.publicKey, spki: base64Url(spki)};
    });
  }

  // The pair kept here, or a new one kept at once. Two tabs making one at once keep the first:
  // add() refuses the second, which then takes the one kept.
  function load() {
    if (!(window.crypto && crypto.subtle && window.indexedDB)) return Promise.resolve(null);
    var kept = function() { return change('readonly', function(store) { return store.get('pair'); }); };
    return kept().then(function(pair) {
      if (pair) return pair;
      return crypto.subtle.generateKey(algorithm, true, ['sign', 'verify']).then(function(made) {
        var pair = {privateKey: made.privateKey, publicKey: made.publicKey};
        return change('readwrite', function(store) { return store.add(pair, 'pair'); }).then(function() {
          return pair;
        }, kept);
      });
    }).then(withSpki);
  }
  function ready() {
    if (!loaded) loaded = load().catch(function() { loaded = null; return null; });
    return loaded;
  }

  // The signature the table checks: r||s over the SHA-256 of the name's text and the subject (a
  // replay's SHA-256 in hex, or a ticket's token).
  function sign(pair, name, subject) {
    var text = new TextEncoder().encode('tiltshot name 1\n' + name + '\n' + subject);
    return crypto.subtle.sign({name: 'ECDSA', hash: 'SHA-256'}, pair.privateKey, text).then(base64Url);
  }

  function hex(buffer) {
    return Array.from(new Uint8Array(buffer), function(b) { return (b < 16 ? '0' : '') + b.toString(16); }).join('');
  }

  // '&key=…&sig=…' for a game sent under name, or '' where the page has no key (it goes unsigned).
  function signedQuery(name, bytes) {
    return ready().then(function(pair) {
      if (!pair) return '';
      return crypto.subtle.digest('SHA-256', bytes).then(function(digest) {
        return sign(pair, name, hex(digest));
      }).then(function(sig) { return '&key=' + pair.spki + '&sig=' + sig; });
    }).catch(function() { return ''; });
  }

  // '&key=…&sig=…' for a live stream under name, signed over its ticket's token, or ''.
  function streamQuery(name, token) {
    return ready().then(function(pair) {
      if (!pair) return '';
      return sign(pair, name, token).then(function(sig) { return '&key=' + pair.spki + '&sig=' + sig; });
    }).catch(function() { return ''; });
  }

  // '&key=…' for a ticket, or ''.
  function keyQuery() {
    return ready().then(function(pair) { return pair ? '&key=' + pair.spki : ''; });
  }

  // The private key as a JWK's text, which holds the public half too.
  function exportText() {
    return ready().then(function(pair) {
      if (!pair) throw new Error('this browser keeps no keys here');
      return crypto.subtle.exportKey('jwk', pair.privateKey);
    }).then(function(jwk) { return JSON.stringify(jwk, null, 1) + '\n'; });
  }

  // A key from its text: this page's export (a JWK) or a PEM private key (the native game's key.pem).
  // It replaces the one kept here.
  function importText(text) {
    var sign = ['sign'];
    var imported;
    var pem = /-----BEGIN PRIVATE KEY-----([A-Za-z0-9+/=\s]+)-----END PRIVATE KEY-----/.exec(text);
    if (pem) {
      var der = Uint8Array.from(atob(pem[1].replace(/\s+/g, '')), function(c) { return c.charCodeAt(0); });
      imported = crypto.subtle.importKey('pkcs8', der, algorithm, true, sign);
    } else {
      var jwk;
      try { jwk = JSON.parse(text); } catch (e) { return Promise.reject(new Error('it is neither a key file of this page nor a PEM private key')); }
      if (!jwk || jwk.kty !== 'EC' || jwk.crv !== 'P-256' || typeof jwk.d !== 'string')
        return Promise.reject(new Error('it is not a P-256 private key'));
      imported = crypto.subtle.importKey('jwk', jwk, algorithm, true, sign);
    }
    return imported.then(function(privateKey) {
      // The public half, from the private key's own numbers.
      return crypto.subtle.exportKey('jwk', privateKey).then(function(jwk) {
        return crypto.subtle.importKey('jwk', {kty: 'EC', crv: 'P-256', x: jwk.x, y: jwk.y, ext: true}, algorithm,
          true, ['verify']);
      }).then(function(publicKey) {
        var pair = {privateKey: privateKey, publicKey: publicKey};
        return change('readwrite', function(store) { return store.put(pair, 'pair'); }).then(function() {
          loaded = withSpki(pair);
          return loaded;
        });
      });
    }, function() { throw new Error('the key in it cannot be read'); });
  }

  return {ready: ready, signedQuery: signedQuery, streamQuery: streamQuery, keyQuery: keyQuery, exportText: exportText, importText: importText};
})();
