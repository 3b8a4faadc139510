import { useRef, useState } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { cloudAuth, cloudDb } from '../../cloud/client';
import { createUserWithEmailAndPassword, doc, setDoc } from '../../cloud/facade';
import { startingUserDocument } from '../../utils/startingUserDocument';
import { Strings } from '../../utils/Strings';
import { trimEmail, validateEmail } from '../../utils/validateEmail';
import { AuthField, EmailField, PasswordField } from './AuthField';
import AuthLayout, { showError } from './AuthLayout';
import { describeError } from './cloudErrors';
import { useAccountLanguage } from './language';
import { preloadDashboard } from './nextScreen';

/** The sign-up screen at "/register". */
export default function Register() {
  const { lang, texts, changeLang } = useAccountLanguage();
  const [nombre, setNombre] = useState('');
  const [apellido, setApellido] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const errorArea = useRef<HTMLDivElement>(null);
  const navigate = useNavigate();

  async function handleRegister(): Promise<void> {
    const clickLang = lang;
    showError(errorArea, '');
    const address = trimEmail(email);
    if (!validateEmail(address)) {
      // The address check's text is the Spanish one in either language.
      showError(errorArea, Strings.es.errorMail);
      return;
    }
    // The dashboard's chunk comes while the account is checked.
    preloadDashboard();
    try {
      const credential = await createUserWithEmailAndPassword(cloudAuth(), address, password);
      console.log('Save data', nombre, apellido);
      const db = cloudDb();
      // Not awaited: the dashboard reads the document through the same client.
      setDoc(doc(db, 'users', credential.user.uid), startingUserDocument(nombre, apellido, clickLang)).catch(
        () => undefined,
      );
      setNombre('');
      setApellido('');
      setEmail('');
      setPassword('');
      navigate('/');
    } catch (err) {
      const { code, message } = describeError(err);
      showError(errorArea, 'Error de registro: ' + message);
      console.log('Error ocured: ', code, message);
    }
  }

  return (
    <AuthLayout
      title={texts.registerInOrvanti}
      lang={lang}
      onChangeLang={changeLang}
      fields={
        <>
          <AuthField
            id="inputName"
            type="text"
            autoComplete="name"
            placeholder={texts.name}
            value={nombre}
            onChange={setNombre}
          />
          <AuthField
            id="inputLastname"
            type="text"
            autoComplete="lastname"
            placeholder={texts.lastname}
            value={apellido}
            onChange={setApellido}
          />
          <EmailField placeholder={texts.email} value={email} onChange={setEmail} />
          <PasswordField placeholder={texts.password} value={password} onChange={setPassword} />
        </>
      }
      buttonLabel={texts.register}
      enabled={nombre !== '' && apellido !== '' && email !== '' && password !== ''}
      onSubmit={() => void handleRegister()}
      errorId="errorRegistro"
      errorRef={errorArea}
      links={
        <p>
          {texts.alreadyHaveAccount} <Link to="/">{texts.login}</Link>
        </p>
      }
    />
  );
}
