// The dialog "Sync across machines" (`syncModal`), opened from the top bar's
// menu. It says where the board lives now and moves it:
//   - on this machine: the user gives a Firebase web configuration (pasted,
//     or a file from the native chooser); the host stages it and the page
//     loads again, now allowed to reach that project; the dialog opens itself
//     on the sign-in step. On the Firebase backend the step is for this
//     machine's embedded backend instead ("Copy my board to this machine").
//   - the user signs in there or creates the account (the account screens'
//     checks and error texts), the board is copied and checked with a
//     progress bar, then the choice is kept and the program starts again.
//   - "Use this machine only" removes the configuration and starts again.
// A copy that stops says how far it got; the board shown stays as it was.
import { useEffect, useRef, useState } from 'react';
import { runningChoice, stagedCloudConfig } from '../../../cloud/choice/start';
import { problemText } from '../../../cloud/choice/texts';
import { CopyError, type CopyProgress } from '../../../cloud/move/copyBoard';
import * as move from '../../../cloud/move/moveSession';
import { readFileBytes, showOpenDialog } from '../../../host';
import { Strings } from '../../../utils/Strings';
import { trimEmail, validateEmail } from '../../../utils/validateEmail';
import type { TextTable } from '../model';
import Modal, { ModalOpener, activate } from '../dialogs/Modal';

export const SYNC_MODAL_ID = 'syncModal';
export const SYNC_OPENER_ID = 'syncModalOpener';
/** Set just before the page loads again for a staged move: the next load opens the dialog. */
export const REOPEN_KEY = 'orvanti:sync-reopen';

type Step =
  | { name: 'where' }
  | { name: 'account'; direction: move.Direction }
  | { name: 'copying'; direction: move.Direction; progress: CopyProgress }
  | { name: 'failed'; direction: move.Direction; message: string }
  | { name: 'restarting'; direction: move.Direction };

function fill(text: string | undefined, values: Record<string, string | number>): string {
  return Object.entries(values).reduce((t, [k, v]) => t.split(`{${k}}`).join(String(v)), text ?? '');
}

/** The message of whatever was thrown. */
function why(err: unknown): string {
  const message = (err as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : String(err);
}

function projectOf(text: string | null): string {
  try {
    const id = (JSON.parse(text ?? '') as { projectId?: unknown }).projectId;
    return typeof id === 'string' ? id : '';
  } catch {
    return '';
  }
}

/** The dialog `syncModal`; `texts` is the user's language. */
export default function SyncModal({ texts }: { texts: TextTable }) {
  const choice = runningChoice();
  const onFirebase = choice.backend === 'firebase';
  const staged = stagedCloudConfig();
  const lang = texts === Strings.en ? 'en' : 'es';
  const [step, setStep] = useState<Step>(() =>
    staged !== null && !onFirebase ? { name: 'account', direction: 'up' } : { name: 'where' },
  );
  const [configText, setConfigText] = useState(staged ?? '');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const other = useRef<Promise<import('../../../cloud/move/copyBoard').CloudSide> | null>(null);

  // A page load that follows a staging opens the dialog on its sign-in step.
  useEffect(() => {
    let reopen: boolean;
    try {
      reopen = sessionStorage.getItem(REOPEN_KEY) === '1';
      sessionStorage.removeItem(REOPEN_KEY);
    } catch {
      reopen = false;
    }
    if (reopen && staged !== null && !onFirebase) activate(SYNC_OPENER_ID);
  }, [staged, onFirebase]);

  const target = (direction: move.Direction) =>
    direction === 'up' ? fill(texts.syncProject, { project: projectOf(staged) }) : (texts.syncThisMachine ?? '');

  async function chooseFile(): Promise<void> {
    setError('');
    try {
      const path = await showOpenDialog({ filters: [{ name: 'JSON', extensions: ['json'] }] });
      if (path === null) return;
      setConfigText(new TextDecoder().decode(await readFileBytes(path)));
    } catch (err) {
      setError(fill(texts.syncFileUnreadable, { why: why(err) }));
    }
  }

  async function stage(): Promise<void> {
    setError('');
    try {
      const problem = await move.stage(configText);
      if (problem) {
        setError(problemText(lang, problem));
        return;
      }
      sessionStorage.setItem(REOPEN_KEY, '1');
      move.reloadPage();
    } catch (err) {
      setError(fill(texts.syncHostFailed, { why: why(err) }));
    }
  }

  function otherSide(direction: move.Direction) {
    other.current ??= direction === 'up' ? move.openFirebaseSide(staged ?? '') : move.openLocalSide();
    return other.current;
  }

  async function copy(direction: move.Direction): Promise<void> {
    setStep({ name: 'copying', direction, progress: { phase: 'copy', done: 0, total: 0 } });
    try {
      const here = move.currentSide();
      await move.copyInto(here, await otherSide(direction), {
        onProgress: (progress) => setStep({ name: 'copying', direction, progress }),
        checksAtOnce: 16,
      });
    } catch (err) {
      const e = err instanceof CopyError ? err : null;
      const cause = e ? e.cause : err;
      setStep({
        name: 'failed',
        direction,
        message: fill(texts.syncFailed, { done: e?.done ?? 0, total: e?.total ?? 0, why: why(cause) }),
      });
      return;
    }
    setStep({ name: 'restarting', direction });
    try {
      await move.finishMove(direction, staged ?? '');
    } catch (err) {
      setStep({ name: 'failed', direction, message: fill(texts.syncHostFailed, { why: why(err) }) });
    }
  }

  async function account(direction: move.Direction, create: boolean): Promise<void> {
    setError('');
    const address = trimEmail(email);
    if (!validateEmail(address)) {
      // As the account screens: the sign-up check's text is the Spanish one.
      setError(create ? Strings.es.errorMail : (texts.errorMail ?? ''));
      return;
    }
    try {
      await move.signInOn(await otherSide(direction), address, password, create);
    } catch (err) {
      setError((create ? 'Error de registro: ' : (texts.errorLogin ?? '')) + why(err));
      return;
    }
    await copy(direction);
  }

  async function localOnly(): Promise<void> {
    setError('');
    try {
      await move.useThisMachineOnly();
    } catch (err) {
      setError(fill(texts.syncHostFailed, { why: why(err) }));
    }
  }

  let body;
  switch (step.name) {
    case 'where':
      body = onFirebase ? (
        <>
          <p id="syncWhere">{fill(texts.syncHereFirebase, { project: choice.config.projectId ?? '' })}</p>
          <button
            type="button"
            className="btn btn-primary me-2"
            id="btnSyncCopyDown"
            onClick={() => setStep({ name: 'account', direction: 'down' })}
          >
            {texts.syncCopyDown}
          </button>
          {choice.file !== null ? (
            <button
              type="button"
              className="btn btn-outline-danger"
              id="btnSyncLocalOnly"
              onClick={() => void localOnly()}
            >
              {texts.syncLocalOnly}
            </button>
          ) : null}
        </>
      ) : (
        <>
          <p id="syncWhere">{texts.syncHereLocal}</p>
          <label htmlFor="syncConfigText" className="form-label">
            {texts.syncConfigLabel}
          </label>
          <textarea
            id="syncConfigText"
            className="form-control mb-2 font-monospace"
            rows={8}
            value={configText}
            onChange={(e) => setConfigText(e.target.value)}
          />
          <button
            type="button"
            className="btn btn-secondary me-2"
            id="btnSyncChooseFile"
            onClick={() => void chooseFile()}
          >
            {texts.syncChooseFile}
          </button>
          <button
            type="button"
            className="btn btn-primary"
            id="btnSyncContinue"
            disabled={configText.trim() === ''}
            onClick={() => void stage()}
          >
            {texts.syncContinue}
          </button>
        </>
      );
      break;
    case 'account':
      body = (
        <form noValidate onSubmit={(e) => e.preventDefault()}>
          <p id="syncAccountTitle">{fill(texts.syncAccountTitle, { target: target(step.direction) })}</p>
          <input
            id="syncEmail"
            type="email"
            className="form-control mb-2"
            autoComplete="email"
            placeholder={texts.email}
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
          <input
            id="syncPassword"
            type="password"
            className="form-control mb-2"
            autoComplete="current-password"
            placeholder={texts.password}
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          <button
            type="button"
            className="btn btn-primary me-2"
            id="btnSyncSignIn"
            disabled={email === '' || password === ''}
            onClick={() => void account(step.direction, false)}
          >
            {texts.login}
          </button>
          <button
            type="button"
            className="btn btn-outline-primary"
            id="btnSyncCreate"
            disabled={email === '' || password === ''}
            onClick={() => void account(step.direction, true)}
          >
            {texts.register}
          </button>
        </form>
      );
      break;
    case 'copying': {
      const { phase, done, total } = step.progress;
      const percent = total > 0 ? Math.round((100 * done) / total) : 0;
      body = (
        <>
          <p id="syncProgressText">
            {fill(phase === 'copy' ? texts.syncCopying : texts.syncChecking, { done, total })}
          </p>
          <div className="progress">
            <div
              id="syncProgress"
              className="progress-bar"
              role="progressbar"
              style={{ width: `${percent}%` }}
              aria-valuemin={0}
              aria-valuemax={total}
              aria-valuenow={done}
            />
          </div>
        </>
      );
      break;
    }
    case 'failed':
      body = (
        <>
          <p id="syncFailed" className="text-danger">
            {step.message}
          </p>
          <p id="syncNothingLost">{texts.syncNothingLost}</p>
          <button type="button" className="btn btn-primary" id="btnSyncRetry" onClick={() => void copy(step.direction)}>
            {texts.syncRetry}
          </button>
        </>
      );
      break;
    case 'restarting':
      body = <p id="syncRestarting">{fill(texts.syncRestarting, { target: target(step.direction) })}</p>;
      break;
  }

  return (
    <>
      <ModalOpener id={SYNC_OPENER_ID} target={SYNC_MODAL_ID} />
      <Modal id={SYNC_MODAL_ID} title={texts.syncMenu ?? ''} closeButtonId="syncModalClose" size="lg">
        {body}
        <div id="syncError" className="text-danger mt-2" role="alert">
          {error}
        </div>
      </Modal>
    </>
  );
}
