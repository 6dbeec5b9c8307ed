// The demo service: every endpoint the desktop pages and the shell use, with
// demo data kept in memory. `creerLeService` returns a request handler and a
// control object; time comes from `horloge` so tests can move it.

import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { pageDAutorisation, pageDeConnexion, pageDInscription, pageDuTelephone } from './pages.js';

const b64url = (octets) => octets.toString('base64url');
const defiS256 = (verificateur) => b64url(createHash('sha256').update(verificateur).digest());
// The application's state for a browser sign-in, when it sends one.
const ETAT = /^([A-Za-z0-9_-]{22,128})?$/;

export const DUREES = {
  code: 5 * 60_000, // a browser code
  appairageNonLu: 90_000,
  appairageLu: 120_000,
  attenteLongue: 8_000, // pairing long-poll when the state did not change
};

const COMPTE = { id: 'u-1', nom: 'Camille', email: 'camille@exemple.fr', avatar: null, offre: 'Premium' };

function botsDeDemo() {
  const modules = (bienvenue) => [
    { cle: 'bienvenue', nom: 'Bienvenue', description: 'Accueille les nouveaux membres.', actif: true, message: bienvenue },
    { cle: 'moderation', nom: 'Modération', description: 'Filtre les liens et le spam.', actif: true, message: 'Merci de rester courtois.' },
    { cle: 'niveaux', nom: 'Niveaux', description: "Récompense l'activité.", actif: false, message: 'Bravo {membre}, niveau {niveau} !' },
  ];
  return [
    { id: 1, nom: 'Gazette', demarre: true, en_ligne: true, derniere_erreur: null, avatar_couleur: '#5865f2', description: 'Publie les nouvelles du serveur chaque matin.', serveurs: 3, membres: 1840, cree_le: '2024-03-12', modules: modules('Bienvenue sur le serveur, {membre} !'), cycle: 'clignote' },
    { id: 2, nom: 'Plume', demarre: true, en_ligne: true, derniere_erreur: null, avatar_couleur: '#3ba55d', description: 'Modère les salons et répond aux questions fréquentes.', serveurs: 1, membres: 312, cree_le: '2024-09-02', modules: modules('Salut {membre}, lis le règlement !') },
    { id: 3, nom: 'Tempête', demarre: false, en_ligne: false, derniere_erreur: 'jeton_invalide', avatar_couleur: '#ed4245', description: 'Annonce les parties de la communauté.', serveurs: 2, membres: 96, cree_le: '2025-01-20', modules: modules('Une nouvelle tempête arrive : {membre} !') },
    { id: 4, nom: '', partage: true, demarre: true, en_ligne: true, derniere_erreur: null, avatar_couleur: '#f0b232', description: 'Un bot partagé avec vous par un autre compte.', serveurs: 1, membres: 48, cree_le: '2025-05-05', modules: modules('Bienvenue !') },
  ];
}

const publicDuBot = ({ cycle: _c, modules: _m, description: _d, serveurs: _s, membres: _mb, cree_le: _cl, ...b }) => b;

// `echelleDuTemps`: how many times faster than real time the bots' states
// change, to go with a test build of the pages whose alert watch runs faster.
export function creerLeService({ horloge = () => Date.now(), logo = null, dossierDesMaj = null, telephoneAuto = false, cyclesDesBots = true, debitDesMaj = null, echelleDuTemps = 1 } = {}) {
  const debut = horloge();
  let bots = botsDeDemo();
  const jetons = new Map(); // token → account id
  const codes = new Map(); // code → { defi, expire, utilise }
  const appairages = new Map(); // id → { ... }
  const attentes = new Set(); // pending long-polls to wake
  let muet = false;
  let alertes = { minutes: 5 };
  let preferences = { langue: 'fr' };
  let versionPubliee = null; // release document, or null for 204

  const reveiller = () => {
    for (const f of [...attentes]) f();
  };

  // "Gazette" drops off Discord for 7 minutes in every 10, so alerts can be seen.
  function etatDuBot(b) {
    if (!cyclesDesBots || b.cycle !== 'clignote' || !b.demarre) return b;
    const minute = Math.floor(((horloge() - debut) * echelleDuTemps) / 60_000) % 10;
    return { ...b, en_ligne: minute < 3 };
  }

  function nouveauJeton() {
    const jeton = b64url(randomBytes(32));
    jetons.set(jeton, COMPTE.id);
    return jeton;
  }

  function etatDeLAppairage(a) {
    const maintenant = horloge();
    if (a.etat === 'attente' && maintenant > a.cree + DUREES.appairageNonLu) a.etat = 'expire';
    if ((a.etat === 'lu' || a.etat === 'revendique') && maintenant > a.lu + DUREES.appairageLu) a.etat = 'expire';
    return a.etat;
  }

  function avancer(id, etape) {
    const a = appairages.get(id);
    if (a === undefined) return false;
    etatDeLAppairage(a);
    if (etape === 'lire' && a.etat === 'attente') Object.assign(a, { etat: 'lu', lu: horloge() });
    else if (etape === 'revendiquer' && (a.etat === 'lu' || a.etat === 'attente')) Object.assign(a, { etat: 'revendique', lu: a.lu ?? horloge() });
    else if (etape === 'approuver' && a.etat !== 'expire' && a.etat !== 'refuse') a.etat = 'approuve';
    else if (etape === 'refuser' && a.etat !== 'expire') a.etat = 'refuse';
    else if (etape === 'expirer') a.etat = 'expire';
    else return false;
    reveiller();
    return true;
  }

  const controle = {
    reinitialiser() {
      bots = botsDeDemo();
      jetons.clear();
      codes.clear();
      appairages.clear();
      muet = false;
      alertes = { minutes: 5 };
      preferences = { langue: 'fr' };
      versionPubliee = null;
    },
    jeton: nouveauJeton,
    revoquer: () => jetons.clear(),
    muet: (oui) => (muet = oui),
    bot(id, changement) {
      bots = bots.map((b) => (b.id === Number(id) ? { ...b, ...changement, cycle: undefined } : b));
    },
    avancer,
    appairages: () => [...appairages.values()].map((a) => ({ id: a.id, etat: etatDeLAppairage(a), nombre: a.nombre, plateforme: a.plateforme })),
    publier: (document) => (versionPubliee = document),
  };

  if (telephoneAuto) {
    // A phone that reads, claims and approves each code by itself.
    setInterval(() => {
      for (const a of appairages.values()) {
        const age = horloge() - a.cree;
        if (a.etat === 'attente' && age > 4_000) avancer(a.id, 'lire');
        else if (a.etat === 'lu' && age > 7_000) avancer(a.id, 'revendiquer');
        else if (a.etat === 'revendique' && age > 12_000) avancer(a.id, 'approuver');
      }
    }, 500).unref();
  }

  async function lireLeCorps(req) {
    const morceaux = [];
    let taille = 0;
    for await (const m of req) {
      taille += m.length;
      if (taille > 1_000_000) throw new Error('trop gros');
      morceaux.push(m);
    }
    return Buffer.concat(morceaux).toString('utf8');
  }

  function json(res, statut, valeur) {
    const corps = JSON.stringify(valeur);
    res.writeHead(statut, { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(corps);
  }
  const html = (res, statut, texte) => {
    res.writeHead(statut, {
      'Content-Type': 'text/html; charset=utf-8',
      'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; form-action 'self'; base-uri 'none'",
      'Cache-Control': 'no-store',
    });
    res.end(texte);
  };

  function compteDe(req) {
    const m = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
    return m !== null && jetons.has(m[1]) ? { compte: COMPTE, jeton: m[1] } : m === null ? null : { compte: null, jeton: m[1] };
  }

  async function traiter(req, res) {
    const url = new URL(req.url, 'https://demo.invalid');
    const chemin = url.pathname;
    const methode = req.method;
    const route = (m, motif) => {
      if (m !== methode) return null;
      return typeof motif === 'string' ? (motif === chemin ? [] : null) : motif.exec(chemin)?.slice(1) ?? null;
    };
    let p;
    const corps = methode === 'GET' || methode === 'HEAD' ? '' : await lireLeCorps(req);
    let donnees = {};
    if (corps !== '' && req.headers['content-type']?.startsWith('application/json')) {
      try {
        donnees = JSON.parse(corps);
      } catch {
        return json(res, 400, { error: 'JSON illisible' });
      }
    } else if (corps !== '') {
      donnees = Object.fromEntries(new URLSearchParams(corps));
    }

    // ---- demo controls (tests and demonstrations)
    if (chemin.startsWith('/demo/')) {
      if (route('POST', '/demo/reinitialiser')) return controle.reinitialiser(), json(res, 200, {});
      if (route('POST', '/demo/jeton')) return json(res, 200, { token: nouveauJeton() });
      if (route('POST', '/demo/revoquer')) return controle.revoquer(), json(res, 200, {});
      if (route('POST', '/demo/service')) return controle.muet(donnees.muet === true), json(res, 200, { muet });
      if ((p = route('POST', /^\/demo\/bots\/(\d+)$/))) return controle.bot(p[0], donnees), json(res, 200, {});
      if ((p = route('POST', /^\/demo\/appairage\/([^/]+)\/(lire|revendiquer|approuver|refuser|expirer)$/))) {
        const fait = avancer(decodeURIComponent(p[0]), p[1]);
        if (req.headers.accept?.includes('text/html')) {
          res.writeHead(303, { Location: '/demo/telephone' });
          return res.end();
        }
        return json(res, fait ? 200 : 409, { ok: fait });
      }
      if (route('GET', '/demo/appairages')) return json(res, 200, { appairages: controle.appairages() });
      if (route('GET', '/demo/telephone')) return html(res, 200, pageDuTelephone(controle.appairages()));
      if (route('POST', '/demo/maj')) return controle.publier(donnees.document ?? null), json(res, 200, {});
      return json(res, 404, { error: 'Contrôle inconnu' });
    }

    // ---- static and update documents (no sign-in)
    if (route('GET', '/logo.png')) {
      if (logo === null) return json(res, 404, { error: 'Pas de logo' });
      res.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'max-age=3600' });
      return res.end(logo);
    }
    if ((p = route('GET', /^\/updates\/(latest\.json|interface\.json)$/))) {
      if (p[0] === 'latest.json' && versionPubliee !== null) return json(res, 200, versionPubliee);
      if (dossierDesMaj !== null) {
        try {
          const texte = await readFile(new URL(p[0], dossierDesMaj));
          res.writeHead(200, { 'Content-Type': 'application/json' });
          return res.end(texte);
        } catch {
          // None published: no update.
        }
      }
      res.writeHead(204);
      return res.end();
    }
    if ((p = route('GET', /^\/updates\/fichiers\/([A-Za-z0-9._-]+)$/)) && dossierDesMaj !== null) {
      try {
        const octets = await readFile(new URL(`fichiers/${p[0]}`, dossierDesMaj));
        res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': octets.length });
        if (debitDesMaj === null) return res.end(octets);
        // At a set rate (bytes per second), so that a download's progress can be watched.
        const morceau = 65536;
        const pause = (morceau / debitDesMaj) * 1000;
        for (let debut = 0; debut < octets.length && !res.destroyed; debut += morceau) {
          res.write(octets.subarray(debut, debut + morceau));
          await new Promise((fin) => setTimeout(fin, pause));
        }
        return res.end();
      } catch {
        return json(res, 404, { error: 'Fichier introuvable' });
      }
    }

    // ---- browser sign-in pages
    if (route('GET', '/account/bureau')) {
      const defi = url.searchParams.get('code_challenge') ?? '';
      // The application's state goes back with the code, unchanged.
      const etat = url.searchParams.get('state') ?? '';
      if (!/^[A-Za-z0-9_-]{43}$/.test(defi) || !ETAT.test(etat)) {
        return html(res, 400, pageDeConnexion(null, 'Ce lien de connexion est incomplet. Relancez-la depuis l’application.'));
      }
      return html(res, 200, pageDeConnexion(defi, null, etat));
    }
    if (route('POST', '/account/bureau/autoriser')) {
      const defi = String(donnees.code_challenge ?? '');
      const etat = String(donnees.state ?? '');
      if (!/^[A-Za-z0-9_-]{43}$/.test(defi) || !ETAT.test(etat)) {
        return html(res, 400, pageDeConnexion(null, 'Ce lien de connexion est incomplet.'));
      }
      const code = `${b64url(randomBytes(9))}.${b64url(randomBytes(24))}`;
      codes.set(code, { defi, expire: horloge() + DUREES.code, utilise: false });
      const lien = `brenvik://auth/callback?code=${encodeURIComponent(code)}${etat === '' ? '' : `&state=${etat}`}`;
      return html(res, 200, pageDAutorisation(lien, code));
    }
    if (route('GET', '/account/login')) {
      const suite = url.searchParams.get('next') ?? '/';
      return html(res, 200, pageDInscription(suite.startsWith('/') && !suite.startsWith('//') ? suite : '/'));
    }

    // ---- API
    if (!chemin.startsWith('/api/')) return json(res, 404, { error: 'Page introuvable' });
    if (muet && chemin !== '/api/mobile/auth/exchange') {
      // The service stops answering: the connection closes without a reply.
      req.socket.destroy();
      return;
    }

    if (route('GET', '/api/csrf')) return json(res, 200, { csrfToken: b64url(randomBytes(16)) });

    if (route('POST', '/api/mobile/auth/exchange')) {
      const { code, code_verifier: verificateur } = donnees;
      const c = typeof code === 'string' ? codes.get(code) : undefined;
      if (c === undefined || c.utilise) return json(res, 400, { error: 'Code invalide' });
      if (horloge() > c.expire) return json(res, 400, { error: 'Code expiré' });
      if (typeof verificateur !== 'string' || defiS256(verificateur) !== c.defi) return json(res, 400, { error: 'Vérification PKCE échouée' });
      c.utilise = true;
      return json(res, 200, { token: nouveauJeton(), account: COMPTE });
    }

    if (route('POST', '/api/bureau/appairage')) {
      const id = randomUUID();
      const longueurs = [8, 12, 16, 20, 24];
      const anneaux = longueurs.map((n) => {
        let bits = '';
        while (!bits.includes('0') || !bits.includes('1')) bits = [...randomBytes(n)].map((o) => (o & 1 ? '1' : '0')).join('');
        return bits;
      });
      const a = { id, secret: b64url(randomBytes(24)), anneaux, etat: 'attente', cree: horloge(), lu: null, nombre: 10 + (randomBytes(1)[0] % 90), plateforme: String(donnees.plateforme ?? 'autre') };
      appairages.set(id, a);
      return json(res, 200, { id, secret: a.secret, anneaux });
    }
    if ((p = route('POST', /^\/api\/bureau\/appairage\/([^/]+)\/jeton$/))) {
      const a = appairages.get(decodeURIComponent(p[0]));
      if (a === undefined) return json(res, 404, { error: 'Demande inconnue' });
      if (donnees.secret !== a.secret) return json(res, 403, { error: 'Secret invalide' });
      // Held until the state changes from the one the page knows, or a while.
      if (typeof donnees.connu === 'string' && etatDeLAppairage(a) === donnees.connu) {
        await new Promise((fin) => {
          const reveil = () => {
            attentes.delete(reveil);
            clearTimeout(minuterie);
            fin();
          };
          const minuterie = setTimeout(reveil, DUREES.attenteLongue);
          attentes.add(reveil);
          req.on('close', reveil);
        });
      }
      const etat = etatDeLAppairage(a);
      if (etat === 'expire') return json(res, 410, { etat: 'expire' });
      if (etat === 'revendique') return json(res, 200, { etat, nombre: a.nombre });
      if (etat === 'approuve') {
        appairages.delete(a.id);
        return json(res, 200, { etat, token: nouveauJeton(), account: COMPTE });
      }
      return json(res, 200, { etat });
    }

    const qui = compteDe(req);
    if (route('GET', '/api/account/me')) return json(res, 200, { account: qui?.compte ?? null });
    if (qui === null) return json(res, 401, { error: 'Non authentifié' });
    if (qui.compte === null) return json(res, 401, { error: 'Session révoquée' });

    if (route('POST', '/api/account/logout')) return jetons.delete(qui.jeton), json(res, 200, {});
    if (route('GET', '/api/account/preferences')) return json(res, 200, preferences);
    if (route('PUT', '/api/account/preferences')) {
      if (donnees.langue !== 'fr' && donnees.langue !== 'en') return json(res, 400, { error: 'Langue inconnue' });
      preferences = { langue: donnees.langue };
      return json(res, 200, preferences);
    }
    if (route('GET', '/api/client/alertes')) return json(res, 200, alertes);
    if (route('PUT', '/api/client/alertes')) {
      const m = Number(donnees.minutes);
      if (!Number.isInteger(m) || m < 1 || m > 60) return json(res, 400, { error: 'Durée invalide' });
      alertes = { minutes: m };
      return json(res, 200, alertes);
    }
    if (route('GET', '/api/client/bots')) return json(res, 200, { bots: bots.map((b) => publicDuBot(etatDuBot(b))) });
    if ((p = route('GET', /^\/api\/client\/bots\/(\d+)$/))) {
      const b = bots.find((x) => x.id === Number(p[0]));
      if (b === undefined) return json(res, 404, { error: 'Bot introuvable' });
      const { cycle: _c, ...fiche } = etatDuBot(b);
      return json(res, 200, { bot: fiche });
    }
    if ((p = route('POST', /^\/api\/client\/bots\/(\d+)\/(demarrer|arreter)$/))) {
      const b = bots.find((x) => x.id === Number(p[0]));
      if (b === undefined) return json(res, 404, { error: 'Bot introuvable' });
      const demarre = p[1] === 'demarrer';
      controle.bot(b.id, { demarre, en_ligne: demarre, derniere_erreur: null });
      return json(res, 200, {});
    }
    if ((p = route('PUT', /^\/api\/client\/bots\/(\d+)\/modules\/([a-z]+)$/))) {
      const b = bots.find((x) => x.id === Number(p[0]));
      const m = b?.modules.find((x) => x.cle === p[1]);
      if (m === undefined) return json(res, 404, { error: 'Module introuvable' });
      if (typeof donnees.message !== 'string' || donnees.message.length > 2000) return json(res, 400, { error: 'Message invalide' });
      Object.assign(m, { message: donnees.message, actif: donnees.actif === true });
      return json(res, 200, { module: m });
    }
    return json(res, 404, { error: 'Ressource introuvable.' });
  }

  const gerer = (req, res) => {
    traiter(req, res).catch((e) => {
      if (!res.headersSent) json(res, 500, { error: 'Erreur du service de démo' });
      console.error('[service-demo]', e);
    });
  };
  return { gerer, controle };
}
