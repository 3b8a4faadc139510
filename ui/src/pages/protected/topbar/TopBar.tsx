import type { MouseEvent } from 'react';
import { textOf, type NotArrived, type TextTable, type UserDocument } from '../model';

export interface TopBarProps {
  user: UserDocument | NotArrived;
  texts: TextTable;
  /** The Log Out entry. */
  logOut: () => void;
}

const NAV_BLOCK_ID = 'navbarSupportedContent';
const NAV_TOGGLER_ID = 'navbarToggler';

/**
 * Menu entries are links to the current place: choosing one must not move
 * the route. In a narrow window the unfolded block folds again, as its
 * toggler folds it, so it no longer pushes the board down.
 */
function stay(event: MouseEvent): void {
  event.preventDefault();
  if (document.getElementById(NAV_BLOCK_ID)?.classList.contains('show')) {
    document.getElementById(NAV_TOGGLER_ID)?.click();
  }
}

/** A menu entry that opens the dialog `target`. */
function DialogEntry({ id, target, text }: { id: string; target: string; text: string | undefined }) {
  return (
    <li>
      <a id={id} className="dropdown-item" href="#" data-bs-toggle="modal" data-bs-target={target} onClick={stay}>
        {text ?? ''}
      </a>
    </li>
  );
}

/**
 * The dark bar at the top: the logo, and the avatar with the first name,
 * which opens the menu with Settings, Import and export, Sync across machines
 * and Log Out. The avatar image's picture is set by the dashboard's avatar
 * lookup, never by drawing, so a redraw keeps the last picture set on it.
 */
export default function TopBar({ user, texts, logOut }: TopBarProps) {
  const nombre = user === '' ? '' : textOf(user.nombre);
  return (
    <nav className="navbar navbar-expand-lg navbar-dark bg-dark">
      <div className="container-fluid">
        <div className="navbar-brand">
          <img id="logo" src="/img/logo.png" alt="logo" />
        </div>
        <button
          id={NAV_TOGGLER_ID}
          className="navbar-toggler"
          type="button"
          data-bs-toggle="collapse"
          data-bs-target={`#${NAV_BLOCK_ID}`}
          aria-controls={NAV_BLOCK_ID}
          aria-expanded="false"
          aria-label="Toggle navigation"
        >
          <span className="navbar-toggler-icon"></span>
        </button>
        <div className="collapse navbar-collapse" id={NAV_BLOCK_ID}>
          <ul className="navbar-nav ms-auto">
            <li className="nav-item dropdown">
              <a
                className="nav-link dropdown-toggle"
                href="#"
                id="navbarDropdown"
                role="button"
                data-bs-toggle="dropdown"
                aria-expanded="false"
                onClick={stay}
              >
                <img id="avatarTopbar" className="rounded-circle" alt="" />
                {nombre}
              </a>
              <ul className="dropdown-menu dropdown-menu-end" aria-labelledby="navbarDropdown">
                <DialogEntry id="btnSettings" target="#settingsModal" text={texts.settings} />
                <DialogEntry id="btnTransfer" target="#transferModal" text={texts.importExport} />
                <DialogEntry id="btnSync" target="#syncModal" text={texts.syncMenu} />
                <li>
                  <a
                    id="btnLogOut"
                    className="dropdown-item"
                    href="#"
                    onClick={(event) => {
                      stay(event);
                      logOut();
                    }}
                  >
                    {texts.logOut ?? ''}
                  </a>
                </li>
              </ul>
            </li>
          </ul>
        </div>
      </div>
    </nav>
  );
}
