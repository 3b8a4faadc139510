// Lint rules for the interface: typescript-eslint's recommended set
// everywhere, its type-aware set on the screens, root, state and host code,
// the rules of hooks, and nothing that Prettier decides.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// Screens reach the cloud through the facade only, whichever backend the build chose.
const cloudFacadeOnly = [
  { group: ['**/cloud/backends/**', '@cloud-backend'], message: 'Import the cloud facade instead.' },
  { group: ['firebase', 'firebase/*', '@firebase/*'], message: 'Import the cloud facade instead.' },
];

/**
 * The account screens and the dashboard never import each other: what both
 * need lives in a shared place (utils/, cloud/, host/, state/).
 */
function separateFrom(other) {
  return {
    group: [`**/pages/${other}`, `**/pages/${other}/**`, `../${other}`, `../${other}/**`, `../../${other}/**`],
    message: `The account screens and the dashboard share code through utils/, cloud/ or host/, never through pages/${other}.`,
  };
}

export default tseslint.config(
  { ignores: ['build/', 'node_modules/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: {
      ecmaVersion: 2022,
      globals: { ...globals.browser },
      parserOptions: {
        projectService: { allowDefaultProject: ['eslint.config.js', 'vitest.contract.config.ts'] },
        tsconfigRootDir: import.meta.dirname,
      },
    },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/cloud/**'],
    extends: [tseslint.configs.recommendedTypeChecked],
    rules: {
      'no-restricted-imports': ['error', { patterns: cloudFacadeOnly }],
      // Handlers hand promises to React's void-returning props on purpose (`() => void handle()`).
      '@typescript-eslint/no-misused-promises': ['error', { checksVoidReturn: { attributes: false } }],
    },
  },
  {
    files: ['src/pages/auth/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': ['error', { patterns: [...cloudFacadeOnly, separateFrom('protected')] }] },
  },
  {
    files: ['src/pages/protected/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': ['error', { patterns: [...cloudFacadeOnly, separateFrom('auth')] }] },
  },
  {
    files: ['**/*.js'],
    languageOptions: { globals: { ...globals.node } },
  },
);
