import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, beforeEach, test } from 'node:test';
import { creerLeService, DUREES } from '../service.js';

let maintenant = Date.UTC(2025, 0, 6, 9, 0);
const { gerer, controle } = creerLeService({ horloge: () => maintenant, cyclesDesBots: true });
let base;
const serveur = createServer(gerer);
before(() => new Promise((fin) => serveur.listen(0, '127.0.0.1', () => fin((base = `http://127.0.0.1:${serveur.address().port}`)))));
after(() => serveur.close());
beforeEach(() => controle.reinitialiser());

const appel = async (methode, chemin, corps, jeton) => {
  const r = await fetch(base + chemin, {
    method: methode,
    headers: { 'Content-Type': 'application/json', ...(jeton ? { Authorization: `Bearer ${jeton}` } : {}) },
    body: corps === undefined ? undefined : JSON.stringify(corps),
  });
  const texte = await r.text();
  return { status: r.status, corps: texte === '' ? null : JSON.parse(texte) };
};

// RFC 7636, appendix B.
const VERIFICATEUR = 'dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk';
const DEFI = 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM';

async function codeAutorise() {
  const r = await fetch(`${base}/account/bureau/autoriser`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `code_challenge=${DEFI}`,
  });
  const page = await r.text();
  const lien = /id="lien" href="([^"]+)"/.exec(page)[1].replace(/&amp;/g, '&');
  return decodeURIComponent(/code=(.*)$/.exec(lien)[1]);
}

test('échange du code : la bonne preuve une seule fois, sinon les messages que la page reconnaît', async () => {
  const code = await codeAutorise();
  assert.match(code, /^[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+$/);
  assert.deepEqual((await appel('POST', '/api/mobile/auth/exchange', { code, code_verifier: 'x'.repeat(43) })).corps, {
    error: 'Vérification PKCE échouée',
  });
  const ok = await appel('POST', '/api/mobile/auth/exchange', { code, code_verifier: VERIFICATEUR });
  assert.equal(ok.status, 200);
  assert.equal(ok.corps.account.nom, 'Camille');
  assert.deepEqual((await appel('POST', '/api/mobile/auth/exchange', { code, code_verifier: VERIFICATEUR })).corps, { error: 'Code invalide' });
  assert.equal((await appel('GET', '/api/account/me', undefined, ok.corps.token)).corps.account.id, 'u-1');

  const vieux = await codeAutorise();
  maintenant += DUREES.code + 1;
  assert.deepEqual((await appel('POST', '/api/mobile/auth/exchange', { code: vieux, code_verifier: VERIFICATEUR })).corps, { error: 'Code expiré' });
});

test('connexion par le navigateur : l’état de l’application revient avec le code', async () => {
  const etat = 'AbCdEfGhIjKlMnOpQrStUv';
  const page = await (await fetch(`${base}/account/bureau?code_challenge=${DEFI}&state=${etat}`)).text();
  assert.match(page, new RegExp(`name="state" value="${etat}"`));
  const r = await fetch(`${base}/account/bureau/autoriser`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `code_challenge=${DEFI}&state=${etat}`,
  });
  const lien = /id="lien" href="([^"]+)"/.exec(await r.text())[1].replace(/&amp;/g, '&');
  assert.match(lien, new RegExp(`^brenvik://auth/callback\\?code=[A-Za-z0-9_.%-]+&state=${etat}$`));
  assert.equal((await fetch(`${base}/account/bureau?code_challenge=${DEFI}&state=%3Cb%3E`)).status, 400);
});

test('jeton inconnu : pas de compte ; révoqué : 401 de fin de session sur le reste', async () => {
  const { corps } = await appel('POST', '/demo/jeton');
  assert.equal((await appel('GET', '/api/client/bots', undefined, corps.token)).status, 200);
  controle.revoquer();
  assert.deepEqual((await appel('GET', '/api/account/me', undefined, corps.token)).corps, { account: null });
  assert.deepEqual(await appel('GET', '/api/client/bots', undefined, corps.token), { status: 401, corps: { error: 'Session révoquée' } });
  assert.deepEqual(await appel('GET', '/api/client/bots'), { status: 401, corps: { error: 'Non authentifié' } });
});

test('appairage : lu, revendiqué avec un nombre, approuvé avec un jeton ; mauvais secret refusé', async () => {
  const { corps: d } = await appel('POST', '/api/bureau/appairage', { plateforme: 'linux' });
  assert.equal(d.anneaux.length, 5);
  assert.ok(d.anneaux.every((a) => /^[01]+$/.test(a) && a.includes('0') && a.includes('1')));
  const etat = (connu) => appel('POST', `/api/bureau/appairage/${d.id}/jeton`, { secret: d.secret, ...(connu ? { connu } : {}) });
  assert.equal((await appel('POST', `/api/bureau/appairage/${d.id}/jeton`, { secret: 'non' })).status, 403);
  assert.deepEqual((await etat()).corps, { etat: 'attente' });

  // A long-poll on the known state is answered as soon as the phone acts.
  const enAttente = etat('attente');
  controle.avancer(d.id, 'lire');
  assert.deepEqual((await enAttente).corps, { etat: 'lu' });
  controle.avancer(d.id, 'revendiquer');
  const revendique = (await etat('lu')).corps;
  assert.equal(revendique.etat, 'revendique');
  assert.equal(typeof revendique.nombre, 'number');
  controle.avancer(d.id, 'approuver');
  const approuve = (await etat('revendique')).corps;
  assert.equal(approuve.etat, 'approuve');
  assert.equal(approuve.account.nom, 'Camille');
  assert.equal((await appel('GET', '/api/account/me', undefined, approuve.token)).corps.account.nom, 'Camille');
});

test('un code jamais lu expire : 410', async () => {
  const { corps: d } = await appel('POST', '/api/bureau/appairage', { plateforme: 'autre' });
  maintenant += DUREES.appairageNonLu + 1;
  assert.deepEqual(await appel('POST', `/api/bureau/appairage/${d.id}/jeton`, { secret: d.secret }), { status: 410, corps: { etat: 'expire' } });
});

test('Gazette disparaît de Discord sept minutes sur dix ; le service muet ferme la connexion', async () => {
  const { corps } = await appel('POST', '/demo/jeton');
  const gazette = async () => (await appel('GET', '/api/client/bots', undefined, corps.token)).corps.bots.find((b) => b.id === 1);
  const vus = [];
  for (let i = 0; i < 10; i++) {
    vus.push((await gazette()).en_ligne);
    maintenant += 60_000;
  }
  assert.equal(vus.filter((v) => !v).length, 7);
  controle.muet(true);
  await assert.rejects(appel('GET', '/api/client/bots', undefined, corps.token));
});

test('sur une horloge 60 fois plus rapide, le cycle de Gazette dure dix secondes', async () => {
  let t = Date.UTC(2025, 0, 6, 9, 0);
  const rapide = creerLeService({ horloge: () => t, echelleDuTemps: 60 });
  const jeton = rapide.controle.jeton();
  const autre = createServer(rapide.gerer);
  await new Promise((fin) => autre.listen(0, '127.0.0.1', fin));
  try {
    const vus = [];
    for (let i = 0; i < 10; i++) {
      const r = await fetch(`http://127.0.0.1:${autre.address().port}/api/client/bots`, { headers: { Authorization: `Bearer ${jeton}` } });
      vus.push((await r.json()).bots.find((b) => b.id === 1).en_ligne);
      t += 1_000;
    }
    assert.deepEqual(vus, [true, true, true, false, false, false, false, false, false, false]);
  } finally {
    autre.close();
  }
});

test('mises à jour : 204 tant que rien n’est publié', async () => {
  assert.equal((await fetch(`${base}/updates/latest.json`)).status, 204);
  assert.equal((await fetch(`${base}/updates/interface.json`)).status, 204);
  controle.publier({ version: '0.1.175', platforms: {} });
  assert.equal((await appel('GET', '/updates/latest.json')).corps.version, '0.1.175');
});
