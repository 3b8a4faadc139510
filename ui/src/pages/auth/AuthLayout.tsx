import type { KeyboardEvent, ReactNode, RefObject } from 'react';
import { flagFor } from './language';
import { useLoginBackground } from './loginBackground';
import './auth.css';

export interface AuthLayoutProps {
  title: string;
  lang: string;
  onChangeLang: () => void;
  /** The input blocks, in order. */
  fields: ReactNode;
  buttonLabel: string;
  /** The screen's enabling rule; while false the button is dimmed and does nothing. */
  enabled: boolean;
  onSubmit: () => void;
  errorId: 'errorLogin' | 'errorRegistro' | 'errorReset';
  errorRef: RefObject<HTMLDivElement>;
  links: ReactNode;
}

/** Enter anywhere in the screen clicks the submit button, which does nothing while disabled. */
export function handleKeyPress(event: KeyboardEvent<HTMLElement>): void {
  if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
  // The button is activated here only, not also by the browser's own Enter handling.
  event.preventDefault();
  document.getElementById('btnSubmit')?.click();
}

/** The layout the three account screens share. */
export default function AuthLayout(props: AuthLayoutProps) {
  const { title, lang, onChangeLang, fields, buttonLabel, enabled, onSubmit, errorId, errorRef, links } = props;
  const background = useLoginBackground();
  return (
    <div className="bg-image" style={{ backgroundImage: `url('${background}')` }} onKeyDown={handleKeyPress}>
      <div className="container-fluid">
        <img id="loginLogo" src="/img/logo.png" alt="Orvanti logo" />
        <img id="langChange" className="rounded-circle" src={flagFor(lang)} alt="" onClick={onChangeLang} />
        <div className="row">
          <div className="col-md-6 d-none d-md-flex" />
          <div className="col-md-6">
            <div className="login d-flex align-items-center py-5">
              <div className="container">
                <div className="row">
                  <div className="col-8 mx-auto">
                    <h3 className="display-4 loginTitle">{title}</h3>
                    {fields}
                    <div className="d-grid gap-2 mt-2">
                      <button
                        id="btnSubmit"
                        type="button"
                        className={`btn btn-primary text-uppercase mb-2${enabled ? '' : ' disabled'}`}
                        onClick={enabled ? onSubmit : undefined}
                      >
                        {buttonLabel}
                      </button>
                    </div>
                    <div id={errorId} ref={errorRef} />
                    <div className="formLinks">{links}</div>
                  </div>
                </div>
              </div>
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}

/** Writes a message into an error area as plain text. */
export function showError(area: RefObject<HTMLDivElement>, text: string): void {
  if (area.current) area.current.textContent = text;
}
