import { useEffect, useRef, useState } from 'react';
import { Link } from 'react-router-dom';
import { cloudAuth } from '../../cloud/client';
import { signInWithEmailAndPassword } from '../../cloud/facade';
import { clearSessionEnded, hasSessionEnded } from '../../utils/sessionNotice';
import { trimEmail, validateEmail } from '../../utils/validateEmail';
import { EmailField, PasswordField } from './AuthField';
import AuthLayout, { showError } from './AuthLayout';
import { describeError } from './cloudErrors';
import { useAccountLanguage } from './language';
import { preloadDashboard } from './nextScreen';

/** The sign-in screen at "/" while no account is signed in. */
export default function Login() {
  const { lang, texts, changeLang } = useAccountLanguage();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const errorArea = useRef<HTMLDivElement>(null);
  // A board closed because its session ended elsewhere says so here.
  useEffect(() => {
    if (hasSessionEnded()) showError(errorArea, texts.sessionEnded);
  }, [texts]);

  async function handleLogin(): Promise<void> {
    const clickTexts = texts;
    clearSessionEnded();
    showError(errorArea, '');
    const address = trimEmail(email);
    if (!validateEmail(address)) {
      showError(errorArea, clickTexts.errorMail);
      return;
    }
    // The dashboard's chunk comes while the account is checked.
    preloadDashboard();
    try {
      // On success the authentication observer turns "/" into the dashboard.
      await signInWithEmailAndPassword(cloudAuth(), address, password);
    } catch (err) {
      const { code, message } = describeError(err);
      showError(errorArea, clickTexts.errorLogin + message);
      console.log('An error occured: ', code, message);
    }
  }

  return (
    <AuthLayout
      title={texts.loginTitle}
      lang={lang}
      onChangeLang={changeLang}
      fields={
        <>
          <EmailField placeholder={texts.email} value={email} onChange={setEmail} />
          <PasswordField placeholder={texts.password} value={password} onChange={setPassword} />
        </>
      }
      buttonLabel={texts.login}
      enabled={email !== '' && password !== ''}
      onSubmit={() => void handleLogin()}
      errorId="errorLogin"
      errorRef={errorArea}
      links={
        <>
          <p>
            {texts.noAccount} <Link to="/register">{texts.registerInOrvanti}</Link>
          </p>
          <p>
            {texts.forgotPass} <Link to="/reset">{texts.recoverPass}</Link>
          </p>
        </>
      }
    />
  );
}
