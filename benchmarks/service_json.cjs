// A small JSON answer over HTTPS on 127.0.0.1, for the request measurements.
// Usage: node service_json.cjs CERT KEY h1|h2
// Prints "port N" once it listens; ends with its standard input.
'use strict';
const fs = require('node:fs');
const [cert, key, protocole] = process.argv.slice(2);
const options = { cert: fs.readFileSync(cert), key: fs.readFileSync(key) };
const corps = JSON.stringify({ bots: [{ id: 1, en_ligne: true }, { id: 2, en_ligne: false }], version: '0.1.0' });
const repondre = (requete, reponse) => {
  reponse.writeHead(200, { 'content-type': 'application/json', 'access-control-allow-origin': '*' });
  reponse.end(corps);
};
const serveur = protocole === 'h2'
  ? require('node:http2').createSecureServer(options, repondre)
  : require('node:https').createServer(options, repondre);
serveur.listen(0, '127.0.0.1', () => console.log(`port ${serveur.address().port}`));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
