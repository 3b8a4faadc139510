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
import { checkPaths, openPath } from '../../host';
import { logCloudError } from '../../utils/cloudError';
import { readStored, writeStored } from '../../utils/langSetting';
import { noteSessionEnded } from '../../utils/sessionNotice';
import { Strings } from '../../utils/Strings';
import Board from './board/Board';
import OpenFailedNotice from './board/OpenFailedNotice';
import BoardSearch from './search/BoardSearch';
import Carousel, { enableCarouselAutoplay } from './carousel/Carousel';
import { showStoredPicture } from './storedPicture';
import AddAccesoModal, { addAccesoDialog } from './dialogs/AddAccesoModal';
import DelConfirmModal, { delConfirmDialog } from './dialogs/DelConfirmModal';
import EditAccesoModal, { editAccesoDialog } from './dialogs/EditAccesoModal';
import EditCatModal, { editCatDialog } from './dialogs/EditCatModal';
import SettingsModal from './dialogs/SettingsModal';
import { releaseDialogOverlays } from './dialogs/overlays';
import SyncModal from './cloud/SyncModal';
import { drawAvatarNumber } from './dialogs/profile';
import { dayBackgroundStyle, watchDay } from './dayBackground';
import { watchActiveTemplates, watchPremiumTemplates, watchShortcuts, watchUserDocument } from './live/subscriptions';
import * as writes from './live/writes';
import {
  currentTemplateId,
  initialDashboardState,
  textOf,
  userLang,
  type AccesoKind,
  type DashboardState,
  type DashboardWrites,
  type ShortcutTarget,
  type TextTable,
  type UserDocument,
} from './model';
import TopBar from './topbar/TopBar';
import { STARTING_TEMPLATE, usableUserDocument } from './usableUserDocument';
import TransferModal from './transfer/TransferModal';
import './dashboard.css';

/** Why a write was refused before it started: the dashboard has no account or store yet. */
function notReady(): Error & { code: string } {
  return Object.assign(new Error('The board has not received its account yet.'), { code: 'dashboard/not-ready' });
}

/** Refusals of the account's own user document that mean its session is no longer valid. */
const SESSION_ENDED_CODES = new Set(['permission-denied', 'unauthenticated']);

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
  /** Cancels the day checks (hourly, at midnight, on waking). */
  stopDayWatch: (() => void) | null = null;
  unsubscribeSettings: Unsubscribe | null = null;
  unsubscribeLinks: Unsubscribe | null = null;
  unsubscribeFolders: Unsubscribe | null = null;
  unsubscribeArchivos: Unsubscribe | null = null;
  unsubscribePremium: Unsubscribe | null = null;
  unsubscribeActiveTemplates: Unsubscribe | null = null;

  /** The id of the template document in `theTemplate`. */
  private theTemplateId = '';
  /** Counts template reads; only the latest one started may set `theTemplate`. */
  private templateReads = 0;
  /** The account-screen language at opening, for a starting user document written here. */
  private openingLang = '';
  private startingDocumentWritten = false;
  /** The user document as last delivered, before it is made usable for drawing. */
  private storedUser: UserDocument | null = null;
  /** A chosen template found to have no document; the board draws the starting template instead. */
  private missingTemplate: string | null = null;

  override componentDidMount(): void {
    enableCarouselAutoplay();
    this._isMounted = true;
    this.openingLang = readStored() ?? '';
    writeStored('');
    this.changeBG();
    this.stopDayWatch = watchDay(() => this.changeBG());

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
    releaseDialogOverlays();
    this.stopDayWatch?.();
    this.stopDayWatch = null;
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
    this.unsubscribeSettings = watchUserDocument(
      db,
      uid,
      (snapshot) => {
        if (!this._isMounted) return;
        const data: UserDocument | undefined = snapshot.data();
        if (!data || data.settings === undefined) {
          this.writeMissingUserDocument(db, uid, snapshot);
          return;
        }
        this.storedUser = data;
        this.getTemplate(db, currentTemplateId(usableUserDocument(data, '', null)), this);
        this.drawUser();
        this.theCurrentUser = uid;
      },
      (err) => this.endIfSessionEnded(err),
    );
  }

  /**
   * The account may always read its own user document: a refusal of it on
   * grounds of access means that the session has ended elsewhere. The board
   * then signs out here too, which brings the sign-in screen, with a note
   * that says why; edits made from now on would be stored nowhere.
   */
  private endIfSessionEnded(err: unknown): void {
    const code = (err as { code?: unknown } | null)?.code;
    if (!this._isMounted || !SESSION_ENDED_CODES.has(String(code))) return;
    noteSessionEnded();
    this.logOut();
  }

  /** Draws the stored user document as far as the board can use it (see usableUserDocument). */
  private drawUser(): void {
    if (this.storedUser === null) return;
    const user = usableUserDocument(this.storedUser, this.accountScreensLang(), this.missingTemplate);
    this.setState({ theUserSettings: user, theTexts: textsOfLang(user.settings?.lang) });
  }

  /** The account screens' language at opening ("es" unless it was "en"). */
  private accountScreensLang(): string {
    return this.openingLang === 'en' ? 'en' : 'es';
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
    writes.writeStartingUserDocument(db, uid, this.accountScreensLang()).catch(logCloudError);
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
   * A template without a document is logged, and the starting template is
   * read and drawn in its place.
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
        if (snapshot.exists()) {
          reference.theTemplateId = id;
          reference.setState({ theTemplate: snapshot.data() ?? '' });
          if (reference.missingTemplate === id) {
            reference.missingTemplate = null;
            reference.drawUser();
          }
          return;
        }
        console.log('No such document!');
        if (id === STARTING_TEMPLATE) return;
        // A board with no rows helps nobody: draw the starting template until the settings name one that exists.
        reference.missingTemplate = id;
        reference.drawUser();
        reference.getTemplate(db, STARTING_TEMPLATE, reference);
      },
      (err: unknown) => {
        if (isLatest()) logCloudError(err);
      },
    );
  }

  /**
   * Opens a shortcut's address or path with the system's default handler.
   * A failure (no handler, a missing file, a relative path) is logged and
   * shown as a short, dismissable message naming the shortcut.
   */
  openElement(src: string, label = ''): void {
    openPath(src).catch((err: unknown) => {
      logCloudError(err);
      if (this._isMounted) this.setState({ theOpenFailure: label });
    });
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

  /** Whether the live list of its kind still holds a shortcut. */
  readonly isOnBoard = ({ id, kind }: Pick<ShortcutTarget, 'id' | 'kind'>): boolean => {
    const lists = { links: this.state.theLinks, folders: this.state.theFolders, archivos: this.state.theArchivos };
    const list = lists[kind];
    return list !== '' && list.some((shortcut) => shortcut.uid === id);
  };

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
   * not arrived; an empty path shows no picture. A failure is logged and
   * leaves the image as it was.
   */
  getstorageFile(file: unknown, domref: string): void {
    if (!this._isMounted || this.state.theUserSettings === '') return;
    showStoredPicture(typeof file === 'string' ? file : '', domref);
  }

  private lookUpAvatars(): void {
    const user = this.state.theUserSettings;
    if (user === '') return;
    this.getstorageFile(user.avatar, 'avatarTopbar');
    this.getstorageFile(user.avatar, 'avatarSettings');
  }

  /** The chosen template's name in the user's language, once its document has been read. */
  private storedTemplateName(): string {
    const { theUserSettings: user, theTemplate: template } = this.state;
    if (user === '' || template === '' || this.theTemplateId !== currentTemplateId(user)) return '';
    return textOf(userLang(user) === 'es' ? template.name_es : template.name_en);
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
    // What the board and its search both draw from.
    const board = {
      user: s.theUserSettings,
      template: s.theTemplate,
      links: s.theLinks,
      folders: s.theFolders,
      archivos: s.theArchivos,
      texts: s.theTexts,
      openElement: (src: string, label: string) => this.openElement(src, label),
    };
    return (
      <div id="content" className="container-fluid" style={dayBackgroundStyle(templateId, s.dayBg)}>
        <TopBar user={s.theUserSettings} texts={s.theTexts} logOut={() => this.logOut()} />
        <Board
          {...board}
          checkPaths={checkPaths}
          addAcceso={(id) => this.addAcceso(id)}
          changeCatToEdit={(id) => this.changeCatToEdit(id)}
          handleEditAcceso={(target) => this.handleEditAcceso(target)}
          handleDeleteAcceso={(target) => this.handleDeleteAcceso(target)}
        />
        {s.theOpenFailure === null ? null : (
          <OpenFailedNotice
            label={s.theOpenFailure}
            texts={s.theTexts}
            onDismiss={() => this.setState({ theOpenFailure: null })}
          />
        )}
        <BoardSearch {...board} />
        <Carousel texts={s.theTexts} user={s.theUserSettings} premium={s.theTemplates} isOpen={() => this._isMounted} />
        <AddAccesoModal
          texts={s.theTexts}
          theTypeOfAcceso={s.theTypeOfAcceso}
          setTypeOfAcceso={(kind) => this.setTypeOfAcceso(kind)}
          createShortcut={this.writes.createShortcut}
        />
        <EditAccesoModal texts={s.theTexts} changeShortcut={this.writes.changeShortcut} isOnBoard={this.isOnBoard} />
        <DelConfirmModal texts={s.theTexts} deleteShortcut={this.writes.deleteShortcut} isOnBoard={this.isOnBoard} />
        <EditCatModal texts={s.theTexts} renameCategory={this.writes.renameCategory} />
        <SettingsModal
          texts={s.theTexts}
          user={s.theUserSettings}
          activeTemplates={s.theActiveTemplates}
          saveSettings={this.writes.saveSettings}
          saveProfile={this.writes.saveProfile}
          storedTemplateName={this.storedTemplateName()}
        />
        <TransferModal
          texts={s.theTexts}
          user={s.theUserSettings}
          template={s.theTemplate}
          lists={{ links: s.theLinks, folders: s.theFolders, archivos: s.theArchivos }}
          account={() =>
            this.theDB === null || this.theCurrentUser === '' ? null : { db: this.theDB, uid: this.theCurrentUser }
          }
        />
        <SyncModal texts={s.theTexts} />
      </div>
    );
  }
}
