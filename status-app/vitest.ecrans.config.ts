import { defineConfig } from 'vitest/config';

// Screens in Chromium (playwright-core, Debian's chromium) against the demo service.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['ecrans-tests/**/*.test.ts'],
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
