import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, closeWindow, tempDir, processesUsing } from './lib/app.mjs';
import { signUp } from './lib/dashboard.mjs';
function rollup(pid) {
  const v = {};
  for (const line of readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n')) {
    const [k, n] = line.split(/\s+/);
    if (k === 'Pss:' || k === 'Rss:' || k === 'Pss_Anon:') v[k.slice(0, -1)] = Number(n) / 1024;
  }
  return v;
}
function largestAnon(pid) {
  let best = 0, named = false;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const p = line.split(/\s+/);
    if (/^[0-9a-f]+-[0-9a-f]+$/.test(p[0])) named = p.length > 5 && p[5] !== '';
    else if (p[0] === 'Rss:' && !named) best = Math.max(best, Number(p[1]));
  }
  return best / 1024;
}
function measure(app, what) {
  const procs = processesUsing(app.dataDir, [app.driverPid()]).map((l) => { const [pid, ...cmd] = l.split(' '); return { pid, cmd: cmd.join(' ').slice(0, 40) }; });
  let pss = 0;
  const parts = [];
  for (const p of procs) { try { const v = rollup(p.pid); pss += v.Pss; parts.push(`${p.cmd.split('/').pop()} ${v.Pss.toFixed(0)} anon ${v.Pss_Anon.toFixed(0)} big ${largestAnon(p.pid).toFixed(0)}`); } catch {} }
  console.log(what, 'PSS', pss.toFixed(0), '|', parts.join('; '));
}
const dataDir = tempDir();
let app = await startApp({ dataDir });
await sleep(3000); measure(app, 'sign-in screen');
await signUp(app.driver, { nombre: 'A', apellido: 'B', email: 'm@example.com', password: 'pass-word-1' });
await sleep(3000); measure(app, 'after sign-up +3s');
await sleep(10000); measure(app, 'after sign-up +13s');
await closeWindow(app); await app.stop();
app = await startApp({ dataDir });
await sleep(4000); measure(app, 'remembered start +4s');
await app.stop();
