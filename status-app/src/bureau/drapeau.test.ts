import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Magasin } from '../commun/magasin';
import { Appairage } from './appairage';
import { suivreLaConnexionEnCours } from './drapeau';
import { ConnexionParNavigateur } from './navigateur';
import type { Phase } from './session';

function stockage(): Storage {
  const m = new Map<string, string>();
  return {
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, v),
    removeItem: (k: string) => void m.delete(k),
  } as Storage;
}

// The door with its two ways in, and what the shell hears of `connexion_en_cours`.
function monter(etatDuTelephone: string) {
  const etat = new Magasin<{ phase: Phase }>({ phase: 'porte' });
  const session = {
    etat,
    get phase() {
      return etat.get().phase;
    },
  };
  const navigateur = new ConnexionParNavigateur({
    origine: 'https://brenvik.test',
    ouvrirUrl: () => Promise.resolve(),
    post: () => new Promise(() => undefined),
    connecte: () => false,
    terminer: () => Promise.resolve(),
    stockage: stockage(),
  });
  const telephone = new Appairage({
    post: <T,>(chemin: string) =>
      Promise.resolve(
        (chemin === '/api/bureau/appairage' ? { id: 'i', secret: 's', anneaux: ['1'] } : { etat: etatDuTelephone }) as T,
      ),
    maintenant: () => Date.now(),
    attendre: (ms) => new Promise((fin) => setTimeout(fin, ms)),
    terminer: () => Promise.resolve(),
    plateforme: 'linux',
    dureeDuDessin: () => 0,
  });
  const signaux: boolean[] = [];
  suivreLaConnexionEnCours(session, navigateur, telephone, (b) => signaux.push(b));
  return { etat, navigateur, telephone, signaux };
}

describe('connexion en cours', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('un panneau du téléphone fini reste une connexion en cours tant qu’il est ouvert', async () => {
    const { telephone, signaux } = monter('refuse');
    telephone.ouvrir();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(telephone.etat.get()).toMatchObject({ etape: 'fini', message: 'La connexion a été refusée sur le téléphone.' });
    expect(signaux).toEqual([true]);
    telephone.recommencer(); // "Nouveau code": still the same sign-in
    await vi.advanceTimersByTimeAsync(1_000);
    expect(signaux).toEqual([true]);
    telephone.annuler();
    expect(signaux).toEqual([true, false]);
  });

  it('l’attente du navigateur, puis la porte qui s’en va', async () => {
    const { etat, navigateur, signaux } = monter('attente');
    await navigateur.commencer();
    expect(signaux).toEqual([true]);
    etat.set({ phase: 'connecte' });
    expect(signaux).toEqual([true, false]);
    expect(navigateur.etat.get().attente).toBe(false);
  });
});
