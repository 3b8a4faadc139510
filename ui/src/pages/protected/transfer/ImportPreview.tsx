// The import's preview: the file's folders as a tree with their counts, a
// row (or "with the folder above", or "do not import") chosen for each, and
// what the import would write and leave out under those choices.
import type { TextTable } from '../model';
import { fill } from './files';
import type { Choices, FolderChoice, ImportPlan, PreviewFolder } from './importPlan';
import { skippedTotal } from './importPlan';
import type { BoardRow } from './rows';

export interface ImportPreviewProps {
  texts: TextTable;
  rows: BoardRow[];
  folders: PreviewFolder[];
  /** Bookmarks outside any folder. */
  loose: number;
  choices: Choices;
  plan: ImportPlan;
  choose: (key: string, choice: FolderChoice) => void;
}

/** The id of the choice list of folder `key` ('' for the loose bookmarks). */
export const choiceId = (key: string) => `transferChoice-${key === '' ? 'loose' : key.replace(/\//g, '-')}`;

function ChoiceList({
  id,
  value,
  rows,
  texts,
  withParent,
  onChange,
}: {
  id: string;
  value: FolderChoice;
  rows: BoardRow[];
  texts: TextTable;
  withParent: boolean;
  onChange: (choice: FolderChoice) => void;
}) {
  return (
    <select
      id={id}
      className="form-select form-select-sm transferChoice"
      value={String(value)}
      onChange={(event) => {
        const v = event.target.value;
        onChange(v === 'parent' || v === 'skip' ? v : Number(v));
      }}
    >
      {withParent ? <option value="parent">{texts.transferWithParent ?? ''}</option> : null}
      <option value="skip">{texts.transferSkip ?? ''}</option>
      {rows.map((row) => (
        <option key={row.slot} value={String(row.slot)}>
          {row.name}
        </option>
      ))}
    </select>
  );
}

export default function ImportPreview({ texts, rows, folders, loose, choices, plan, choose }: ImportPreviewProps) {
  const s = plan.skipped;
  const notWebsite = Object.values(s.notWebsite).reduce((a, b) => a + b, 0);
  const rowName = (slot: number) => rows.find((r) => r.slot === slot)?.name ?? String(slot);
  return (
    <div id="transferImportPreview">
      <h6>{texts.transferFolders ?? ''}</h6>
      <ul className="list-unstyled transferTree">
        <li className="d-flex align-items-center gap-2 mb-1" data-key="">
          <span className="flex-grow-1">
            {texts.transferLoose ?? ''} <span className="text-muted transferCount">({loose})</span>
          </span>
          <ChoiceList
            id={choiceId('')}
            value={choices[''] ?? 'skip'}
            rows={rows}
            texts={texts}
            withParent={false}
            onChange={(c) => choose('', c)}
          />
        </li>
        {folders.map((f) => (
          <li
            key={f.key}
            className="d-flex align-items-center gap-2 mb-1"
            data-key={f.key}
            style={{ paddingLeft: `${(f.depth - 1) * 1.25}rem` }}
          >
            <span className="flex-grow-1 text-break">
              <i className="bi bi-folder me-1" />
              <span className="transferFolderName">{f.title}</span>{' '}
              <span className="text-muted transferCount">
                ({fill(texts.transferFolderCount, { own: f.own, total: f.total })})
              </span>
            </span>
            <ChoiceList
              id={choiceId(f.key)}
              value={choices[f.key] ?? 'parent'}
              rows={rows}
              texts={texts}
              withParent
              onChange={(c) => choose(f.key, c)}
            />
          </li>
        ))}
      </ul>
      <div id="transferImportCounts">
        <p className="mb-1" id="transferWillImport">
          {fill(texts.transferWillImport, { n: plan.items.length })}
        </p>
        <ul className="mb-1" id="transferPerRow">
          {[...plan.perRow.entries()].map(([slot, n]) => (
            <li key={slot} data-slot={slot}>
              {fill(texts.transferPerRow, { row: rowName(slot), n })}
            </li>
          ))}
        </ul>
        <p className="mb-1" id="transferDuplicates">
          {fill(texts.transferDuplicates, { n: s.inRow + s.inFile, inRow: s.inRow, inFile: s.inFile })}
        </p>
        <p className="mb-1" id="transferNotWebsites">
          {fill(texts.transferNotWebsites, {
            n: notWebsite,
            script: s.notWebsite.script,
            place: s.notWebsite.place,
            data: s.notWebsite.data,
            empty: s.notWebsite.empty,
            other: s.notWebsite['other-scheme'],
          })}
        </p>
        {s.notChosen > 0 ? (
          <p className="mb-1" id="transferNotChosen">
            {fill(texts.transferNotChosen, { n: s.notChosen })}
          </p>
        ) : null}
        {plan.renames.length > 0 ? (
          <p className="mb-1" id="transferRenames">
            {fill(texts.transferRenames, {
              names: plan.renames.map((r) => `${rowName(r.slot)} → ${r.name}`).join(', '),
            })}
          </p>
        ) : null}
        <p className="visually-hidden" id="transferSkippedTotal">
          {skippedTotal(plan)}
        </p>
      </div>
    </div>
  );
}
