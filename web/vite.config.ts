import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';

const here = import.meta.dirname;

// Four pages, bundled without inline scripts; the packer (scripts/pack.mjs)
// compresses dist/ into the program.
export default defineConfig({
  root: here,
  base: './',
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  resolve: {
    alias: {
      react: 'preact/compat',
      'react-dom': 'preact/compat',
      '@shared': resolve(here, 'shared'),
    },
  },
  build: {
    outDir: resolve(here, 'dist'),
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    target: 'es2022',
    rollupOptions: {
      input: {
        index: resolve(here, 'index.html'),
        pet: resolve(here, 'pet.html'),
        card: resolve(here, 'card.html'),
        capture: resolve(here, 'capture.html'),
      },
    },
  },
  test: {
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    environment: 'node',
    // A limit says when a hung test fails, not how long tests take: on a
    // loaded two-core machine a page test that renders a whole tab takes
    // many times its idle time.
    testTimeout: 30_000,
    // zustand's hooks import react: inline it so the preact/compat alias applies.
    server: { deps: { inline: ['zustand'] } },
  },
});
