// Sign-in by pairing with the phone application: a ring code to scan, then
// the state of the request polled until the phone approves, refuses or it expires.

import { Magasin } from '../commun/magasin';
import { estUneErreurApi } from '../pont/api';
import type { Compte } from './session';

export const TEXTES_DU_TELEPHONE = {
  titre: "Scannez avec l'app Quillmoor",
  confirmer: 'Confirmez sur votre téléphone',
  nombre: 'Touchez ce nombre sur votre téléphone',
  connexion: 'Connexion…',
  creation: "Le code n'a pas pu être créé. Réessayez.",
  muet: 'Quillmoor ne répond pas. Vérifiez votre connexion, puis demandez un nouveau code.',
  refuse: 'La connexion a été refusée sur le téléphone.',
  pasATemps: "Le téléphone n'a pas confirmé à temps.",
  expire: 'Le code a expiré.',
  inabouti: "La connexion n'a pas abouti. Réessayez.",
} as const;

export const REGLES_DU_TELEPHONE = {
  reponseRapide: 1_000,
  pause: 1_500,
  echecsTolere: 30_000,
  codesAutomatiques: 5,
  apresLeDessin: 500,
  avantDeConfirmer: 400,
} as const;

export type Etape = 'ferme' | 'chargement' | 'code' | 'lu' | 'confirmer' | 'nombre' | 'finalisation' | 'fini';

export interface EtatDuTelephone {
  etape: Etape;
  anneaux: string[];
  nombre: number | string | null;
  message: string | null;
}

interface Demande {
  id: string;
  secret: string;
  anneaux: string[];
}

interface ReponseDEtat {
  etat: string;
  token?: string;
  account?: Compte;
  nombre?: number | string;
}

export interface DependancesDuTelephone {
  post<T>(chemin: string, corps: unknown): Promise<T>;
  maintenant(): number;
  attendre(ms: number): Promise<void>;
  terminer(jeton: string, compte: Compte): Promise<void>;
  plateforme: string;
  // How long the rings take to redraw; 0 when the user prefers reduced motion.
  dureeDuDessin(anneaux: string[]): number;
}

export function plateformeDe(agent: string): 'windows' | 'mac' | 'linux' | 'autre' {
  if (agent.includes('Windows')) return 'windows';
  if (agent.includes('Macintosh') || agent.includes('Mac OS X')) return 'mac';
  if (agent.includes('Linux')) return 'linux';
  return 'autre';
}

export class Appairage {
  readonly etat = new Magasin<EtatDuTelephone>({ etape: 'ferme', anneaux: [], nombre: null, message: null });
  private generation = 0;
  private codesAutomatiques = 0;

  constructor(private readonly d: DependancesDuTelephone) {}

  get ouvert(): boolean {
    return this.etat.get().etape !== 'ferme';
  }

  // An attempt is under way: the panel is open and has not ended.
  get enCours(): boolean {
    const { etape } = this.etat.get();
    return etape !== 'ferme' && etape !== 'fini';
  }

  ouvrir(): void {
    this.codesAutomatiques = 0;
    void this.nouveauCode();
  }

  // "Nouveau code" after an ended panel.
  recommencer(): void {
    this.ouvrir();
  }

  annuler(): void {
    if (this.etat.get().etape === 'finalisation') return;
    this.generation++;
    this.etat.set({ etape: 'ferme', anneaux: [], nombre: null, message: null });
  }

  // The door went away: whatever the panel was doing is over.
  reinitialiser(): void {
    this.generation++;
    this.etat.set({ etape: 'ferme', anneaux: [], nombre: null, message: null });
  }

  private finir(generation: number, message: string): void {
    if (generation !== this.generation) return;
    this.etat.set({ etape: 'fini', anneaux: [], nombre: null, message });
  }

  private async nouveauCode(): Promise<void> {
    const generation = ++this.generation;
    this.etat.set({ etape: 'chargement', anneaux: [], nombre: null, message: null });
    let demande: Demande;
    try {
      demande = await this.d.post<Demande>('/api/bureau/appairage', { plateforme: this.d.plateforme });
    } catch (e) {
      this.finir(generation, estUneErreurApi(e) && e.message !== '' ? e.message : TEXTES_DU_TELEPHONE.creation);
      return;
    }
    if (generation !== this.generation) return;
    this.etat.set({ etape: 'code', anneaux: demande.anneaux, nombre: null, message: null });
    await this.suivre(generation, demande);
  }

  private async suivre(generation: number, demande: Demande): Promise<void> {
    const chemin = `/api/bureau/appairage/${encodeURIComponent(demande.id)}/jeton`;
    let connu: string | undefined;
    let lu = false;
    let enEchecDepuis: number | null = null;
    while (generation === this.generation) {
      const debut = this.d.maintenant();
      let etat: string | undefined;
      let reponse: ReponseDEtat | undefined;
      try {
        reponse = await this.d.post<ReponseDEtat>(chemin, connu === undefined ? { secret: demande.secret } : { secret: demande.secret, connu });
        etat = reponse.etat;
        enEchecDepuis = null;
      } catch (e) {
        if (estUneErreurApi(e) && e.status === 410) {
          etat = 'expire';
          enEchecDepuis = null;
        } else {
          enEchecDepuis ??= debut;
          if (this.d.maintenant() - enEchecDepuis > REGLES_DU_TELEPHONE.echecsTolere) {
            this.finir(generation, TEXTES_DU_TELEPHONE.muet);
            return;
          }
        }
      }
      if (generation !== this.generation) return;
      const change = etat !== undefined && etat !== connu;
      if (etat !== undefined) connu = etat;

      if (change) {
        switch (etat) {
          case 'lu':
            lu = true;
            void this.montrerLaConfirmation(generation, demande.anneaux);
            break;
          case 'revendique':
            lu = true;
            this.etat.maj({ etape: 'nombre', nombre: reponse?.nombre ?? null });
            break;
          case 'approuve': {
            // An approval that cannot complete the sign-in ends the attempt:
            // the panel never waits on "Connexion…" for nothing.
            const jeton: unknown = reponse?.token;
            const compte: unknown = reponse?.account;
            if (typeof jeton !== 'string' || jeton === '' || typeof compte !== 'object' || compte === null) {
              this.finir(generation, TEXTES_DU_TELEPHONE.inabouti);
              return;
            }
            this.etat.maj({ etape: 'finalisation' });
            const finalisation = ++this.generation; // polling stops here
            try {
              await this.d.terminer(jeton, compte as Compte);
            } catch {
              this.finir(finalisation, TEXTES_DU_TELEPHONE.inabouti);
            }
            return;
          }
          case 'refuse':
            this.finir(generation, TEXTES_DU_TELEPHONE.refuse);
            return;
          case 'expire':
            if (!lu && this.codesAutomatiques < REGLES_DU_TELEPHONE.codesAutomatiques) {
              this.codesAutomatiques++;
              void this.nouveauCode();
            } else {
              this.finir(generation, lu ? TEXTES_DU_TELEPHONE.pasATemps : TEXTES_DU_TELEPHONE.expire);
            }
            return;
        }
      }
      if (!change && this.d.maintenant() - debut < REGLES_DU_TELEPHONE.reponseRapide) {
        await this.d.attendre(REGLES_DU_TELEPHONE.pause);
      }
    }
  }

  private async montrerLaConfirmation(generation: number, anneaux: string[]): Promise<void> {
    this.etat.maj({ etape: 'lu' });
    const duree = this.d.dureeDuDessin(anneaux);
    if (duree > 0) {
      await this.d.attendre(duree + REGLES_DU_TELEPHONE.apresLeDessin);
      await this.d.attendre(REGLES_DU_TELEPHONE.avantDeConfirmer);
    }
    if (generation === this.generation && this.etat.get().etape === 'lu') this.etat.maj({ etape: 'confirmer' });
  }
}
