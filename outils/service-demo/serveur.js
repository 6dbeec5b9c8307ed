#!/usr/bin/env node
// Starts the demo service over HTTPS.
// Usage: node serveur.js --cert serveur.pem --key serveur.key [--port 8443] [--hote 127.0.0.1]
//        [--logo icons/128x128.png] [--maj DOSSIER] [--debit-maj OCTETS_PAR_SECONDE] [--telephone-auto]
//        [--echelle-du-temps N]
// With --port 0 the system picks a free port; the line it prints once it
// listens names the port it got.

import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { creerLeService } from './service.js';

const { values: o } = parseArgs({
  options: {
    port: { type: 'string', default: '8443' },
    hote: { type: 'string', default: '127.0.0.1' },
    cert: { type: 'string' },
    key: { type: 'string' },
    logo: { type: 'string' },
    maj: { type: 'string' },
    'debit-maj': { type: 'string' },
    'telephone-auto': { type: 'boolean', default: false },
    'echelle-du-temps': { type: 'string', default: '1' },
  },
});
if (o.cert === undefined || o.key === undefined) {
  console.error('usage : serveur.js --cert FICHIER --key FICHIER [--port N]');
  process.exit(2);
}
const echelleDuTemps = Number(o['echelle-du-temps']);
if (!Number.isFinite(echelleDuTemps) || echelleDuTemps <= 0) {
  console.error(`[service-demo] --echelle-du-temps attend un nombre positif : ${o['echelle-du-temps']}`);
  process.exit(2);
}

const { gerer } = creerLeService({
  logo: o.logo === undefined ? null : readFileSync(o.logo),
  dossierDesMaj: o.maj === undefined ? null : pathToFileURL(o.maj.endsWith('/') ? o.maj : `${o.maj}/`),
  telephoneAuto: o['telephone-auto'],
  debitDesMaj: o['debit-maj'] === undefined ? null : Number(o['debit-maj']),
  echelleDuTemps,
});
const serveur = createServer({ cert: readFileSync(o.cert), key: readFileSync(o.key) }, gerer);
serveur.listen(Number(o.port), o.hote, () => {
  console.log(`[service-demo] https://${o.hote}:${serveur.address().port}/ (téléphone de démo : /demo/telephone)`);
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => serveur.close(() => process.exit(0)));
