// The dialog `transferModal` ("Import and export"): four actions, each a few
// steps drawn in the same dialog. Import and restore read a file chosen in
// the host's chooser and show a preview before anything is written; export
// and backup write the file chosen in the host's save chooser. Writes go
// through the dashboard's ordinary writes with a progress bar; the board
// shows their result through its live lists.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { Firestore } from '../../../cloud/facade';
import { HostError, MAX_WRITE_BYTES } from '../../../host';
import { logCloudError } from '../../../utils/cloudError';
import Modal from '../dialogs/Modal';
import type { NotArrived, TemplateDocument, TextTable, UserDocument } from '../model';
import { applyImport, applyRestore, readAvatar } from './applyTransfer';
import { backupText, makeBackup, readBackup, type Backup, type BackupRefusal } from './backup';
import { boardContent, currentBoard } from './boardContent';
import { boardShortcuts, type KindLists } from './boardShortcuts';
import { exportBookmarkFile } from './exportBookmarks';
import { backupFilters, bookmarkFilters, chooseAndRead, dayStamp, fill, messageOf, saveText } from './files';
import ImportPreview from './ImportPreview';
import { planImport, previewFolders, proposeChoices, skippedTotal, type Choices } from './importPlan';
import { BookmarkFileError, decodeBookmarkBytes, readBookmarkFile, type BookmarkFile } from './netscape';
import RestorePreview from './RestorePreview';
import { planIsEmpty, planRestore, type RestoreMode } from './restorePlan';
import { boardRows } from './rows';
import type { WriteOutcome, WriteProgress } from './runWrites';

export const TRANSFER_MODAL_ID = 'transferModal';
export const TRANSFER_CLOSE_ID = 'transferCloseBtn';

export interface TransferModalProps {
  texts: TextTable;
  user: UserDocument | NotArrived;
  template: TemplateDocument | NotArrived;
  lists: KindLists;
  /** The store and the signed-in account; null while the board has neither. */
  account: () => { db: Firestore; uid: string } | null;
}

type Stage =
  | { step: 'menu' }
  | { step: 'waiting'; text: string }
  | { step: 'import'; file: BookmarkFile; choices: Choices; nowMs: number }
  | { step: 'restore'; backup: Backup; mode: RestoreMode; avatarData: string | null }
  | { step: 'confirmReplace'; backup: Backup; avatarData: string | null }
  | { step: 'writing'; progress: WriteProgress }
  | { step: 'result'; ok: boolean; lines: string[] };

const MENU: Stage = { step: 'menu' };

/** The message for a bookmark file that is refused. */
function bookmarkRefusal(texts: TextTable, err: BookmarkFileError): string {
  if (err.reason === 'too-large') return texts.transferTooLarge ?? '';
  if (err.reason === 'too-deep') return texts.transferTooDeep ?? '';
  return texts.transferNotBookmarks ?? '';
}

/** The message for a backup that is refused. */
function backupRefusal(texts: TextTable, refusal: BackupRefusal): string {
  if (refusal.reason === 'newer') return fill(texts.backupNewer, { version: refusal.version });
  if (refusal.reason === 'damaged') return fill(texts.backupDamaged, { detail: refusal.detail });
  return texts.backupNotBackup ?? '';
}

export default function TransferModal({ texts, user, template, lists, account }: TransferModalProps) {
  const [stage, setStage] = useState<Stage>(MENU);
  const writing = useRef(false);
  const rows = useMemo(() => boardRows(user, template), [user, template]);
  const shortcuts = useMemo(() => boardShortcuts(lists), [lists]);

  // Closing the dialog goes back to its four actions, except while writing:
  // reopening it then shows the progress.
  useEffect(() => {
    const element = document.getElementById(TRANSFER_MODAL_ID);
    const reset = () => {
      if (!writing.current) setStage(MENU);
    };
    element?.addEventListener('hidden.bs.modal', reset);
    return () => element?.removeEventListener('hidden.bs.modal', reset);
  }, []);

  const fail = (lines: string[]) => setStage({ step: 'result', ok: false, lines });
  const done = (lines: string[]) => setStage({ step: 'result', ok: true, lines });

  /** Runs `write` with a progress bar; answers its outcome, or null when the board has no account yet. */
  const withProgress = async (
    write: (db: Firestore, uid: string, onProgress: (p: WriteProgress) => void) => Promise<WriteOutcome>,
  ): Promise<WriteOutcome | null> => {
    const a = account();
    if (a === null) {
      fail([texts.transferNoBoard ?? '']);
      return null;
    }
    writing.current = true;
    try {
      return await write(a.db, a.uid, (progress) => setStage({ step: 'writing', progress }));
    } finally {
      writing.current = false;
    }
  };

  const startImport = async () => {
    setStage({ step: 'waiting', text: texts.transferWaitingChooser ?? '' });
    let file: BookmarkFile;
    try {
      const chosen = await chooseAndRead(bookmarkFilters(texts.transferBookmarkFiles ?? ''));
      if (chosen === null) return setStage(MENU);
      setStage({ step: 'waiting', text: texts.transferReading ?? '' });
      file = await readBookmarkFile(decodeBookmarkBytes(chosen.bytes));
    } catch (err) {
      if (err instanceof BookmarkFileError) return fail([bookmarkRefusal(texts, err)]);
      if (err instanceof HostError && err.code === 'host/too-large') return fail([texts.transferTooLarge ?? '']);
      return fail([fill(texts.transferReadFailed, { error: messageOf(err) })]);
    }
    setStage({ step: 'import', file, choices: proposeChoices(previewFolders(file), rows), nowMs: Date.now() });
  };

  const runImport = async (file: BookmarkFile, choices: Choices, nowMs: number) => {
    const plan = planImport(file, choices, rows, shortcuts, nowMs);
    const outcome = await withProgress((db, uid, onProgress) => applyImport(db, uid, plan, onProgress));
    if (outcome === null) return;
    const s = plan.skipped;
    const summary = fill(texts.transferImported, { n: outcome.done, skipped: skippedTotal(plan) });
    const reasons = [
      fill(texts.transferDuplicates, { n: s.inRow + s.inFile, inRow: s.inRow, inFile: s.inFile }),
      fill(texts.transferNotWebsites, {
        n: Object.values(s.notWebsite).reduce((a, b) => a + b, 0),
        script: s.notWebsite.script,
        place: s.notWebsite.place,
        data: s.notWebsite.data,
        empty: s.notWebsite.empty,
        other: s.notWebsite['other-scheme'],
      }),
      ...(s.notChosen > 0 ? [fill(texts.transferNotChosen, { n: s.notChosen })] : []),
    ];
    if (outcome.error !== null) {
      logCloudError(outcome.error);
      const total = plan.items.length;
      return fail([fill(texts.transferStopped, { done: outcome.done, total, error: messageOf(outcome.error) })]);
    }
    done([summary, ...reasons]);
  };

  const startExport = async () => {
    setStage({ step: 'waiting', text: texts.transferWaitingChooser ?? '' });
    try {
      const inRows = shortcuts.filter((s) => rows.some((r) => r.slot === s.slot));
      const path = await saveText(
        exportBookmarkFile(rows, inRows),
        `orvanti-bookmarks-${dayStamp(new Date())}.html`,
        bookmarkFilters(texts.transferBookmarkFiles ?? ''),
      );
      if (path === null) return setStage(MENU);
      done([fill(texts.transferExported, { n: inRows.length, path })]);
    } catch (err) {
      fail([fill(texts.transferSaveFailed, { error: messageOf(err) })]);
    }
  };

  const startBackup = async () => {
    const a = account();
    const board0 = a === null ? null : currentBoard(a.uid, user, shortcuts, null);
    if (board0 === null) return fail([texts.transferNoBoard ?? '']);
    setStage({ step: 'waiting', text: texts.transferReading ?? '' });
    let avatarData: string | null;
    try {
      avatarData = await readAvatar(board0.avatar);
    } catch (err) {
      return fail([fill(texts.transferAvatarFailed, { error: messageOf(err) })]);
    }
    const backup = makeBackup(boardContent({ ...board0, avatarData }), Date.now());
    setStage({ step: 'waiting', text: texts.transferWaitingChooser ?? '' });
    try {
      const path = await saveText(
        backupText(backup),
        `orvanti-backup-${dayStamp(new Date())}.json`,
        backupFilters(texts.transferBackupFiles ?? ''),
      );
      if (path === null) return setStage(MENU);
      done([fill(texts.transferBackedUp, { n: backup.shortcuts.length, path })]);
    } catch (err) {
      fail([fill(texts.transferSaveFailed, { error: messageOf(err) })]);
    }
  };

  const startRestore = async () => {
    setStage({ step: 'waiting', text: texts.transferWaitingChooser ?? '' });
    let backup: Backup;
    try {
      const chosen = await chooseAndRead(backupFilters(texts.transferBackupFiles ?? ''));
      if (chosen === null) return setStage(MENU);
      if (chosen.bytes.length > MAX_WRITE_BYTES) return fail([texts.backupTooLarge ?? '']);
      setStage({ step: 'waiting', text: texts.transferReading ?? '' });
      const reading = readBackup(new TextDecoder('utf-8').decode(chosen.bytes));
      if (!reading.ok) return fail([backupRefusal(texts, reading)]);
      backup = reading.backup;
    } catch (err) {
      if (err instanceof HostError && err.code === 'host/too-large') return fail([texts.backupTooLarge ?? '']);
      return fail([fill(texts.transferReadFailed, { error: messageOf(err) })]);
    }
    // The current picture, to tell whether the backup's differs; unreadable counts as none.
    const avatar = user === '' ? '' : typeof user.avatar === 'string' ? user.avatar : '';
    const avatarData = await readAvatar(avatar).catch(() => null);
    setStage({ step: 'restore', backup, mode: 'add', avatarData });
  };

  const restorePlanOf = (backup: Backup, mode: RestoreMode, avatarData: string | null) => {
    const a = account();
    const board = a === null ? null : currentBoard(a.uid, user, shortcuts, avatarData);
    return board === null ? null : planRestore(backup, board, mode);
  };

  const runRestore = async (backup: Backup, mode: RestoreMode, avatarData: string | null) => {
    const plan = restorePlanOf(backup, mode, avatarData);
    if (plan === null) return fail([texts.transferNoBoard ?? '']);
    const outcome = await withProgress((db, uid, onProgress) => applyRestore(db, uid, backup, plan, onProgress));
    if (outcome === null) return;
    if (outcome.error !== null) {
      logCloudError(outcome.error);
      const total = plan.writes.length + plan.deletes.length;
      return fail([fill(texts.restoreStopped, { done: outcome.done, total, error: messageOf(outcome.error) })]);
    }
    const changes =
      outcome.done + Object.keys(plan.userFields).length + (plan.uploadAvatar || plan.clearAvatar ? 1 : 0);
    done([fill(texts.restoreDone, { n: changes })]);
  };

  const backButton = (
    <button type="button" className="btn btn-secondary" id="transferBack" onClick={() => setStage(MENU)}>
      {texts.transferBack ?? ''}
    </button>
  );

  let body;
  let footer;
  switch (stage.step) {
    case 'menu':
      body = (
        <div className="d-grid gap-2" id="transferActions">
          {(
            [
              ['transferImport', texts.importBookmarks, 'bi-box-arrow-in-down', startImport],
              ['transferExport', texts.exportBookmarks, 'bi-box-arrow-up', startExport],
              ['transferBackup', texts.backupBoard, 'bi-archive', startBackup],
              ['transferRestore', texts.restoreBackup, 'bi-arrow-counterclockwise', startRestore],
            ] as const
          ).map(([id, label, icon, action]) => (
            <button
              key={id}
              type="button"
              className="btn btn-outline-primary text-start"
              id={id}
              onClick={() => void action()}
            >
              <i className={`bi ${icon} me-2`} />
              {label ?? ''}
            </button>
          ))}
        </div>
      );
      break;
    case 'waiting':
      body = (
        <p id="transferWaiting">
          <span className="spinner-border spinner-border-sm me-2" role="status" aria-hidden="true" />
          {stage.text}
        </p>
      );
      break;
    case 'import': {
      const { file, choices, nowMs } = stage;
      body = (
        <ImportPreviewOf
          texts={texts}
          file={file}
          choices={choices}
          nowMs={nowMs}
          rows={rows}
          shortcuts={shortcuts}
          choose={(key, choice) => setStage({ ...stage, choices: { ...choices, [key]: choice } })}
        />
      );
      footer = (
        <>
          {backButton}
          <button
            type="button"
            className="btn btn-primary"
            id="transferStartImport"
            onClick={() => void runImport(file, choices, nowMs)}
          >
            {texts.transferStartImport ?? ''}
          </button>
        </>
      );
      break;
    }
    case 'restore': {
      const { backup, mode, avatarData } = stage;
      const plan = restorePlanOf(backup, mode, avatarData);
      body =
        plan === null ? (
          <p>{texts.transferNoBoard ?? ''}</p>
        ) : (
          <>
            <RestorePreview
              texts={texts}
              backup={backup}
              mode={mode}
              plan={plan}
              setMode={(m) => setStage({ ...stage, mode: m })}
            />
            {planIsEmpty(plan) ? <p id="restoreNothing">{texts.restoreNothing ?? ''}</p> : null}
          </>
        );
      const confirmFirst = mode === 'replace' && plan !== null && plan.deletes.length > 0;
      footer = (
        <>
          {backButton}
          <button
            type="button"
            className="btn btn-primary"
            id="restoreStart"
            disabled={plan === null || planIsEmpty(plan)}
            onClick={() =>
              confirmFirst
                ? setStage({ step: 'confirmReplace', backup, avatarData })
                : void runRestore(backup, mode, avatarData)
            }
          >
            {texts.restoreStart ?? ''}
          </button>
        </>
      );
      break;
    }
    case 'confirmReplace': {
      const { backup, avatarData } = stage;
      const deletes = restorePlanOf(backup, 'replace', avatarData)?.deletes.length ?? 0;
      body = (
        <p className="text-danger" id="restoreConfirmReplace">
          {fill(texts.restoreConfirmReplace, { n: deletes })}
        </p>
      );
      footer = (
        <>
          <button
            type="button"
            className="btn btn-secondary"
            id="transferBack"
            onClick={() => setStage({ step: 'restore', backup, mode: 'replace', avatarData })}
          >
            {texts.cancel ?? ''}
          </button>
          <button
            type="button"
            className="btn btn-danger"
            id="restoreConfirm"
            onClick={() => void runRestore(backup, 'replace', avatarData)}
          >
            {texts.restoreReplace ?? ''}
          </button>
        </>
      );
      break;
    }
    case 'writing': {
      const { done: n, total } = stage.progress;
      const percent = total === 0 ? 100 : Math.round((n * 100) / total);
      body = (
        <div id="transferWriting">
          <p>{fill(texts.transferWriting, { done: n, total })}</p>
          <div className="progress">
            <div
              className="progress-bar"
              role="progressbar"
              style={{ width: `${percent}%` }}
              aria-valuenow={n}
              aria-valuemin={0}
              aria-valuemax={total}
            />
          </div>
        </div>
      );
      break;
    }
    case 'result':
      body = (
        <div
          id="transferResult"
          className={`alert ${stage.ok ? 'alert-success' : 'alert-danger'} mb-0`}
          data-ok={String(stage.ok)}
        >
          {stage.lines.map((line, i) => (
            <p key={i} className="mb-1">
              {line}
            </p>
          ))}
        </div>
      );
      footer = (
        <>
          {backButton}
          <button type="button" className="btn btn-primary" data-bs-dismiss="modal">
            {texts.transferClose ?? ''}
          </button>
        </>
      );
      break;
  }

  return (
    <Modal
      id={TRANSFER_MODAL_ID}
      title={texts.importExport ?? ''}
      closeButtonId={TRANSFER_CLOSE_ID}
      size="lg"
      footer={footer}
    >
      {body}
    </Modal>
  );
}

/** The import preview of `file` under `choices`, with its plan worked out once per change. */
function ImportPreviewOf({
  texts,
  file,
  choices,
  nowMs,
  rows,
  shortcuts,
  choose,
}: {
  texts: TextTable;
  file: BookmarkFile;
  choices: Choices;
  nowMs: number;
  rows: ReturnType<typeof boardRows>;
  shortcuts: ReturnType<typeof boardShortcuts>;
  choose: (key: string, choice: Choices[string]) => void;
}) {
  const folders = useMemo(() => previewFolders(file), [file]);
  const plan = useMemo(
    () => planImport(file, choices, rows, shortcuts, nowMs),
    [file, choices, rows, shortcuts, nowMs],
  );
  return (
    <ImportPreview
      texts={texts}
      rows={rows}
      folders={folders}
      loose={file.root.bookmarks.length}
      choices={choices}
      plan={plan}
      choose={choose}
    />
  );
}
