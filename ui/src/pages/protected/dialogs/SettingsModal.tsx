// The settings dialog `settingsModal`, opened by the top bar's Settings
// entry: the profile (first and last name, avatar picture) on the left and
// the settings (language, template) on the right, each with its own save.
// Saves write the user document; the dialog, the top bar and the board show
// the new values when the user-document subscription reports them.
//
// Opening and closing reset nothing: typed names and a pending picture stay
// until a profile save completes. The large avatar image `avatarSettings`
// gets its picture from the dashboard's avatar lookup and from the preview,
// never from drawing, so a redraw keeps the last picture set on it.
// Enter in a name field saves the profile; no form ever submits the page.
import 'bootstrap-icons/font/bootstrap-icons.css';
import { useRef, useState, type FormEvent } from 'react';
import {
  textOf,
  type ActiveTemplate,
  type DashboardWrites,
  type NotArrived,
  type TextTable,
  type UserDocument,
} from '../model';
import Modal, { activate } from './Modal';
import { choosePicture, previewSource, saveProfile } from './profile';
import { saveSettings, storedSettings, templateOptions, withStoredTemplate } from './settings';
import { holdPicture, releasePicture } from '../storedPicture';

export const SETTINGS_CLOSE_ID = 'settingsModalCloseBtn';
export const AVATAR_SETTINGS_ID = 'avatarSettings';

export interface SettingsModalProps {
  texts: TextTable;
  user: UserDocument | NotArrived;
  activeTemplates: ActiveTemplate[] | NotArrived;
  saveSettings: DashboardWrites['saveSettings'];
  saveProfile: DashboardWrites['saveProfile'];
  /** The stored template's name in the user's language, when its document has been read; else ''. */
  storedTemplateName: string;
}

interface NameFieldProps {
  id: string;
  label: string | undefined;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
}

/** A name input: starts empty, the stored name as placeholder. */
function NameField({ id, label, placeholder, value, onChange }: NameFieldProps) {
  return (
    <div className="mb-3">
      <label htmlFor={id} className="form-label">
        {label ?? ''}
      </label>
      <input
        type="text"
        className="form-control"
        id={id}
        placeholder={placeholder}
        value={value}
        onChange={(event) => onChange(event.target.value)}
      />
    </div>
  );
}

type ProfileColumnProps = Pick<SettingsModalProps, 'texts' | 'user'> & { write: DashboardWrites['saveProfile'] };

function ProfileColumn({ texts, user, write }: ProfileColumnProps) {
  const [nombre, setNombre] = useState('');
  const [apellido, setApellido] = useState('');
  /** The picture chosen and not yet saved, as base64 ('' for none). */
  const avatarUploadBase64 = useRef('');

  /** The avatar's pencil: a chosen picture becomes the pending one, and its preview shows. */
  const getUploadFileUrl = async () => {
    const outcome = await choosePicture();
    if (typeof outcome === 'string') return;
    avatarUploadBase64.current = outcome.picture;
    // A pending picture stays in the preview through every redraw; an empty one is dropped.
    holdPicture(AVATAR_SETTINGS_ID, previewSource(outcome.picture));
    if (outcome.picture === '') releasePicture(AVATAR_SETTINGS_ID);
  };

  const runSave = () => {
    const pending = avatarUploadBase64.current;
    void saveProfile(write, { nombre, apellido }, pending).then((outcome) => {
      if (outcome !== 'written') return;
      // Dropped once the write carrying it has completed, unless another was chosen meanwhile.
      if (avatarUploadBase64.current === pending) {
        avatarUploadBase64.current = '';
        releasePicture(AVATAR_SETTINGS_ID);
      }
      setNombre('');
      setApellido('');
      activate(SETTINGS_CLOSE_ID);
    });
  };
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    runSave();
  };

  return (
    <>
      <h2>{texts.profileLabel ?? ''}</h2>
      <form id="formProfile" noValidate onSubmit={onSubmit}>
        <NameField
          id="formProfileNombre"
          label={texts.name}
          placeholder={user === '' ? '' : textOf(user.nombre)}
          value={nombre}
          onChange={setNombre}
        />
        <NameField
          id="formProfileApellido"
          label={texts.lastname}
          placeholder={user === '' ? '' : textOf(user.apellido)}
          value={apellido}
          onChange={setApellido}
        />
        <div className="mb-3">
          <label className="form-label">{texts.avatarLabel ?? ''}</label>
          <div id="avatarFormContainer">
            <img id={AVATAR_SETTINGS_ID} className="rounded-circle" alt="" />
            <button type="button" id="avatarEditBtn" className="btn btn-link" onClick={() => void getUploadFileUrl()}>
              <i className="bi bi-pencil-square" />
            </button>
          </div>
        </div>
        <button type="submit" id="updateProfileBtn" className="btn btn-primary">
          {texts.saveProfile ?? ''}
        </button>
      </form>
    </>
  );
}

type SettingsFormProps = Pick<SettingsModalProps, 'texts' | 'activeTemplates' | 'storedTemplateName'> & {
  user: UserDocument;
  write: DashboardWrites['saveSettings'];
};

function SettingsForm({ texts, user, activeTemplates, storedTemplateName, write }: SettingsFormProps) {
  const langList = useRef<HTMLSelectElement>(null);
  const templateList = useRef<HTMLSelectElement>(null);
  const stored = storedSettings(user);
  const options = withStoredTemplate(
    templateOptions(activeTemplates, stored.lang),
    stored.template,
    storedTemplateName,
  );

  const runSave = () => {
    const template = templateList.current?.value ?? '';
    const lang = langList.current?.value ?? '';
    void saveSettings(write, template, lang).then((written) => {
      if (written) activate(SETTINGS_CLOSE_ID);
    });
  };
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    runSave();
  };

  // The lists preselect the stored values; when those (or the list of
  // templates) change, the form is drawn anew so the preselection follows.
  const preselection = [stored.lang, stored.template, ...options.map((o) => o.value)].join('\u0000');
  return (
    <form id="formSettings" key={preselection} noValidate onSubmit={onSubmit}>
      <div className="mb-3">
        <label htmlFor="formControlSettingsLang" className="form-label">
          {texts.lang ?? ''}
        </label>
        <select className="form-select" id="formControlSettingsLang" ref={langList} defaultValue={stored.lang}>
          <option value="es">{texts.es ?? ''}</option>
          <option value="en">{texts.en ?? ''}</option>
        </select>
      </div>
      <div className="mb-3">
        <label htmlFor="formControlSettingsTemplate" className="form-label">
          {texts.selectVersion ?? ''}
        </label>
        <select
          className="form-select"
          id="formControlSettingsTemplate"
          ref={templateList}
          defaultValue={stored.template}
        >
          {options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.text}
            </option>
          ))}
        </select>
      </div>
      <button type="button" className="btn btn-primary" id="saveSettingsBtn" onClick={runSave}>
        {texts.saveConfig ?? ''}
      </button>
    </form>
  );
}

/** The settings dialog `settingsModal`: the profile and the settings. */
export default function SettingsModal(props: SettingsModalProps) {
  const { texts, user, activeTemplates } = props;
  return (
    <Modal id="settingsModal" title={null} closeButtonId={SETTINGS_CLOSE_ID} size="lg">
      <div className="row">
        <div className="col-6">
          <ProfileColumn texts={texts} user={user} write={props.saveProfile} />
        </div>
        <div className="col-6">
          <h2>{texts.config ?? ''}</h2>
          {user === '' ? null : (
            <SettingsForm
              texts={texts}
              user={user}
              activeTemplates={activeTemplates}
              storedTemplateName={props.storedTemplateName}
              write={props.saveSettings}
            />
          )}
        </div>
      </div>
    </Modal>
  );
}
