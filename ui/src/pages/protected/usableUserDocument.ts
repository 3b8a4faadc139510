// The user document as the board draws it. A document the board cannot use
// as stored (`settings` present but not a map, or a chosen template that has no
// document) is drawn with the starting template and the given language in
// place of the unusable settings; nothing is written, and a settings save
// then stores usable values over them.
import { startingUserDocument } from '../../utils/startingUserDocument';
import { textOf, type UserDocument } from './model';

/** The template a new account starts with, drawn when the chosen one cannot be. */
export const STARTING_TEMPLATE = textOf(startingUserDocument('', '', '').settings.current_template);

/**
 * `stored` as the board draws it: with `fallbackLang` and the starting
 * template when its `settings` is present but no map, and with the starting template when
 * its chosen template is `missingTemplate` (a template found to have no document).
 */
export function usableUserDocument(
  stored: UserDocument,
  fallbackLang: string,
  missingTemplate: string | null,
): UserDocument {
  const settings = stored.settings;
  // A document without settings at all is one still being made; it is drawn as it is.
  if (settings !== undefined && (typeof settings !== 'object' || settings === null)) {
    return { ...stored, settings: { current_template: STARTING_TEMPLATE, lang: fallbackLang } };
  }
  const template = textOf(settings?.current_template);
  if (missingTemplate !== null && template === missingTemplate) {
    return { ...stored, settings: { ...settings, current_template: STARTING_TEMPLATE } };
  }
  return stored;
}
