import './styles/vendor.css';
import './styles/index.css';
import { createRoot } from 'react-dom/client';
import { Provider } from 'react-redux';
import App from './App';
import { startKeyBuffer } from './pages/protected/search/earlyKeys';
import { store } from './state/store';

// Keys typed while the board comes up are kept for its search.
startKeyBuffer();

createRoot(document.getElementById('root') as HTMLElement).render(
  <Provider store={store}>
    <App />
  </Provider>,
);
