import { Component } from 'react';
import {
  doc,
  getDoc,
  signOut,
  type Auth,
  type DocumentSnapshot,
  type Firestore,
  type Unsubscribe,
} from '../../cloud/facade';
import { cloudAuth, cloudDb } from '../../cloud/client';
import { openPath } from '../../host';
import { logCloudError } from '../../utils/cloudError';
import { readStored, writeStored } from '../../utils/langSetting';
import { Strings } from '../../utils/Strings';
import Board from './board/Board';
import Carousel, { enableCarouselAutoplay } from './carousel/Carousel';
import { showStoredPicture } from './storedPicture';
import AddAccesoModal, { addAccesoDialog } from './dialogs/AddAccesoModal';
import DelConfirmModal, { delConfirmDialog } from './dialogs/DelConfirmModal';
import EditAccesoModal, { editAccesoDialog } from './dialogs/EditAccesoModal';
import EditCatModal, { editCatDialog } from './dialogs/EditCatModal';
import SettingsModal from './dialogs/SettingsModal';
import { drawAvatarNumber } from './dialogs/profile';
import { dayBackgroundStyle, delayToNextHour, HOUR_MS } from './dayBackground';
import { watchActiveTemplates, watchPremiumTemplates, watchShortcuts, watchUserDocument } from './live/subscriptions';
import * as writes from './live/writes';
import {
  currentTemplateId,
  initialDashboardState,
  textOf,
  type AccesoKind,
  type DashboardState,
  type DashboardWrites,
  type ShortcutTarget,
  type TextTable,
  type UserDocument,
} from './model';
import TopBar from './topbar/TopBar';
import './dashboard.css';

/** Why a write was refused before it started: the dashboard has no account or store yet. */
function notReady(): Error & { code: string } {
  return Object.assign(new Error('The board has not received its account yet.'), { code: 'dashboard/not-ready' });
}

/** The text table of a language: Spanish, English, or empty (every text blank). */
export function textsOfLang(lang: unknown): TextTable {
  if (lang === 'es') return Strings.es;
  if (lang === 'en') return Strings.en;
  return {};
}

/**
 * The dashboard: the one screen of a signed-in user. It holds the live data
 * of the account (six subscriptions and the chosen template) and draws the
 * top bar, the board and the dialogs from it; every edit is written to the
 * cloud store and comes back through the subscriptions.
 *
 * Lifetime: each opening starts from the initial state; closing cancels both
 * timers and all six subscriptions, and a read that completes after closing
 * changes nothing.
 */
export default class Secret extends Component<object, DashboardState> {
  override state: DashboardState = initialDashboardState();

  _isMounted = false;
  theAuth: Auth | null = null;
  theDB: Firestore | null = null;
  /** The signed-in account's uid, set on every user-document notification. */
  theCurrentUser = '';
  /** The slot id of the row whose "+" was pressed last. */
  theCategoryAdd: number | null = null;
  timerBg: ReturnType<typeof setTimeout> | null = null;
  intervalBg: ReturnType<typeof setInterval> | null = null;
  unsubscribeSettings: Unsubscribe | null = null;
  unsubscribeLinks: Unsubscribe | null = null;
  unsubscribeFolders: Unsubscribe | null = null;
  unsubscribeArchivos: Unsubscribe | null = null;
  unsubscribePremium: Unsubscribe | null = null;
  unsubscribeActiveTemplates: Unsubscribe | null = null;

  /** Counts template reads; only the latest one started may set `theTemplate`. */
  private templateReads = 0;
  /** The account-screen language at opening, for a starting user document written here. */
  private openingLang = '';
  private startingDocumentWritten = false;

  override componentDidMount(): void {
    enableCarouselAutoplay();
    this._isMounted = true;
    this.openingLang = readStored() ?? '';
    writeStored('');
    this.changeBG();
    const delay = delayToNextHour(new Date());
    console.log(delay);
    this.timerBg = setTimeout(() => {
      this.timerBg = null;
      this.intervalBg = setInterval(() => this.changeBG(), HOUR_MS);
    }, delay);

    this.theAuth = cloudAuth();
    this.theDB = cloudDb();
    const uid = this.theAuth.currentUser?.uid;
    if (!uid) return;
    const db = this.theDB;
    this.getSettings(db, uid);
    this.getLinks(db, uid);
    this.getFolders(db, uid);
    this.getArchivos(db, uid);
    this.getPremium(db);
    this.getActiveTemplates(db);
  }

  override componentDidUpdate(): void {
    this.lookUpAvatars();
  }

  override componentWillUnmount(): void {
    this._isMounted = false;
    if (this.intervalBg !== null) clearInterval(this.intervalBg);
    if (this.timerBg !== null) clearTimeout(this.timerBg);
    this.intervalBg = null;
    this.timerBg = null;
    for (const cancel of [
      this.unsubscribeSettings,
      this.unsubscribeLinks,
      this.unsubscribeFolders,
      this.unsubscribeArchivos,
      this.unsubscribePremium,
      this.unsubscribeActiveTemplates,
    ]) {
      cancel?.();
    }
    this.unsubscribeSettings = null;
    this.unsubscribeLinks = null;
    this.unsubscribeFolders = null;
    this.unsubscribeArchivos = null;
    this.unsubscribePremium = null;
    this.unsubscribeActiveTemplates = null;
  }

  /** The day check: shows the background of today when it is not shown yet. */
  changeBG(): void {
    const day = new Date().getDate();
    if (day !== this.state.dayBg) this.setState({ dayBg: day });
  }

  getSettings(db: Firestore, uid: string): void {
    this.unsubscribeSettings = watchUserDocument(db, uid, (snapshot) => {
      if (!this._isMounted) return;
      const data: UserDocument | undefined = snapshot.data();
      if (!data || typeof data.settings !== 'object' || data.settings === null) {
        this.writeMissingUserDocument(db, uid, snapshot);
        return;
      }
      this.getTemplate(db, textOf(data.settings.current_template), this);
      this.setState({ theUserSettings: data, theTexts: textsOfLang(data.settings.lang) });
      this.theCurrentUser = uid;
    });
  }

  /**
   * An account whose user document the store confirms missing (its sign-up
   * write failed or was lost) gets the starting document, once per opening,
   * so that it has a working board. A document that merely has not arrived
   * yet, or one the client has a pending write for, is never overwritten.
   */
  private writeMissingUserDocument(db: Firestore, uid: string, snapshot: DocumentSnapshot): void {
    if (snapshot.exists() || snapshot.metadata.fromCache || snapshot.metadata.hasPendingWrites) return;
    if (this.startingDocumentWritten) return;
    this.startingDocumentWritten = true;
    const lang = this.openingLang === 'en' ? 'en' : 'es';
    writes.writeStartingUserDocument(db, uid, lang).catch(logCloudError);
  }

  getLinks(db: Firestore, uid: string): void {
    this.unsubscribeLinks = watchShortcuts(db, 'links', uid, (list) => {
      if (this._isMounted) this.setState({ theLinks: list });
    });
  }

  getFolders(db: Firestore, uid: string): void {
    this.unsubscribeFolders = watchShortcuts(db, 'folders', uid, (list) => {
      if (this._isMounted) this.setState({ theFolders: list });
    });
  }

  getArchivos(db: Firestore, uid: string): void {
    this.unsubscribeArchivos = watchShortcuts(db, 'archivos', uid, (list) => {
      if (this._isMounted) this.setState({ theArchivos: list });
    });
  }

  getPremium(db: Firestore): void {
    this.unsubscribePremium = watchPremiumTemplates(db, (list) => {
      if (this._isMounted) this.setState({ theTemplates: list });
    });
  }

  getActiveTemplates(db: Firestore): void {
    this.unsubscribeActiveTemplates = watchActiveTemplates(db, (list) => {
      if (this._isMounted) this.setState({ theActiveTemplates: list });
    });
  }

  /**
   * Reads the template `id` once into `theTemplate`. Reads may overlap when
   * the settings change quickly; only the one started last may set the
   * template, so the board always ends on the template the latest settings name.
   */
  getTemplate(db: Firestore, id: string, reference: Secret): void {
    const read = ++reference.templateReads;
    const isLatest = () => reference._isMounted && read === reference.templateReads;
    let pending;
    try {
      pending = getDoc(doc(db, 'templates', id));
    } catch (err) {
      logCloudError(err);
      return;
    }
    pending.then(
      (snapshot) => {
        if (!isLatest()) return;
        if (snapshot.exists()) reference.setState({ theTemplate: snapshot.data() ?? '' });
        else console.log('No such document!');
      },
      (err: unknown) => {
        if (isLatest()) logCloudError(err);
      },
    );
  }

  /** Opens a shortcut's address or path with the system's default handler; the outcome is not shown. */
  openElement(src: string): void {
    openPath(src).catch(() => undefined);
  }

  /** Records the row whose "+" was pressed, under which the next new shortcut is filed, and opens the add dialog. */
  addAcceso(id: number): void {
    this.theCategoryAdd = id;
    addAccesoDialog.open({ slot: id });
  }

  /** The add dialog's kind list. */
  setTypeOfAcceso(kind: AccesoKind): void {
    this.setState({ theTypeOfAcceso: kind });
  }

  /** The pencil of a category: the name dialog for slot `id`. */
  changeCatToEdit(id: number): void {
    const user = this.state.theUserSettings;
    const names = user === '' ? undefined : user.categorias;
    editCatDialog.open({ slot: String(id), name: textOf(names?.[String(id)]) });
  }

  /** The Edit entry of a shortcut's menu. */
  handleEditAcceso(target: ShortcutTarget): void {
    editAccesoDialog.open(target);
  }

  /** The Delete entry of a shortcut's menu. */
  handleDeleteAcceso(target: Pick<ShortcutTarget, 'id' | 'kind'>): void {
    delConfirmDialog.open({ id: target.id, kind: target.kind });
  }

  /** Runs `write` with the store and the account, or refuses while the dashboard has neither yet. */
  private withAccount<T>(write: (db: Firestore, uid: string) => Promise<T>): Promise<T> {
    const db = this.theDB;
    const uid = this.theCurrentUser;
    if (db === null || uid === '') return Promise.reject(notReady());
    return write(db, uid);
  }

  /** The writes the dialogs make, each on the account signed in when it runs. */
  readonly writes: DashboardWrites = {
    createShortcut: (kind, slot, label, url) =>
      this.withAccount((db, uid) => writes.createShortcut(db, kind, { label, url, slot, uid })),
    changeShortcut: ({ id, kind }, label, url) =>
      this.withAccount((db) => writes.changeShortcut(db, kind, id, label, url)),
    deleteShortcut: ({ id, kind }) => this.withAccount((db) => writes.deleteShortcut(db, kind, id)),
    renameCategory: (slot, name) => this.withAccount((db, uid) => writes.renameCategory(db, uid, slot, name)),
    saveSettings: (settings) => this.withAccount((db, uid) => writes.writeSettings(db, uid, settings)),
    saveProfile: (names, picture) =>
      this.withAccount(async (db, uid) => {
        const fields = { ...names };
        if (picture !== '') fields.avatar = await writes.uploadAvatar(uid, drawAvatarNumber(), picture);
        await writes.writeProfile(db, uid, fields);
      }),
  };

  /**
   * The avatar lookup: puts the picture stored at `file` into the image
   * `domref`. Nothing while the dashboard is closed or the user document has
   * not arrived, nor for an empty path; a failure is logged and leaves the
   * image as it was.
   */
  getstorageFile(file: unknown, domref: string): void {
    if (!this._isMounted || this.state.theUserSettings === '') return;
    if (typeof file !== 'string' || file === '') return;
    showStoredPicture(file, domref);
  }

  private lookUpAvatars(): void {
    const user = this.state.theUserSettings;
    if (user === '') return;
    this.getstorageFile(user.avatar, 'avatarTopbar');
    this.getstorageFile(user.avatar, 'avatarSettings');
  }

  /** The Log Out entry. */
  logOut(): void {
    if (!this.theAuth) return;
    signOut(this.theAuth).then(
      () => console.log('user signed out'),
      (err: unknown) => console.log('error', err),
    );
  }

  override render() {
    const s = this.state;
    const templateId = s.theUserSettings === '' ? null : currentTemplateId(s.theUserSettings);
    return (
      <div id="content" className="container-fluid" style={dayBackgroundStyle(templateId, s.dayBg)}>
        <TopBar user={s.theUserSettings} texts={s.theTexts} logOut={() => this.logOut()} />
        <Board
          user={s.theUserSettings}
          template={s.theTemplate}
          links={s.theLinks}
          folders={s.theFolders}
          archivos={s.theArchivos}
          texts={s.theTexts}
          openElement={(src) => this.openElement(src)}
          addAcceso={(id) => this.addAcceso(id)}
          changeCatToEdit={(id) => this.changeCatToEdit(id)}
          handleEditAcceso={(target) => this.handleEditAcceso(target)}
          handleDeleteAcceso={(target) => this.handleDeleteAcceso(target)}
        />
        <Carousel texts={s.theTexts} user={s.theUserSettings} premium={s.theTemplates} isOpen={() => this._isMounted} />
        <AddAccesoModal
          texts={s.theTexts}
          theTypeOfAcceso={s.theTypeOfAcceso}
          setTypeOfAcceso={(kind) => this.setTypeOfAcceso(kind)}
          createShortcut={this.writes.createShortcut}
        />
        <EditAccesoModal texts={s.theTexts} changeShortcut={this.writes.changeShortcut} />
        <DelConfirmModal texts={s.theTexts} deleteShortcut={this.writes.deleteShortcut} />
        <EditCatModal texts={s.theTexts} renameCategory={this.writes.renameCategory} />
        <SettingsModal
          texts={s.theTexts}
          user={s.theUserSettings}
          activeTemplates={s.theActiveTemplates}
          saveSettings={this.writes.saveSettings}
          saveProfile={this.writes.saveProfile}
        />
      </div>
    );
  }
}
