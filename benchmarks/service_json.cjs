// A small JSON answer over HTTPS on 127.0.0.1, for the request measurements.
// Usage: node service_json.cjs CERT KEY h1|h2 [PORT]
// Prints "port N" once it listens; runs until it is stopped.
'use strict';
const fs = require('node:fs');
const [cert, key, protocole, port = '0'] = process.argv.slice(2);
const options = { cert: fs.readFileSync(cert), key: fs.readFileSync(key) };
const corps = JSON.stringify({ bots: [{ id: 1, en_ligne: true }, { id: 2, en_ligne: false }], version: '0.1.0' });
const repondre = (requete, reponse) => {
  reponse.writeHead(200, { 'content-type': 'application/json', 'access-control-allow-origin': '*' });
  reponse.end(corps);
};
const serveur = protocole === 'h2'
  ? require('node:http2').createSecureServer(options, repondre)
  : require('node:https').createServer(options, repondre);
serveur.listen(Number(port), '127.0.0.1', () => console.log(`port ${serveur.address().port}`));
