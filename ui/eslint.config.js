// Lint rules for the interface: typescript-eslint's recommended set
// everywhere, its type-aware set on the screens, root, state and host code,
// the rules of hooks, and nothing that Prettier decides.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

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
      // Screens reach the cloud through the facade only, whichever backend the build chose.
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { group: ['**/cloud/backends/**', '@cloud-backend'], message: 'Import the cloud facade instead.' },
            { group: ['firebase', 'firebase/*', '@firebase/*'], message: 'Import the cloud facade instead.' },
          ],
        },
      ],
      // Handlers hand promises to React's void-returning props on purpose (`() => void handle()`).
      '@typescript-eslint/no-misused-promises': ['error', { checksVoidReturn: { attributes: false } }],
    },
  },
  {
    files: ['**/*.js'],
    languageOptions: { globals: { ...globals.node } },
  },
);
