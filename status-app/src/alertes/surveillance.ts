// Bot outage alerts: the settings, the per-bot and per-service state machines
// and the texts of their notifications. Pure: the caller sends what comes back.

import { pluriel, t } from '../commun/langue';

export interface ReglagesDesAlertes {
  actif: boolean;
  minutes: number;
}
export const CLE_DES_ALERTES = 'quillmoor.alertes';
export const MINUTES_PAR_DEFAUT = 5;

// A delay of 1 to 60 minutes, rounded; anything else is no delay.
export function minutesLues(valeur: unknown): number | null {
  return typeof valeur === 'number' && Number.isFinite(valeur) && valeur >= 1 && valeur <= 60 ? Math.round(valeur) : null;
}

export function minutesValables(valeur: unknown): number {
  return minutesLues(valeur) ?? MINUTES_PAR_DEFAUT;
}

// The service's delay from its answer: none when the answer holds no usable one,
// so a broken answer never replaces the user's own choice.
export function minutesDuService(reponse: unknown): number | null {
  return typeof reponse === 'object' && reponse !== null ? minutesLues((reponse as { minutes?: unknown }).minutes) : null;
}

export function lireLesAlertes(texte: string | null): ReglagesDesAlertes {
  let brut: unknown = null;
  try {
    brut = texte === null ? null : JSON.parse(texte);
  } catch {
    brut = null;
  }
  const r = (typeof brut === 'object' && brut !== null ? brut : {}) as Record<string, unknown>;
  return { actif: r['actif'] !== false, minutes: minutesValables(r['minutes']) };
}

export interface Bot {
  id: string | number;
  nom: string;
  demarre: boolean;
  en_ligne: boolean;
  derniere_erreur?: string | null | undefined;
}

export interface Notification {
  titre: string;
  corps: string;
}

const ERREURS: Record<string, string> = {
  jeton_invalide: "Discord refuse le jeton du bot : il faut le renouveler dans le portail développeur.",
  intents_manquants: 'Le bot demande des intentions privilégiées que Discord ne lui accorde pas.',
  plantage: "Le bot s'est arrêté sur une erreur de son code.",
  memoire: 'Le bot a dépassé la mémoire de son offre.',
  discord_indisponible: 'Discord ne répond pas au bot.',
};

export function traduireLErreur(code: string): string {
  const connue = ERREURS[code.toLowerCase()];
  return connue === undefined ? t('Erreur « {} ».', code) : t(connue);
}

const minutes = (n: number) =>
  pluriel(n, 'Démarré, mais absent de Discord depuis {} minute.', 'Démarré, mais absent de Discord depuis {} minutes.');

export const TEXTES_DES_ALERTES = {
  eteint: (nom: string, erreur: string): Notification => ({ titre: t("{} s'est éteint", nom), corps: traduireLErreur(erreur) }),
  enPanne: (nom: string, erreur: string): Notification => ({ titre: t('{} est en panne', nom), corps: traduireLErreur(erreur) }),
  revenu: (nom: string): Notification => ({
    titre: t('{} est revenu', nom),
    corps: t('Discord le voit de nouveau en ligne.'),
  }),
  muet: (nom: string, n: number): Notification => ({ titre: t('{} ne répond plus', nom), corps: t(minutes(n), n) }),
  serviceMuet: (n: number): Notification => ({
    titre: t('Quillmoor est injoignable'),
    corps:
      t(pluriel(n, 'Aucune réponse depuis {} minute. ', 'Aucune réponse depuis {} minutes. '), n) +
      t("L'état affiché n'est plus à jour : vos bots tournent peut-être encore, ou plus du tout."),
  }),
  serviceRevenu: (): Notification => ({
    titre: t('Quillmoor répond de nouveau'),
    corps: t("L'état de vos bots est à jour."),
  }),
  activees: (): Notification => ({
    titre: t('Alertes activées'),
    corps: t("Les alertes de vos bots s'afficheront ainsi, tant que l'application est ouverte."),
  }),
  version: (version: string): Notification => ({
    titre: t('Quillmoor {} est disponible', version),
    corps: t("Ouvrez l'application : l'icône verte de l'en-tête l'installe."),
  }),
};

interface EtatDuBot {
  depuis: number;
  prevenu: boolean;
  erreur: string | null;
  nom: string;
  demarrait: boolean | undefined;
}

const MINUTE_MS = 60_000;

export class Surveillance {
  private readonly bots = new Map<string, EtatDuBot>();
  private muetDepuis = 0;
  private servicePrevenu = false;

  // `minuteMs`: how long a minute of the thresholds lasts (shorter on a test
  // build's faster clock).
  constructor(private readonly minuteMs: number = MINUTE_MS) {}

  private minutesEntre(debut: number, fin: number): number {
    return Math.round((fin - debut) / this.minuteMs);
  }

  surLesBots(liste: Bot[], maintenant: number, reglages: ReglagesDesAlertes): Notification[] {
    const aEnvoyer: Notification[] = [];
    const envoyer = (n: Notification) => {
      if (reglages.actif) aEnvoyer.push(n);
    };
    const presents = new Set(liste.map((b) => String(b.id)));
    for (const id of [...this.bots.keys()]) if (!presents.has(id)) this.bots.delete(id);

    for (const bot of liste) {
      const id = String(bot.id);
      let e = this.bots.get(id);
      if (e === undefined) {
        e = { depuis: 0, prevenu: false, erreur: null, nom: '', demarrait: undefined };
        this.bots.set(id, e);
      }
      e.nom = bot.nom === '' ? t('Un bot') : bot.nom;
      const erreur = bot.derniere_erreur ?? null;

      if (!bot.demarre && e.demarrait === true && erreur !== null && erreur !== e.erreur) {
        e.erreur = erreur;
        envoyer(TEXTES_DES_ALERTES.eteint(e.nom, erreur));
      }
      e.demarrait = bot.demarre;
      if (bot.demarre && erreur !== null && erreur !== e.erreur) {
        e.erreur = erreur;
        if (!bot.en_ligne) envoyer(TEXTES_DES_ALERTES.enPanne(e.nom, erreur));
      }
      if (erreur === null) e.erreur = null;

      if (!(bot.demarre && !bot.en_ligne)) {
        if (e.prevenu && bot.demarre) envoyer(TEXTES_DES_ALERTES.revenu(e.nom));
        e.depuis = 0;
        e.prevenu = false;
        continue;
      }
      if (e.depuis === 0) e.depuis = maintenant;
      const silence = this.minutesEntre(e.depuis, maintenant);
      if (!e.prevenu && silence >= reglages.minutes) {
        e.prevenu = true;
        envoyer(TEXTES_DES_ALERTES.muet(e.nom, silence));
      }
    }
    return aEnvoyer;
  }

  surLeService(repondu: boolean, maintenant: number, reglages: ReglagesDesAlertes): Notification[] {
    if (repondu) {
      const revenu = this.servicePrevenu && reglages.actif;
      this.muetDepuis = 0;
      this.servicePrevenu = false;
      return revenu ? [TEXTES_DES_ALERTES.serviceRevenu()] : [];
    }
    if (this.muetDepuis === 0) this.muetDepuis = maintenant;
    const silence = this.minutesEntre(this.muetDepuis, maintenant);
    if (this.servicePrevenu || silence < reglages.minutes) return [];
    this.servicePrevenu = true;
    return reglages.actif ? [TEXTES_DES_ALERTES.serviceMuet(silence)] : [];
  }

  oublier(): void {
    this.bots.clear();
    this.muetDepuis = 0;
    this.servicePrevenu = false;
  }
}

export const CLE_DE_LA_VERSION_ANNONCEE = 'quillmoor.bureau.maj-annoncee';

// Once per version; a failed notification stores nothing so the next check tries again.
export async function annoncerLaVersion(
  version: string,
  notifier: (n: Notification) => Promise<unknown>,
  stockage: Storage = localStorage,
): Promise<boolean> {
  if (stockage.getItem(CLE_DE_LA_VERSION_ANNONCEE) === version) return false;
  try {
    await notifier(TEXTES_DES_ALERTES.version(version));
  } catch {
    return false;
  }
  try {
    stockage.setItem(CLE_DE_LA_VERSION_ANNONCEE, version);
  } catch {
    // Announced again next time: better than never.
  }
  return true;
}
