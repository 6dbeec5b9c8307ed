// Preloaded into the demo service (NODE_OPTIONS=--require) by scripts/mesurer.sh:
// one line per HTTPS request when it arrives, "epoch-ms METHOD path", and one when
// its answer is sent, "epoch-ms FIN METHOD path", in QUILLMOOR_JOURNAL_DES_REQUETES,
// so start-up can be timed from outside the application.
'use strict';
const fs = require('node:fs');
const https = require('node:https');

const journal = process.env.QUILLMOOR_JOURNAL_DES_REQUETES;
if (journal) {
  const emettre = https.Server.prototype.emit;
  https.Server.prototype.emit = function (evenement, requete, reponse, ...reste) {
    if (evenement === 'request') {
      const nom = `${requete.method} ${requete.url.split('?')[0]}`;
      fs.appendFileSync(journal, `${Date.now()} ${nom}\n`);
      reponse.on('finish', () => fs.appendFileSync(journal, `${Date.now()} FIN ${nom}\n`));
    }
    return emettre.call(this, evenement, requete, reponse, ...reste);
  };
}
