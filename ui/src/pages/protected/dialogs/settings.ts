// The settings column of the settings dialog: which language and template
// are preselected, and the save.
//
// A save is one merge write of `settings` with the language and the template
// chosen. While the template list has no options (the active templates have
// not arrived, or there are none) the save writes the language alone and the
// stored template stays: an empty template id is never stored.
import { logCloudError } from '../../../utils/cloudError';
import { textOf, type ActiveTemplate, type DashboardWrites, type NotArrived, type UserDocument } from '../model';

/** One option of the template list: the template's id and its name in the user's language. */
export interface TemplateOption {
  value: string;
  text: string;
}

/** The template list's options, in the order the active-template subscription delivered them. */
export function templateOptions(templates: ActiveTemplate[] | NotArrived, lang: string): TemplateOption[] {
  if (templates === '') return [];
  return templates.map((t) => ({ value: t.uid, text: textOf(lang === 'es' ? t.name_es : t.name_en) }));
}

/**
 * The options with the stored template first when it is not among them (a
 * template no longer active, say), named `storedName` or else by its id, so
 * that the list shows it chosen and a save keeps it. Only beside other
 * options: with none, a save writes the language alone anyway.
 */
export function withStoredTemplate(options: TemplateOption[], stored: string, storedName: string): TemplateOption[] {
  if (options.length === 0 || stored === '' || options.some((o) => o.value === stored)) return options;
  return [{ value: stored, text: storedName === '' ? stored : storedName }, ...options];
}

/** The stored language and template, which the lists preselect. */
export function storedSettings(user: UserDocument): { lang: string; template: string } {
  return { lang: textOf(user.settings?.lang), template: textOf(user.settings?.current_template) };
}

/** The `settings` fields a save writes for the chosen values. */
export function settingsFields(template: string, lang: string): { current_template?: string; lang: string } {
  return template === '' ? { lang } : { current_template: template, lang };
}

/** Writes the chosen settings; resolves true once the write has completed, false when it failed (logged). */
export async function saveSettings(
  write: DashboardWrites['saveSettings'],
  template: string,
  lang: string,
): Promise<boolean> {
  try {
    await write(settingsFields(template, lang));
    return true;
  } catch (err) {
    logCloudError(err);
    return false;
  }
}
