'use strict';
// Drives the C++ test peer (quillmoor-pair-discord) with the npm discord-rpc
// client: if this independent client connects, gets its answers by nonce,
// answers the peer's pings and is refused the way Discord refuses, the peer
// speaks the protocol and not just the dialect of our own client.
const { spawn } = require('child_process');
const assert = require('assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');

const outil = process.argv[2];
const application = '1318400000000000000';

// Starts the peer in a fresh folder, which the client then finds through XDG_RUNTIME_DIR.
async function demarrerLePair(options) {
  const dossier = fs.mkdtempSync(path.join(os.tmpdir(), 'pairnpm'));
  const pair = spawn(outil, [dossier, ...options], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lignes = readline.createInterface({ input: pair.stdout })[Symbol.asyncIterator]();
  assert.equal((await lignes.next()).value, 'pret');
  process.env.XDG_RUNTIME_DIR = dossier;
  // A new client each time: discord-rpc keeps its transport for the life of a client.
  const { Client } = require('discord-rpc');
  return {
    client: new Client({ transport: 'ipc' }),
    // What the peer saw, printed once the connection has ended.
    async vue() {
      const ligne = await lignes.next();
      fs.rmSync(dossier, { recursive: true, force: true });
      return JSON.parse(ligne.value);
    },
  };
}

async function echangeComplet() {
  const { client, vue } = await demarrerLePair(['--ping-avant-ready', '--ping-avant-reponse']);
  await client.login({ clientId: application });
  assert.equal(client.user.username, 'pair');
  const echo = await client.setActivity({
    details: 'Tableau de bord',
    state: 'Bot Alpha',
    startTimestamp: 1700000000,
    largeImageKey: 'https://brenvik.fr/logo.png',
    largeImageText: 'Quillmoor',
    buttons: [{ label: 'Site', url: 'https://brenvik.fr' }],
  });
  await client.clearActivity();
  await client.destroy();

  const v = await vue();
  assert.deepEqual(v.poignee_de_main, { v: 1, client_id: application });
  assert.equal(v.commandes.length, 2);
  assert.equal(v.commandes[0].cmd, 'SET_ACTIVITY');
  assert.equal(v.commandes[0].args.pid, process.pid);
  assert.deepEqual(v.commandes[0].args.activity, {
    details: 'Tableau de bord',
    state: 'Bot Alpha',
    timestamps: { start: 1700000000 },
    assets: { large_image: 'https://brenvik.fr/logo.png', large_text: 'Quillmoor' },
    buttons: [{ label: 'Site', url: 'https://brenvik.fr' }],
    instance: false,
  });
  // The peer's answer reached the promise of that very command, by its nonce.
  assert.deepEqual(echo, v.commandes[0].args.activity);
  assert.deepEqual(v.commandes[1].args, { pid: process.pid });
  // One ping before READY and one before each answer, each answered with its own payload.
  assert.equal(v.pings_envoyes.length, 3);
  assert.deepEqual(v.pongs, v.pings_envoyes);
  assert.ok(v.fermeture_recue);
  assert.ok(v.terminee);
}

async function commandeRefusee() {
  const { client, vue } = await demarrerLePair(['--erreur', '4000', 'child "activity" fails']);
  await client.login({ clientId: application });
  await assert.rejects(client.setActivity({ details: 'x' }), (e) => {
    assert.equal(e.message, 'child "activity" fails');
    assert.equal(e.code, 4000);
    return true;
  });
  await client.destroy();
  assert.equal((await vue()).commandes.length, 1);
}

async function applicationRefusee() {
  const { client, vue } = await demarrerLePair(['--refus', '4000', 'Invalid Client ID']);
  await assert.rejects(client.login({ clientId: 'inconnue' }), /connection closed/);
  const v = await vue();
  assert.deepEqual(v.poignee_de_main, { v: 1, client_id: 'inconnue' });
  assert.equal(v.commandes.length, 0);
}

(async () => {
  for (const essai of [echangeComplet, commandeRefusee, applicationRefusee]) {
    await essai();
    console.log(`ok ${essai.name}`);
  }
  process.exit(0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
