// The weight of the first screen, checked by every build: what the page loads
// before it can draw the door, or the dashboard, with the splash's own sheet
// before it. JavaScript and CSS compressed by gzip -9, as a server would send
// them (Node's zlib at level 9, within about 1 % of gzip -9); a screen's script counts with every script it imports statically and
// their style sheets, each file once. Above the ceiling the build fails.

import { gzipSync } from 'node:zlib';
import type { Plugin } from 'vite';

export interface Fichier {
  octets: number; // compressed size
  imports: string[]; // scripts imported statically, loaded with it
  css: string[]; // style sheets loaded with it
}

// The files loaded with `depart`, once each.
export function fermeture(fichiers: ReadonlyMap<string, Fichier>, depart: readonly string[]): Set<string> {
  const vus = new Set<string>();
  const aVoir = [...depart];
  for (let nom = aVoir.pop(); nom !== undefined; nom = aVoir.pop()) {
    if (vus.has(nom)) continue;
    vus.add(nom);
    const f = fichiers.get(nom);
    if (f !== undefined) aVoir.push(...f.imports, ...f.css);
  }
  return vus;
}

export function poids(fichiers: ReadonlyMap<string, Fichier>, noms: Iterable<string>): number {
  let total = 0;
  for (const nom of noms) total += fichiers.get(nom)?.octets ?? 0;
  return total;
}

// Scripts and style sheets a built page refers to.
export function referencesDeLaPage(html: string): string[] {
  const motifs = [
    /<script[^>]*\bsrc="([^"]+)"/g,
    /<link[^>]*\brel="(?:stylesheet|modulepreload)"[^>]*\bhref="([^"]+)"/g,
    /<link[^>]*\bhref="([^"]+)"[^>]*\brel="(?:stylesheet|modulepreload)"/g,
  ];
  const refs = motifs.flatMap((m) => [...html.matchAll(m)].map((r) => r[1] ?? ''));
  return [...new Set(refs.filter((r) => /\.(m?js|css)(\?|$)/.test(r) && !/^[a-z]+:/i.test(r)).map((r) => r.replace(/^\//, '').split('?')[0] ?? r))];
}

export interface Options {
  plafond: number; // bytes, gzip -9
  pages: string[]; // built pages loaded first (the main page, the splash)
  ecrans: Record<string, string>; // first screen → its module, relative to the project
}

export function poidsDuPremierEcran(options: Options): Plugin {
  return {
    name: 'quillmoor:poids-du-premier-ecran',
    apply: 'build',
    enforce: 'post',
    // Once the files are final: the hooks of the build's own plugins may still
    // rewrite a script while the bundle is generated.
    writeBundle(_sortie, paquet) {
      const fichiers = new Map<string, Fichier>();
      const modules = new Map<string, string>();
      for (const [nom, e] of Object.entries(paquet)) {
        if (e.type === 'chunk') {
          const css = [...(e.viteMetadata?.importedCss ?? [])];
          fichiers.set(nom, { octets: gzipSync(e.code, { level: 9 }).length, imports: e.imports, css });
          if (e.facadeModuleId !== null) modules.set(e.facadeModuleId.replace(/\\/g, '/'), nom);
        } else if (/\.(m?js|css)$/.test(nom)) {
          fichiers.set(nom, { octets: gzipSync(e.source, { level: 9 }).length, imports: [], css: [] });
        }
      }
      const base: string[] = [];
      for (const page of options.pages) {
        const html = paquet[page];
        if (html?.type !== 'asset') this.error(`page introuvable dans la construction : ${page}`);
        base.push(...referencesDeLaPage(String(html.source)));
      }
      const lignes: string[] = [];
      let depasse = false;
      for (const [ecran, module] of Object.entries(options.ecrans)) {
        const morceau = [...modules].find(([id]) => id.endsWith(`/${module}`))?.[1];
        if (morceau === undefined) this.error(`${ecran} : aucun script ne commence par ${module}`);
        const octets = poids(fichiers, fermeture(fichiers, [...base, morceau]));
        depasse ||= octets > options.plafond;
        lignes.push(`${ecran} ${(octets / 1024).toFixed(1)} Kio (${octets} octets)`);
      }
      const bilan = `premier écran, JS et CSS gzip -9 : ${lignes.join(', ')} ; plafond ${options.plafond} octets`;
      if (depasse) this.error(bilan);
      this.info(bilan);
    },
  };
}
