interface AuthFieldProps {
  id: string;
  type: 'text' | 'email' | 'password';
  autoComplete: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
}

/** One input of the account screens' form; the password field's text is drawn in the primary colour. */
export function AuthField({ id, type, autoComplete, placeholder, value, onChange }: AuthFieldProps) {
  const className = type === 'password' ? 'form-control border-0 px-4 text-primary' : 'form-control border-0 px-4';
  return (
    <div className="mb-3">
      <input
        id={id}
        type={type}
        autoComplete={autoComplete}
        placeholder={placeholder}
        className={className}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  );
}

type SharedFieldProps = Pick<AuthFieldProps, 'placeholder' | 'value' | 'onChange'>;

/** The e-mail address field every account screen has. */
export function EmailField(props: SharedFieldProps) {
  return <AuthField id="inputEmail" type="email" autoComplete="username" {...props} />;
}

/** The password field of sign-in and sign-up. */
export function PasswordField(props: SharedFieldProps) {
  return <AuthField id="inputPassword" type="password" autoComplete="current-password" {...props} />;
}
