// The restore's preview: what the backup holds, the two ways of restoring
// it, and what each would change on this board.
import type { TextTable } from '../model';
import type { Backup } from './backup';
import { fill } from './files';
import type { RestoreMode, RestorePlan } from './restorePlan';

export interface RestorePreviewProps {
  texts: TextTable;
  backup: Backup;
  mode: RestoreMode;
  plan: RestorePlan;
  setMode: (mode: RestoreMode) => void;
}

/** The account details a plan changes, in the user's language. */
function changedFields(texts: TextTable, plan: RestorePlan): string[] {
  const f = plan.userFields;
  const out: string[] = [];
  if (f.nombre !== undefined) out.push(texts.name ?? '');
  if (f.apellido !== undefined) out.push(texts.lastname ?? '');
  if (f.categorias !== undefined) out.push(texts.restoreCategoryNames ?? '');
  if (f.settings !== undefined) out.push(texts.settings ?? '');
  if (plan.uploadAvatar || plan.clearAvatar) out.push(texts.avatarLabel ?? '');
  return out;
}

export default function RestorePreview({ texts, backup, mode, plan, setMode }: RestorePreviewProps) {
  const fields = changedFields(texts, plan);
  const modes: [RestoreMode, string | undefined][] = [
    ['add', texts.restoreAdd],
    ['replace', texts.restoreReplace],
  ];
  return (
    <div id="transferRestorePreview">
      <p>{fill(texts.restoreFrom, { date: new Date(backup.created).toLocaleString(), n: backup.shortcuts.length })}</p>
      {modes.map(([value, label]) => (
        <div className="form-check" key={value}>
          <input
            className="form-check-input"
            type="radio"
            name="restoreMode"
            id={`restoreMode-${value}`}
            checked={mode === value}
            onChange={() => setMode(value)}
          />
          <label className="form-check-label" htmlFor={`restoreMode-${value}`}>
            {label ?? ''}
          </label>
        </div>
      ))}
      <ul className="mt-2" id="restoreCounts">
        <li id="restoreWrites">{fill(texts.restoreWrites, { n: plan.writes.length })}</li>
        <li id="restoreDeletes">{fill(texts.restoreDeletes, { n: plan.deletes.length })}</li>
        <li id="restoreUnchanged">{fill(texts.restoreUnchanged, { n: plan.unchanged })}</li>
        {fields.length > 0 ? (
          <li id="restoreFields">{fill(texts.restoreFields, { fields: fields.join(', ') })}</li>
        ) : null}
      </ul>
    </div>
  );
}
