// What is wrong with a cloud configuration, in Spanish and English, by key:
// the texts of the screen shown when the configuration of a start cannot be
// used, which the sync dialog uses for a configuration given to it too.
import type { ChoiceProblem } from './choice';

const es = {
  cloudProblemTitle: 'La configuración de la nube no se puede usar',
  cloudProblemFile: 'Archivo: ',
  cloudProblemNothingChanged:
    'No se ha cambiado nada: tu tablero y el archivo siguen como estaban. Corrige o borra el archivo y vuelve a abrir Orvanti.',
  cloudProblemNoFileNamed: 'Falta el archivo de configuración después de --firebase-config.',
  cloudProblemMissingFile: 'El archivo no existe.',
  cloudProblemUnreadable: 'El archivo no se puede leer.',
  cloudProblemTooLarge: 'El archivo ocupa más de 64 KiB.',
  cloudProblemNotJson: 'El archivo no es JSON.',
  cloudProblemNotObject: 'El archivo no contiene un objeto JSON con la configuración web de Firebase.',
  cloudProblemMissingField: 'Falta {field}.',
  cloudProblemNotText: '{field} no es un texto.',
  cloudProblemBadEmulators: 'emulators debe ser un objeto con auth, firestore y storage.',
  cloudProblemUnknownEmulator: '{field} no es ninguno de auth, firestore y storage.',
  cloudProblemBadAddress: '{field} no es una dirección de la forma host:puerto.',
  cloudProblemNoChoice: 'El programa no ha dicho qué nube usar.',
  cloudProblemLoadFailed: 'No se ha podido cargar el cliente de Firebase.',
};

export type ChoiceTextKey = keyof typeof es;

const en: Record<ChoiceTextKey, string> = {
  cloudProblemTitle: 'The cloud configuration cannot be used',
  cloudProblemFile: 'File: ',
  cloudProblemNothingChanged:
    'Nothing was changed: your board and the file are as they were. Mend or remove the file, then start Orvanti again.',
  cloudProblemNoFileNamed: 'The configuration file is missing after --firebase-config.',
  cloudProblemMissingFile: 'The file does not exist.',
  cloudProblemUnreadable: 'The file cannot be read.',
  cloudProblemTooLarge: 'The file is larger than 64 KiB.',
  cloudProblemNotJson: 'The file is not JSON.',
  cloudProblemNotObject: 'The file does not hold a JSON object with the Firebase web configuration.',
  cloudProblemMissingField: '{field} is missing.',
  cloudProblemNotText: '{field} is not a text.',
  cloudProblemBadEmulators: 'emulators must be an object with auth, firestore and storage.',
  cloudProblemUnknownEmulator: '{field} is not one of auth, firestore and storage.',
  cloudProblemBadAddress: '{field} is not an address of the form host:port.',
  cloudProblemNoChoice: 'The program did not say which cloud to use.',
  cloudProblemLoadFailed: 'The Firebase client could not be loaded.',
};

/** The texts of a language: "en" selects English, any other value Spanish (as utils/Strings). */
export function choiceTextsFor(lang: string): Record<ChoiceTextKey, string> {
  return lang === 'en' ? en : es;
}

const PROBLEM_TEXTS: Record<string, ChoiceTextKey> = {
  'no-file-named': 'cloudProblemNoFileNamed',
  'missing-file': 'cloudProblemMissingFile',
  unreadable: 'cloudProblemUnreadable',
  'too-large': 'cloudProblemTooLarge',
  'not-json': 'cloudProblemNotJson',
  'not-object': 'cloudProblemNotObject',
  'missing-field': 'cloudProblemMissingField',
  'not-text': 'cloudProblemNotText',
  'bad-emulators': 'cloudProblemBadEmulators',
  'unknown-emulator': 'cloudProblemUnknownEmulator',
  'bad-address': 'cloudProblemBadAddress',
  'load-failed': 'cloudProblemLoadFailed',
};

/** What is wrong, in the language `lang` (as choiceTextsFor). */
export function problemText(lang: string, problem: ChoiceProblem): string {
  const texts = choiceTextsFor(lang);
  return texts[PROBLEM_TEXTS[problem.code] ?? 'cloudProblemNoChoice'].replace('{field}', problem.field);
}
