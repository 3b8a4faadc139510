// One Bootstrap modal, shown and hidden by Bootstrap's own script through its
// data attributes, without animation (no "fade"). The dialog exists, hidden,
// at all times; its close button, a Cancel button with data-bs-dismiss, a
// click outside and Escape close it.
import type { ReactNode } from 'react';

export interface ModalProps {
  /** The dialog's element id, e.g. "addAccesoModal". */
  id: string;
  title: ReactNode;
  /** The id of the header's close button, which the code activates to close the dialog. */
  closeButtonId: string;
  /** Bootstrap's larger widths. */
  size?: 'lg' | 'xl';
  /** The panel centred vertically in the window. */
  centered?: boolean;
  /** The body; a dialog of a title and buttons only has none. */
  children?: ReactNode;
  footer?: ReactNode;
}

export default function Modal({ id, title, closeButtonId, size, centered, children, footer }: ModalProps) {
  const panelClass = ['modal-dialog', size ? `modal-${size}` : '', centered ? 'modal-dialog-centered' : '']
    .filter(Boolean)
    .join(' ');
  return (
    <div className="modal dashboardModal" id={id} tabIndex={-1} aria-labelledby={`${id}Label`} aria-hidden="true">
      <div className={panelClass}>
        <div className="modal-content">
          <div className="modal-header">
            <h5 className="modal-title" id={`${id}Label`}>
              {title}
            </h5>
            <button type="button" className="btn-close" id={closeButtonId} data-bs-dismiss="modal" aria-label="Close" />
          </div>
          {children === undefined ? null : <div className="modal-body">{children}</div>}
          {footer === undefined ? null : <div className="modal-footer">{footer}</div>}
        </div>
      </div>
    </div>
  );
}

/** A hidden button that opens the dialog `target` as a user's opener would. */
export function ModalOpener({ id, target }: { id: string; target: string }) {
  return <button type="button" id={id} hidden data-bs-toggle="modal" data-bs-target={`#${target}`} />;
}

/** Activates a hidden opener or a close button by id; nothing when it is not there. */
export function activate(id: string): void {
  const button = document.getElementById(id);
  if (button instanceof HTMLButtonElement) button.click();
}
