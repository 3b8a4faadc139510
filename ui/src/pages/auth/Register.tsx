import { useRef, useState } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { createUserWithEmailAndPassword, doc, getAuth, getFirestore, initializeApp, setDoc } from '../../cloud/facade';
import { firebaseConfig } from '../../configs/firebaseConfig';
import { Strings } from '../../utils/Strings';
import { trimEmail, validateEmail } from '../../utils/validateEmail';
import { AuthField, EmailField, PasswordField } from './AuthField';
import AuthLayout, { showError } from './AuthLayout';
import { describeError } from './cloudErrors';
import { useAccountLanguage } from './language';

const DEFAULT_CATEGORY = 'Click para editar';

/** The user document a new account starts with. */
export function startingUserDocument(nombre: string, apellido: string, lang: string) {
  const categorias: Record<string, string> = {};
  for (let slot = 0; slot < 12; slot++) categorias[String(slot)] = DEFAULT_CATEGORY;
  return {
    apellido,
    avatar: '',
    categorias,
    nombre,
    settings: { current_template: '0', lang },
  };
}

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
    try {
      const credential = await createUserWithEmailAndPassword(
        getAuth(initializeApp(firebaseConfig)),
        address,
        password,
      );
      console.log('Save data', nombre, apellido);
      const db = getFirestore(initializeApp(firebaseConfig));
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
