// The user document a new account starts with, written whole by the sign-up
// screen, and by the dashboard for an account whose document is missing.

/** The name every category slot starts with, in Spanish whatever the language. */
export const DEFAULT_CATEGORY = 'Click para editar';

/** The number of category slots, "0" to "11". */
export const SLOT_COUNT = 12;

/** The starting user document: the names given, no avatar, template "0", the language given. */
export function startingUserDocument(nombre: string, apellido: string, lang: string) {
  const categorias: Record<string, string> = {};
  for (let slot = 0; slot < SLOT_COUNT; slot++) categorias[String(slot)] = DEFAULT_CATEGORY;
  return {
    apellido,
    avatar: '',
    categorias,
    nombre,
    settings: { current_template: '0', lang },
  };
}
