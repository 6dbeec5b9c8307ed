// The shell's update at launch, as the page sees it: the last step record,
// from the event "maj:lancement" or, when none came yet, from `maj_au_lancement`.

import { Magasin } from '../commun/magasin';

export interface EtapeDeMaj {
  etape: 'telecharge' | 'installe' | 'redemarre' | 'echec';
  version: string;
  part: number | null;
  erreur: string | null;
}

export function lireLEtape(v: unknown): EtapeDeMaj | null {
  if (typeof v !== 'object' || v === null) return null;
  const r = v as Record<string, unknown>;
  const etape = r['etape'];
  if (etape !== 'telecharge' && etape !== 'installe' && etape !== 'redemarre' && etape !== 'echec') return null;
  return {
    etape,
    version: typeof r['version'] === 'string' ? r['version'] : '',
    part: typeof r['part'] === 'number' && Number.isFinite(r['part']) ? r['part'] : null,
    erreur: typeof r['erreur'] === 'string' ? r['erreur'] : null,
  };
}

export interface DependancesDuLancement {
  ecouter(evenement: string, gestionnaire: (charge: unknown) => void): Promise<() => void>;
  invoquer(commande: string): Promise<unknown>;
}

export function creerLaMajAuLancement({ ecouter, invoquer }: DependancesDuLancement) {
  const majDuLancement = new Magasin<EtapeDeMaj | null>(null);
  // The version whose launch install failed, for the dialog; cleared by the user.
  const echecDuLancement = new Magasin<string | null>(null);

  function majDuLancementEnCours(): boolean {
    const e = majDuLancement.get();
    return e !== null && e.etape !== 'echec';
  }

  function recevoir(v: EtapeDeMaj | null): void {
    if (v?.etape === 'echec') echecDuLancement.set(v.version);
    majDuLancement.set(v);
  }

  async function suivreLaMajDuLancement(): Promise<() => void> {
    let evenementRecu = false;
    const arret = await ecouter('maj:lancement', (charge) => {
      evenementRecu = true;
      recevoir(lireLEtape(charge));
    }).catch(() => () => {});
    const reponse = await invoquer('maj_au_lancement').catch(() => null);
    const etape = lireLEtape(reponse);
    if (etape !== null && !evenementRecu) recevoir(etape);
    return arret;
  }

  return { majDuLancement, echecDuLancement, majDuLancementEnCours, suivreLaMajDuLancement };
}

export type MajAuLancement = ReturnType<typeof creerLaMajAuLancement>;

export function texteDeLEtape(e: EtapeDeMaj): { titre: string; detail: string | null } {
  switch (e.etape) {
    case 'telecharge':
      return {
        titre: `Téléchargement de la ${e.version}…`,
        detail: e.part === null ? null : `${Math.round(e.part * 100)} %`,
      };
    case 'installe':
      return { titre: 'Installation…', detail: null };
    case 'redemarre':
      return { titre: 'Redémarrage…', detail: null };
    case 'echec':
      return { titre: '', detail: null };
  }
}
