import type { ChoiceProblem } from './choice';
import { choiceTextsFor, problemText } from './texts';

/** The account screens' language ("lang"), English when none is stored; never written here. */
function storedLang(): string {
  try {
    return localStorage.getItem('lang') || 'en';
  } catch {
    return 'en';
  }
}

/**
 * What the program shows instead of the interface when the cloud
 * configuration cannot be used: which file, what is wrong with it, and that
 * nothing was changed. No cloud client is opened behind it.
 */
export default function ProblemScreen({ file, problem }: { file: string; problem: ChoiceProblem }) {
  const lang = storedLang();
  const texts = choiceTextsFor(lang);
  const what = problemText(lang, problem);
  return (
    <div id="cloudProblem" className="container py-5">
      <h1 className="display-6">{texts.cloudProblemTitle}</h1>
      {file ? (
        <p id="cloudProblemFile">
          {texts.cloudProblemFile}
          <code>{file}</code>
        </p>
      ) : null}
      <p id="cloudProblemWhat">{what}</p>
      <p id="cloudProblemNothingChanged">{texts.cloudProblemNothingChanged}</p>
    </div>
  );
}
