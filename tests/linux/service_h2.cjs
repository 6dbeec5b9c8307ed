// An HTTP/2 service over TLS on 127.0.0.1 for the connection tests, counting
// the connections its clients open.
// Usage: node service_h2.cjs CERT KEY
// Prints "port N" once it listens; runs until it is stopped.
//   /ensemble/N  held until N held requests (these or /jamais) are in flight together
//   /jamais      held until its client gives up
//   /connexions  the number of connections opened so far
'use strict';
const fs = require('node:fs');
const http2 = require('node:http2');
const [cert, key] = process.argv.slice(2);
let connexions = 0;
const retenues = []; // [flux, seuil] of the /ensemble requests waiting
let en_vol = 0;

const relacher = () => {
  for (let i = retenues.length - 1; i >= 0; i--) {
    const [flux, seuil] = retenues[i];
    if (en_vol >= seuil) {
      retenues.splice(i, 1);
      flux.respond({ ':status': 200, 'content-type': 'application/json' });
      flux.end(JSON.stringify({ ensemble: seuil }));
    }
  }
};

const serveur = http2.createSecureServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) });
serveur.on('secureConnection', () => { connexions += 1; });
serveur.on('stream', (flux, entetes) => {
  flux.on('error', () => {}); // a client giving up resets its stream
  const chemin = entetes[':path'];
  if (chemin === '/connexions') {
    flux.respond({ ':status': 200, 'content-type': 'text/plain' });
    flux.end(String(connexions));
    return;
  }
  const ensemble = /^\/ensemble\/(\d+)$/.exec(chemin);
  if (ensemble || chemin === '/jamais') {
    en_vol += 1;
    flux.on('close', () => { en_vol -= 1; });
    if (ensemble) {
      retenues.push([flux, Number(ensemble[1])]);
    }
    relacher();
    return;
  }
  flux.respond({ ':status': 404 });
  flux.end();
});
serveur.listen(0, '127.0.0.1', () => console.log(`port ${serveur.address().port}`));
