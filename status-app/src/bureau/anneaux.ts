// Geometry of the ring code shown for phone pairing: one ring per string of
// "0"/"1" cells, from the inside out, in a -50..50 view box.

export const RAYONS = [18.5, 24.5, 30.5, 36.5, 42.5] as const;
export const EPAISSEUR = 3.4;
export const GRIS = '#727279';

export interface Anneau {
  rayon: number;
  couleur: string;
  // A full circle, or the arcs (SVG path data) of the runs of "1".
  cercle: boolean;
  arcs: { d: string; longueur: number }[];
}

const arrondi = (v: number): number => {
  const r = Math.round(v * 1000) / 1000;
  return r === 0 ? 0 : r; // no "-0" in the path
};

// Angle 0 at the top, growing clockwise.
export function point(rayon: number, angle: number): [number, number] {
  return [arrondi(rayon * Math.sin(angle)), arrondi(-rayon * Math.cos(angle))];
}

function arc(rayon: number, debut: number, fin: number): { d: string; longueur: number } {
  const [x0, y0] = point(rayon, debut);
  const [x1, y1] = point(rayon, fin);
  const grand = fin - debut > Math.PI ? 1 : 0;
  return { d: `M ${x0} ${y0} A ${rayon} ${rayon} 0 ${grand} 1 ${x1} ${y1}`, longueur: rayon * (fin - debut) };
}

export function tracerUnAnneau(cellules: string, i: number): Anneau {
  const rayon = RAYONS[i] ?? RAYONS[RAYONS.length - 1]!;
  const couleur = i % 2 === 0 ? '#000' : GRIS;
  const n = cellules.length;
  const premierZero = cellules.indexOf('0');
  if (n > 0 && premierZero === -1) return { rayon, couleur, cercle: true, arcs: [] };
  const secteur = (2 * Math.PI) / n;
  // Round caps overhang the arc ends: leave room for them and a hairline gap.
  const g = (EPAISSEUR / 2 + 0.55) / rayon;
  const arcs: Anneau['arcs'] = [];
  let debut = -1;
  for (let j = 1; j <= n; j++) {
    const k = premierZero + j; // may run past n: angles beyond 2π close the circle
    const un = cellules[k % n] === '1';
    if (un && debut === -1) debut = k;
    if ((!un || j === n) && debut !== -1) {
      const finDeSerie = un ? k + 1 : k;
      arcs.push(arc(rayon, debut * secteur + g, finDeSerie * secteur - g));
      debut = -1;
    }
  }
  return { rayon, couleur, cercle: false, arcs };
}

export function tracerLesAnneaux(anneaux: string[]): Anneau[] {
  return anneaux.slice(0, RAYONS.length).map(tracerUnAnneau);
}
