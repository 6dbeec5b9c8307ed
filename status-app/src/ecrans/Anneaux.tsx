import { tracerLesAnneaux } from '../bureau/anneaux';
import { t } from '../commun/langue';

// The quill of the logo (x 22 to 82 in its own drawing), scaled to 15 units
// wide and centred on the black disc.
const LOGO = 'scale(0.25) translate(-52 -49)';

export function Anneaux({ anneaux, anime, taille = 236 }: { anneaux: string[]; anime: boolean; taille?: number }) {
  const traces = tracerLesAnneaux(anneaux);
  return (
    <svg
      class={anime ? 'anneaux anime' : 'anneaux'}
      viewBox="-50 -50 100 100"
      width={taille}
      height={taille}
      role="img"
      aria-label={t('Code à scanner')}
    >
      <circle r="47.5" fill="#fff" />
      {traces.map((a, i) =>
        a.cercle ? (
          <circle key={i} r={a.rayon} fill="none" stroke={a.couleur} stroke-width="3.4" style={{ '--i': i }} />
        ) : (
          a.arcs.map((arc, j) => (
            <path
              key={`${i}-${j}`}
              d={arc.d}
              fill="none"
              stroke={a.couleur}
              stroke-width="3.4"
              stroke-linecap="round"
              pathLength={1}
              style={{ '--i': i }}
            />
          ))
        ),
      )}
      <circle r="12.5" fill="#000" />
      <g transform={LOGO}>
        <path d="M76 18C55 20 38 34 32 60l8 8c26-6 40-23 42-44z" fill="#fff" />
        <path d="M78 22 34 66" fill="none" stroke="#000" stroke-width="2.5" stroke-linecap="round" />
        <path d="M36 64 22 80" fill="none" stroke="#fff" stroke-width="4.5" stroke-linecap="round" />
      </g>
    </svg>
  );
}
