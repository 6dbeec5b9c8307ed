// The pages' modules import one another without a cycle, the dynamic imports
// of the screens fetched apart included: a screen never reaches back to the
// module that fetches it, nor to the composition root.

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';

const RACINE = dirname(fileURLToPath(import.meta.url));

function modules(dossier: string): string[] {
  return readdirSync(dossier).flatMap((nom) => {
    const chemin = join(dossier, nom);
    if (statSync(chemin).isDirectory()) return modules(chemin);
    return /\.tsx?$/.test(nom) && !/\.test\.tsx?$/.test(nom) ? [chemin] : [];
  });
}

// What a module imports at run time, static and dynamic: type-only imports
// and exports leave nothing in the built script.
function importsDe(source: string): string[] {
  const sansCommentaires = source.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');
  const chemins: string[] = [];
  for (const m of sansCommentaires.matchAll(/\b(import|export)\s+(type\s+)?[^'";]*?\bfrom\s+['"]([^'"]+)['"]/g)) {
    if (m[2] === undefined) chemins.push(m[3]!);
  }
  for (const m of sansCommentaires.matchAll(/\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g)) chemins.push(m[1]!);
  for (const m of sansCommentaires.matchAll(/^\s*import\s+['"]([^'"]+)['"]/gm)) chemins.push(m[1]!);
  return chemins;
}

function resoudre(depuis: string, chemin: string, connus: Set<string>): string | null {
  if (!chemin.startsWith('.')) return null;
  const base = resolve(dirname(depuis), chemin);
  return [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts')].find((c) => connus.has(c)) ?? null;
}

// Each cycle once, as the list of its modules from the first one met.
function cycles(graphe: ReadonlyMap<string, readonly string[]>): string[][] {
  const trouves: string[][] = [];
  const etat = new Map<string, 'en-cours' | 'fini'>();
  const pile: string[] = [];
  const visiter = (m: string) => {
    etat.set(m, 'en-cours');
    pile.push(m);
    for (const suivant of graphe.get(m) ?? []) {
      if (etat.get(suivant) === 'en-cours') trouves.push([...pile.slice(pile.indexOf(suivant)), suivant]);
      else if (etat.get(suivant) === undefined) visiter(suivant);
    }
    pile.pop();
    etat.set(m, 'fini');
  };
  for (const m of graphe.keys()) if (etat.get(m) === undefined) visiter(m);
  return trouves;
}

it('la lecture des imports garde les imports de valeurs et laisse les imports de types', () => {
  const source = [
    "import { a } from './a';",
    "import type { B } from './b';",
    "export { c } from './c';",
    "export type { D } from './d';",
    "import './style.css';",
    "const e = () => import('./e');",
    "// import { f } from './f';",
    "import { g, type G } from './g';",
  ].join('\n');
  expect(importsDe(source).sort()).toEqual(['./a', './c', './e', './g', './style.css']);
  expect(cycles(new Map([['a', ['b']], ['b', ['c']], ['c', ['a']], ['d', ['a']]]))).toEqual([['a', 'b', 'c', 'a']]);
});

it('aucun cycle d’imports entre les modules des pages', () => {
  const tous = modules(RACINE);
  const connus = new Set(tous);
  const graphe = new Map(
    tous.map((m) => [
      m,
      importsDe(readFileSync(m, 'utf8'))
        .map((c) => resoudre(m, c, connus))
        .filter((c): c is string => c !== null),
    ]),
  );
  expect(cycles(graphe).map((c) => c.map((m) => relative(RACINE, m)).join(' → '))).toEqual([]);
});
