// Preloaded into the demo service (NODE_OPTIONS=--require) by scripts/mesurer.sh:
// one line per HTTPS request, "epoch-ms METHOD path", in QUILLMOOR_JOURNAL_DES_REQUETES,
// so start-up can be timed from outside the application.
'use strict';
const fs = require('node:fs');
const https = require('node:https');

const journal = process.env.QUILLMOOR_JOURNAL_DES_REQUETES;
if (journal) {
  const emettre = https.Server.prototype.emit;
  https.Server.prototype.emit = function (evenement, requete, ...reste) {
    if (evenement === 'request') {
      fs.appendFileSync(journal, `${Date.now()} ${requete.method} ${requete.url}\n`);
    }
    return emettre.call(this, evenement, requete, ...reste);
  };
}
