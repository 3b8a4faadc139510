// The dashboard's chunk: the dashboard and the Bootstrap script its dialogs,
// menus and collapsing top bar need; loaded by App.tsx, never with the
// entry script.
import 'bootstrap/dist/js/bootstrap.bundle.min.js';

export { default } from './pages/protected/Secret';
