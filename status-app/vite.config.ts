import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { poidsDuPremierEcran } from './premier-ecran.ts';

const page = (nom: string): string => fileURLToPath(new URL(nom, import.meta.url));

// Test builds only: one inline script in index.html, allowed by the shell's
// policy through its hash, so the self-check can tell hashed inline scripts
// run while others are blocked.
function scriptEnLigneDeTest(): Plugin {
  return {
    name: 'quillmoor:script-en-ligne-de-test',
    apply: (_config, env) => env.mode === 'test',
    transformIndexHtml: {
      order: 'post',
      handler: (_html, ctx) =>
        ctx.path === '/index.html'
          ? [{ tag: 'script', children: 'window.__hashed = true', injectTo: 'head' }]
          : undefined,
    },
  };
}

export default defineConfig({
  // Pages are served from the root of quillmoor://localhost/, scripts from /assets/.
  base: '/',
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'preact' },
  },
  plugins: [
    scriptEnLigneDeTest(),
    // The door and the dashboard: each is drawn by the page's first script and one of its own.
    poidsDuPremierEcran({
      plafond: 30_000,
      pages: ['index.html', 'lancement.html'],
      ecrans: { porte: 'src/ecrans/Porte.tsx', tableau: 'src/ecrans/Tableau.tsx' },
    }),
  ],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // No data: URLs, no inline code: everything is a file under 'self'.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: {
        index: page('index.html'),
        lancement: page('lancement.html'),
      },
    },
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', '*.test.ts'],
  },
});
