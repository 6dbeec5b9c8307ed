// The diagnostic report the shell gathers for a user's support: its rows as
// the settings show them, the text handed over, and the commands that hand it.

import { ANGLAIS } from '../commun/anglais';
import { t } from '../commun/langue';
import { invoquer } from '../pont/shell';

// English of the settings' diagnostic, joined to the pages' table when this
// screen loads: the first screen does not carry it.
export const ANGLAIS_DU_DIAGNOSTIC: Record<string, string> = {
  Diagnostic: 'Diagnostics',
  'Ce que l’application sait d’elle-même, à transmettre au support avec son journal.':
    'What the application knows about itself, to send to support with its log.',
  'Chargement…': 'Loading…',
  'Diagnostic indisponible.': 'Diagnostics unavailable.',
  'Copier le rapport': 'Copy the report',
  'Enregistrer le rapport…': 'Save the report…',
  'Ouvrir le dossier du journal': 'Open the log folder',
  'Rapport copié, avec les dernières lignes du journal.': 'Report copied, with the last lines of the log.',
  'Rapport enregistré.': 'Report saved.',
  Programme: 'Program',
  Système: 'System',
  'Interface servie': 'Interface served',
  'celle du programme': 'the one built into the program',
  '{}, à l’essai': '{}, on trial',
  'Interfaces téléchargées': 'Downloaded interfaces',
  aucune: 'none',
  'téléchargement coupé': 'downloads switched off',
  'confirmée : {}': 'confirmed: {}',
  'à l’essai : {} ({} lancements)': 'on trial: {} ({} launches)',
  'Interfaces refusées': 'Refused interfaces',
  'Dernière recherche de mise à jour': 'Last update check',
  'la version {} a échoué : {}': 'version {} failed: {}',
  'version {} en cours d’installation': 'version {} being installed',
  'rien depuis le lancement': 'none since launch',
  'Versions refusées ou annulées': 'Versions refused or undone',
  'Jeton de connexion': 'Sign-in token',
  'gardé par {}': 'kept by {}',
  'dans l’ancien fichier, pas encore dans {}': 'in the old file, not yet in {}',
  'aucun jeton gardé': 'no token kept',
  '{} verrouillé ou absent : {}': '{} locked or absent: {}',
  'Zone de notification': 'Notification area',
  présente: 'present',
  'absente : l’icône ne s’affiche pas': 'absent: the icon does not show',
  inconnu: 'unknown',
  'Liens {}://': '{}:// links',
  'ouverts par ce programme': 'opened by this program',
  'pas ouverts par ce programme : {}': 'not opened by this program: {}',
  Affichage: 'Display',
  'Moteur web': 'Web engine',
  Journal: 'Log',
  '{} (non écrit : {})': '{} (not written: {})',
  'raison absente du journal': 'reason not in the log',
  'Rapport du {}': 'Report of {}',
};
Object.assign(ANGLAIS, ANGLAIS_DU_DIAGNOSTIC);

export interface Refusee {
  version: string;
  raison: string | null;
}

// The shell's answer to "support:diagnostic".
export interface RapportDeDiagnostic {
  programme: { version: string; identifiant: string; systeme: string | null };
  interface: {
    servie: string | null;
    aLEssai: boolean;
    telechargement: boolean;
    stockees: string[];
    confirmee: string | null;
    essai: { version: string; lancements: number } | null;
    refusees: Refusee[];
    derniereLigne: string | null;
  };
  maj: {
    etape: { etape: string; version: string; part: number | null; erreur: string | null } | null;
    derniereLigne: string | null;
    refusees: Refusee[];
  };
  jeton: { nom: string | null; lieu: 'coffre' | 'fichier' | 'aucun' | 'indisponible'; erreur: string | null };
  plateau: { hote: boolean | null };
  liens: { schema: string; enregistres: boolean | null; detail: string | null };
  affichage: { serveur: string | null; moteur: string };
  journal: { fichier: string | null; erreur: string | null };
}

// Every French text the rows are made of; each has its English in anglais.ts.
export const TEXTES_DU_DIAGNOSTIC = {
  programme: 'Programme',
  systeme: 'Système',
  interface: 'Interface servie',
  embarquee: 'celle du programme',
  aLEssai: '{}, à l’essai',
  paquets: 'Interfaces téléchargées',
  aucun: 'aucune',
  telechargementCoupe: 'téléchargement coupé',
  confirmee: 'confirmée : {}',
  essai: 'à l’essai : {} ({} lancements)',
  interfacesRefusees: 'Interfaces refusées',
  maj: 'Dernière recherche de mise à jour',
  etapeEchec: 'la version {} a échoué : {}',
  etapeEnCours: 'version {} en cours d’installation',
  rien: 'rien depuis le lancement',
  versionsRefusees: 'Versions refusées ou annulées',
  jeton: 'Jeton de connexion',
  auCoffre: 'gardé par {}',
  dansLeFichier: 'dans l’ancien fichier, pas encore dans {}',
  pasDeJeton: 'aucun jeton gardé',
  coffreIndisponible: '{} verrouillé ou absent : {}',
  plateau: 'Zone de notification',
  hotePresent: 'présente',
  hoteAbsent: 'absente : l’icône ne s’affiche pas',
  inconnu: 'inconnu',
  liens: 'Liens {}://',
  liensIci: 'ouverts par ce programme',
  liensAilleurs: 'pas ouverts par ce programme : {}',
  affichage: 'Affichage',
  moteur: 'Moteur web',
  journal: 'Journal',
  journalErreur: '{} (non écrit : {})',
  aucuneRaison: 'raison absente du journal',
  titre: 'Diagnostic',
  dateDuRapport: 'Rapport du {}',
} as const;
const T = TEXTES_DU_DIAGNOSTIC;

export interface Rangee {
  titre: string;
  valeurs: string[];
}

// "<date> <process> [module] text" → "text, <date>": what a user reads.
function ligneLisible(ligne: string): string {
  const m = /^(\S+)Z \d+ \[[^\]]*\] (.*)$/.exec(ligne);
  if (m === null) return ligne;
  return `${m[2]} (${m[1]!.replace('T', ' ').replace(/\.\d+$/, '')} UTC)`;
}

// A journal line already names the version it is about.
function refusee(r: Refusee): string {
  if (r.raison === null) return `${r.version} : ${t(T.aucuneRaison)}`;
  const raison = ligneLisible(r.raison);
  return raison.startsWith(`${r.version} `) ? raison : `${r.version} : ${raison}`;
}
const refusees = (liste: Refusee[]): string[] => (liste.length === 0 ? [t(T.aucun)] : liste.map(refusee));

// The rows of the screen, in the page's language.
export function rangeesDuDiagnostic(r: RapportDeDiagnostic): Rangee[] {
  const i = r.interface;
  const paquets: string[] = [];
  if (!i.telechargement) paquets.push(t(T.telechargementCoupe));
  else {
    paquets.push(i.stockees.length === 0 ? t(T.aucun) : i.stockees.join(', '));
    if (i.confirmee !== null) paquets.push(t(T.confirmee, i.confirmee));
    if (i.essai !== null) paquets.push(t(T.essai, i.essai.version, i.essai.lancements));
  }
  const maj: string[] = [];
  const e = r.maj.etape;
  if (e?.etape === 'echec') maj.push(t(T.etapeEchec, e.version, e.erreur ?? ''));
  else if (e !== null) maj.push(t(T.etapeEnCours, e.version));
  maj.push(r.maj.derniereLigne === null ? t(T.rien) : ligneLisible(r.maj.derniereLigne));
  const coffre = r.jeton.nom ?? t(T.inconnu);
  const jeton = {
    coffre: t(T.auCoffre, coffre),
    fichier: t(T.dansLeFichier, coffre),
    aucun: t(T.pasDeJeton),
    indisponible: t(T.coffreIndisponible, coffre, r.jeton.erreur ?? t(T.inconnu)),
  }[r.jeton.lieu];
  const hote = r.plateau.hote === null ? t(T.inconnu) : t(r.plateau.hote ? T.hotePresent : T.hoteAbsent);
  const liens =
    r.liens.enregistres === null ? t(T.inconnu) : r.liens.enregistres ? t(T.liensIci) : t(T.liensAilleurs, r.liens.detail ?? '');
  const journal =
    r.journal.fichier === null ? t(T.inconnu) : r.journal.erreur === null ? r.journal.fichier : t(T.journalErreur, r.journal.fichier, r.journal.erreur);
  return [
    { titre: t(T.programme), valeurs: [`Quillmoor ${r.programme.version}`] },
    { titre: t(T.systeme), valeurs: [r.programme.systeme ?? t(T.inconnu)] },
    { titre: t(T.interface), valeurs: [i.servie === null ? t(T.embarquee) : i.aLEssai ? t(T.aLEssai, i.servie) : i.servie] },
    { titre: t(T.paquets), valeurs: paquets },
    { titre: t(T.interfacesRefusees), valeurs: refusees(i.refusees) },
    { titre: t(T.maj), valeurs: maj },
    { titre: t(T.versionsRefusees), valeurs: refusees(r.maj.refusees) },
    { titre: t(T.jeton), valeurs: [jeton] },
    { titre: t(T.plateau), valeurs: [hote] },
    { titre: t(T.liens, r.liens.schema), valeurs: [liens] },
    { titre: t(T.affichage), valeurs: [r.affichage.serveur ?? t(T.inconnu)] },
    { titre: t(T.moteur), valeurs: [r.affichage.moteur] },
    { titre: t(T.journal), valeurs: [journal] },
  ];
}

// The screen as text: the shell adds the journal's last lines to it.
export function texteDuDiagnostic(rangees: Rangee[], quand: Date): string {
  const lignes = [`Quillmoor — ${t(T.titre)}`, t(T.dateDuRapport, quand.toISOString()), ''];
  for (const r of rangees) lignes.push(`${r.titre} : ${r.valeurs.join(' · ')}`);
  return lignes.join('\n') + '\n';
}

export const lireLeDiagnostic = (): Promise<RapportDeDiagnostic | null> => invoquer<RapportDeDiagnostic | null>('support:diagnostic');
export const copierLeRapport = (texte: string): Promise<unknown> => invoquer('support:copy_report', { texte });
// False when the user gave up choosing a file.
export const enregistrerLeRapport = (texte: string): Promise<boolean> => invoquer<boolean>('support:save_report', { texte });
export const ouvrirLeDossierDuJournal = (): Promise<unknown> => invoquer('support:open_journal_folder');
