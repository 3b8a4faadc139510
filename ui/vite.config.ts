/// <reference types="vitest/config" />
import { existsSync, readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { FILE_ICON_TABLES_MODULE, fileIconTables } from './scripts/fileIconTables';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

const uiDir = dirname(fileURLToPath(import.meta.url));
const repoDir = resolve(uiDir, '..');

/**
 * The configuration built in: a Firebase configuration in the deployment
 * settings (the JSON file named by ORVANTI_FIREBASE_CONFIG, else
 * deploy/firebase/firebaseConfig.json when it exists) is the choice a user
 * who has no configuration file of their own gets; without one that is the
 * embedded backend. Both backends are in every build; the host's choice picks
 * one when the program starts.
 */
function firebaseDeploymentConfig(): Record<string, string> | null {
  const named = process.env.ORVANTI_FIREBASE_CONFIG;
  const file = named ? resolve(process.cwd(), named) : resolve(repoDir, 'deploy/firebase/firebaseConfig.json');
  if (!existsSync(file)) {
    if (named) throw new Error(`ORVANTI_FIREBASE_CONFIG names ${file}, which does not exist`);
    return null;
  }
  const parsed: unknown = JSON.parse(readFileSync(file, 'utf8'));
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) {
    throw new Error(`${file}: expected a JSON object with the Firebase web configuration`);
  }
  return parsed as Record<string, string>;
}

const firebaseConfig = firebaseDeploymentConfig();

/**
 * The development server has no host behind it: it answers the cloud choice
 * document with the built-in choice.
 */
function devCloudChoice(): Plugin {
  return {
    name: 'orvanti-dev-cloud-choice',
    apply: 'serve',
    configureServer(server) {
      server.middlewares.use('/cloud-choice.json', (_req, res) => {
        res.setHeader('Content-Type', 'application/json');
        res.end('{"backend":"builtin"}');
      });
    },
  };
}

/**
 * The favicon lookup service's base address, a deployment setting: the
 * environment's ORVANTI_FAVICON_BASE, else the public default; without a
 * trailing slash, since the board appends its path to it.
 */
const faviconBase = (process.env.ORVANTI_FAVICON_BASE || 'https://www.google.com').replace(/\/+$/, '');

/**
 * Lays out the entry document the way the host expects it: stylesheets at the
 * end of the head, before the security-policy meta; scripts (libraries first,
 * then the app) at the end of the body. Vite puts its own tags in the head, so
 * they are taken out and written back in that order.
 */
function entryDocumentLayout(): Plugin {
  return {
    name: 'orvanti-entry-document',
    apply: 'build',
    enforce: 'post',
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        const bundle = ctx.bundle ?? {};
        const entry = ctx.chunk;
        if (!entry) return html;
        const scripts: string[] = [];
        const styles: string[] = [];
        const seen = new Set<string>();
        const visit = (fileName: string) => {
          if (seen.has(fileName)) return;
          seen.add(fileName);
          const chunk = bundle[fileName];
          if (!chunk || chunk.type !== 'chunk') return;
          for (const dep of chunk.imports) visit(dep);
          for (const css of chunk.viteMetadata?.importedCss ?? []) styles.push(css);
          scripts.push(fileName);
        };
        visit(entry.fileName);
        const stripped = html
          .replace(/\s*<script type="module" crossorigin src="[^"]*"><\/script>/g, '')
          .replace(/\s*<link rel="(modulepreload|stylesheet)" crossorigin href="[^"]*">/g, '');
        const styleTags = styles.map((f) => `<link href="/${f}" rel="stylesheet" />\n    `).join('');
        const scriptTags = scripts.map((f) => `  <script type="module" src="/${f}"></script>\n  `).join('');
        return stripped
          .replace(/(<meta http-equiv="Content-Security-Policy")/, `${styleTags}$1`)
          .replace(/(<\/body>)/, `${scriptTags}$1`);
      },
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), entryDocumentLayout(), devCloudChoice(), fileIconTables(resolve(uiDir, 'vendor/file-extension-icon-js'))],
  define: {
    __ORVANTI_FIREBASE_CONFIG__: JSON.stringify(firebaseConfig),
    __ORVANTI_FAVICON_BASE__: JSON.stringify(faviconBase),
  },
  build: {
    outDir: 'build',
    emptyOutDir: true,
    assetsDir: 'static',
    modulePreload: { polyfill: false },
    sourcemap: false,
    chunkSizeWarningLimit: 4608,
    rollupOptions: {
      input: { main: resolve(uiDir, 'index.html') },
      output: {
        entryFileNames: 'static/js/[name].[hash].js',
        chunkFileNames: 'static/js/[name].[hash].js',
        assetFileNames: (info) =>
          (info.names ?? []).some((n) => n.endsWith('.css'))
            ? 'static/css/[name].[hash][extname]'
            : 'static/media/[name].[hash][extname]',
        manualChunks(id) {
          // The file-type icon tables (about 2 MB of script) are loaded only
          // when the board draws a file shortcut, never with the entry document.
          if (id === '\0' + FILE_ICON_TABLES_MODULE) return 'fileIcons';
          // The Firebase client (with the libraries only it uses) is loaded
          // only when the program runs on a Firebase project: the embedded
          // backend's start never fetches it.
          if (/\/node_modules\/(@firebase|firebase|idb|re2js)\//.test(id) || id.includes('/src/cloud/backends/firebase/')) {
            return 'firebase';
          }
          // Libraries only the dashboard uses travel with it, in the chunk
          // the dashboard's screen loads: the sign-in screens never fetch them.
          if (/\/node_modules\/(swiper|bootstrap\/dist\/js)\//.test(id)) return 'dashboardVendor';
          if (id.includes('/node_modules/') || id.includes('/src/styles/vendor.css')) return 'vendor';
          return undefined;
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    // The backend contract suite runs on its own (vitest.contract.config.ts).
    exclude: ['src/cloud/contract/**', 'node_modules/**', 'build/**'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
  },
});
