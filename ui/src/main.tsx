import './styles/vendor.css';
import './styles/index.css';
import { createRoot } from 'react-dom/client';
import { Provider } from 'react-redux';
import App from './App';
import ProblemScreen from './cloud/choice/ProblemScreen';
import { startCloud } from './cloud/choice/start';
import { startKeyBuffer } from './pages/protected/search/earlyKeys';
import { store } from './state/store';

// Keys typed while the board comes up are kept for its search.
startKeyBuffer();

const root = createRoot(document.getElementById('root') as HTMLElement);
// The cloud is chosen first; a choice that cannot be used is all that shows.
void startCloud().then((choice) => {
  // For the start profile (bench/start_profile.mjs).
  performance.mark('cloud chosen');
  root.render(
    choice.backend === 'unusable' ? (
      <ProblemScreen file={choice.file} problem={choice.problem} />
    ) : (
      <Provider store={store}>
        <App />
      </Provider>
    ),
  );
});
