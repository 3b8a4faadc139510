import type { ActiveTemplate, DashboardHandle, NotArrived, TextTable, UserDocument } from '../model';

export interface SettingsModalProps {
  texts: TextTable;
  user: UserDocument | NotArrived;
  activeTemplates: ActiveTemplate[] | NotArrived;
  dashboard: DashboardHandle;
}

/** The settings dialog `settingsModal`: the profile and the settings. */
export default function SettingsModal(_props: SettingsModalProps) {
  return null;
}
