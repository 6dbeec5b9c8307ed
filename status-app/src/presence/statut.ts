// The two presence lines the page asks the shell to show in Discord: the
// user's settings, the dashboard's location, and the style tables.

import { INVITATION_DISCORD, ORIGINE_DU_SERVICE } from '../config';
import { t } from '../commun/langue';
import type { StatutDiscord } from '../pont/shell';

export type Facon = 'simple' | 'phrase' | 'detendu';
export interface ReglagesDuStatut {
  actif: boolean;
  facon: Facon;
  nomDuBot: boolean;
}
export const CLE_DU_STATUT = 'quillmoor.statutDiscord';

export const NOMS_DES_FACONS: Record<Facon, string> = {
  simple: 'Simple',
  phrase: 'En toutes lettres',
  detendu: 'Détendu',
};

export type Section =
  | 'accueil'
  | 'orlane'
  | 'boutique'
  | 'abonnements'
  | 'factures'
  | 'logs'
  | 'support'
  | 'parametres';

export interface Emplacement {
  section: Section;
  bot?: { nom: string | null; vue: string; module: string | null } | undefined;
}

export function lireLesReglages(texte: string | null): ReglagesDuStatut {
  let brut: unknown = null;
  try {
    brut = texte === null ? null : JSON.parse(texte);
  } catch {
    brut = null;
  }
  const r = (typeof brut === 'object' && brut !== null ? brut : {}) as Record<string, unknown>;
  const facon = r['facon'];
  return {
    actif: r['actif'] !== false,
    facon: facon === 'phrase' || facon === 'detendu' ? facon : 'simple',
    nomDuBot: r['nomDuBot'] !== false,
  };
}

const SECTIONS: Record<Section, Record<Facon, string>> = {
  accueil: { simple: 'Accueil', phrase: "Sur l'accueil", detendu: 'Fait le tour de ses bots' },
  orlane: { simple: 'Orlane', phrase: 'Discute avec Orlane', detendu: 'Papote avec Orlane' },
  boutique: { simple: 'Boutique', phrase: 'Dans la boutique', detendu: 'Fait les boutiques' },
  abonnements: {
    simple: 'Abonnements',
    phrase: 'Regarde ses abonnements',
    detendu: 'Jette un œil à ses abonnements',
  },
  factures: { simple: 'Factures', phrase: 'Consulte ses factures', detendu: 'Range ses factures' },
  logs: { simple: 'Logs', phrase: 'Lit les logs', detendu: 'Épluche les logs' },
  support: { simple: 'Support', phrase: 'Au support', detendu: 'Demande un coup de main' },
  parametres: { simple: 'Réglages', phrase: 'Dans les réglages', detendu: 'Bidouille les réglages' },
};

// "{}" stands for the bot's or the module's name; null for "the name itself".
const BOTS: Record<'nomme' | 'anonyme' | 'profil' | 'unModule' | 'modules', Record<Facon, string | null>> = {
  nomme: { simple: null, phrase: 'Règle {}', detendu: 'Bichonne {}' },
  anonyme: { simple: 'Un bot', phrase: 'Règle un bot', detendu: 'Bichonne un bot' },
  profil: { simple: 'Profil du bot', phrase: 'Son profil', detendu: 'Lui refait une beauté' },
  unModule: { simple: null, phrase: 'Module {}', detendu: 'Côté {}' },
  modules: { simple: 'Modules', phrase: 'Ses modules', detendu: 'Fait le tour des modules' },
};

const texte = (modele: string | null, nom: string) => (modele === null ? nom : t(modele, nom));

export function lignesDuStatut(
  emplacement: Emplacement | null,
  reglages: ReglagesDuStatut,
): { details: string | null; etat: string | null } {
  if (emplacement === null) return { details: null, etat: null };
  const f = reglages.facon;
  const bot = emplacement.bot;
  if (bot === undefined) return { details: t(SECTIONS[emplacement.section][f]), etat: null };
  const details =
    bot.nom !== null && bot.nom !== '' && reglages.nomDuBot
      ? texte(BOTS.nomme[f], bot.nom)
      : t(BOTS.anonyme[f]!);
  let etat: string | null = null;
  if (bot.vue === 'profil') etat = t(BOTS.profil[f]!);
  else if (bot.vue === 'modules')
    etat = bot.module !== null && bot.module !== '' ? texte(BOTS.unModule[f], bot.module) : t(BOTS.modules[f]!);
  return { details, etat };
}

export function boutonsDuStatut(): [string, string][] {
  return [
    ['Télécharger', `${ORIGINE_DU_SERVICE}/telecharger`],
    ['Support', INVITATION_DISCORD],
  ];
}

export function statutPour(emplacement: Emplacement | null, reglages: ReglagesDuStatut): StatutDiscord {
  return { actif: reglages.actif, ...lignesDuStatut(emplacement, reglages), boutons: boutonsDuStatut() };
}

