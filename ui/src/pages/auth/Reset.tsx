import { useRef, useState } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { cloudAuth } from '../../cloud/client';
import { sendPasswordResetEmail } from '../../cloud/facade';
import { Strings } from '../../utils/Strings';
import { trimEmail, validateEmail } from '../../utils/validateEmail';
import { EmailField } from './AuthField';
import AuthLayout, { showError } from './AuthLayout';
import { describeError } from './cloudErrors';
import { useAccountLanguage } from './language';

/** The password-recovery screen at "/reset". */
export default function Reset() {
  const { lang, texts, changeLang } = useAccountLanguage();
  const [email, setEmail] = useState('');
  const errorArea = useRef<HTMLDivElement>(null);
  const navigate = useNavigate();

  async function handleReset(): Promise<void> {
    showError(errorArea, '');
    const address = trimEmail(email);
    if (!validateEmail(address)) {
      // The address check's text is the Spanish one in either language.
      showError(errorArea, Strings.es.errorMail);
      return;
    }
    try {
      await sendPasswordResetEmail(cloudAuth(), address);
      console.log('success');
      navigate('/');
    } catch (err) {
      const { code, message } = describeError(err);
      showError(errorArea, 'Error: ' + message);
      console.log('An error has occured: ', code, message);
    }
  }

  return (
    <AuthLayout
      title={texts.resetTitle}
      lang={lang}
      onChangeLang={changeLang}
      fields={<EmailField placeholder={texts.email} value={email} onChange={setEmail} />}
      buttonLabel={texts.btnReset}
      enabled={email !== ''}
      onSubmit={() => void handleReset()}
      errorId="errorReset"
      errorRef={errorArea}
      links={
        <p>
          <Link to="/">{texts.login}</Link>
        </p>
      }
    />
  );
}
