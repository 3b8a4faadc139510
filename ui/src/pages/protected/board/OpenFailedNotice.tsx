// The short message of a shortcut that could not be opened: above the board,
// naming the shortcut, until the user closes it (or another failure replaces it).
import { textOf, type TextTable } from '../model';

export interface OpenFailedNoticeProps {
  /** The shortcut's label. */
  label: string;
  texts: TextTable;
  onDismiss: () => void;
}

export default function OpenFailedNotice({ label, texts, onDismiss }: OpenFailedNoticeProps) {
  return (
    <div id="openFailedNotice" className="alert alert-warning alert-dismissible boardNotice" role="alert">
      {textOf(texts.openFailed)} “{label}”
      <button
        type="button"
        id="openFailedCloseBtn"
        className="btn-close"
        aria-label={textOf(texts.dismiss)}
        onClick={onDismiss}
      />
    </div>
  );
}
