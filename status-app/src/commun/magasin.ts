// A tiny observable value for the controllers the screens read.
import { useEffect, useState } from 'preact/hooks';

export class Magasin<T> {
  private readonly abonnes = new Set<(v: T) => void>();
  constructor(private valeur: T) {}
  get(): T {
    return this.valeur;
  }
  set(v: T): void {
    this.valeur = v;
    this.abonnes.forEach((f) => f(v));
  }
  maj(partiel: Partial<T>): void {
    this.set({ ...this.valeur, ...partiel });
  }
  suivre(f: (v: T) => void): () => void {
    this.abonnes.add(f);
    return () => this.abonnes.delete(f);
  }
}

export function useMagasin<T>(m: Magasin<T>): T {
  const [v, setV] = useState(m.get());
  useEffect(() => {
    setV(m.get());
    return m.suivre(setV);
  }, [m]);
  return v;
}
