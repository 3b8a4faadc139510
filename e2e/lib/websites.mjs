// Stand-ins for websites on free local ports: each serves a front page that
// declares its icon (or declares nothing) and the icon itself, and records
// the paths it was asked for.
import { createServer } from 'node:http';
import { png64 } from './dashboard.mjs';

/**
 * A website on 127.0.0.1. With `colour` [r, g, b], "/" declares
 * <link rel="icon" href="/icons/site.png"> and that path answers a 64 × 64
 * picture of that colour; without it, "/" declares nothing and every other
 * path answers 404. The front page answers `delayMs` later (a property of
 * the returned object: it may be changed between requests).
 *
 *   origin   "http://127.0.0.1:<port>"
 *   asked    the paths requested, in order
 *   delayMs  see above
 *   close()
 */
export async function website({ colour = null, delayMs = 0 } = {}) {
  const asked = [];
  const site = { delayMs };
  const server = createServer((req, res) => {
    const path = (req.url ?? '').split('?')[0];
    asked.push(path);
    if (path === '/') {
      const page = colour
        ? '<!doctype html><html><head><LINK REL="icon" href="icons/site.png" sizes="64x64"></head><body>hi</body></html>'
        : '<!doctype html><title>no icon</title><p>nothing declared';
      setTimeout(() => {
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        res.end(page);
      }, site.delayMs);
    } else if (colour && path === '/icons/site.png') {
      res.writeHead(200, { 'Content-Type': 'image/png' });
      res.end(png64(colour));
    } else {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not here');
    }
  });
  await new Promise((resolveListen, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolveListen);
  });
  Object.assign(site, {
    origin: `http://127.0.0.1:${server.address().port}`,
    asked,
    close: () => new Promise((resolveClose) => {
      server.closeAllConnections?.();
      server.close(() => resolveClose());
    }),
  });
  return site;
}
