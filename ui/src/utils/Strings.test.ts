import { describe, expect, it } from 'vitest';
import { Strings, textsFor } from './Strings';

const accountKeys = [
  'name',
  'lastname',
  'errorLogin',
  'loginTitle',
  'errorMail',
  'email',
  'password',
  'login',
  'noAccount',
  'forgotPass',
  'registerInOrvanti',
  'recoverPass',
  'resetTitle',
  'btnReset',
  'register',
  'alreadyHaveAccount',
];

const dashboardKeys = [
  'settings',
  'emptyInputField',
  'urlLabel',
  'linkLabel',
  'folderLabel',
  'fileLabel',
  'logOut',
  'edit',
  'delete',
  'nextVersions',
  'loading',
  'addAccesoTitle',
  'selectTypeOfAccess',
  'website',
  'folder',
  'file',
  'label',
  'cancel',
  'confirm',
  'editAccess',
  'editCatName',
  'editCat',
  'confirmDelMsg',
  'saveProfile',
  'config',
  'lang',
  'es',
  'en',
  'selectVersion',
  'saveConfig',
  'profileLabel',
  'createAccess',
  'avatarLabel',
  'relativePath',
  'writeRefused',
  'openFailed',
  'dismiss',
  'notFound',
  'sessionEnded',
  'pictureTooLarge',
  'scrollLeft',
  'scrollRight',
  'searchPlaceholder',
  'searchClose',
  'searchResults',
  'searchNoMatch',
  'searchHint',
];

describe('Strings', () => {
  it('has exactly the same keys in both languages, every one of the screens’ keys, each with a text', () => {
    const expected = [...accountKeys, ...dashboardKeys].sort();
    expect(Object.keys(Strings.es).sort()).toEqual(expected);
    expect(Object.keys(Strings.en).sort()).toEqual(expected);
    for (const lang of ['es', 'en'] as const) {
      for (const key of expected) expect(Strings[lang][key as keyof typeof Strings.es], `${lang}.${key}`).not.toBe('');
    }
  });

  // Texts whose accents, blanks or punctuation are easy to get wrong.
  it.each([
    ['es', 'errorLogin', 'Error de autenticación: '],
    ['en', 'errorLogin', 'Auth Error: '],
    ['es', 'errorMail', 'Introduzca un email válido'],
    ['es', 'email', 'correo electrónico'],
    ['es', 'password', 'contraseña'],
    ['es', 'noAccount', 'No tienes cuenta?'],
    ['en', 'noAccount', "You don't have an account?"],
    ['es', 'forgotPass', 'Olvidaste tu contraseña?'],
    ['es', 'registerInOrvanti', 'Regístrate en Orvanti'],
    ['es', 'recoverPass', 'Recupérala aquí'],
    ['en', 'lastname', 'Last Name'],
    ['en', 'login', 'Log In'],
    ['en', 'alreadyHaveAccount', 'Do you have an account?'],
    ['es', 'emptyInputField', 'Este campo no puede estar vacio'],
    ['en', 'emptyInputField', "This field can't be empty"],
    ['es', 'loading', 'Cargando...'],
    ['es', 'confirmDelMsg', 'Estás seguro que quieres borrar el registro?'],
    ['es', 'profileLabel', 'Perfíl de usuario'],
    ['es', 'avatarLabel', 'Foto de perfíl'],
    ['es', 'en', 'Inglés'],
    ['en', 'es', 'Spanish'],
    ['es', 'config', 'Configuración'],
    ['en', 'config', 'Settings'],
    ['en', 'urlLabel', 'Url'],
    ['es', 'editCatName', 'Edita el nombre de la categoría'],
  ] as const)('%s.%s is %j', (lang, key, text) => {
    expect(Strings[lang][key]).toBe(text);
  });
});

describe('textsFor', () => {
  it.each([
    ['en', Strings.en],
    ['es', Strings.es],
    ['', Strings.es],
    ['fr', Strings.es],
    ['EN', Strings.es],
    [' en', Strings.es],
  ])('%j selects the right member', (lang, texts) => {
    expect(textsFor(lang)).toBe(texts);
  });
});
