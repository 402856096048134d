import { useState } from "preact/hooks";
import { api } from "../lib/api";
import { useNotify } from "../lib/Notification";
import type { PaperSummary, UserRecord } from "../lib/records";
import { formFromRecord, JOURNAL_STYLES, LANGUAGES, storeSavedProfile, type Preferences, type ProfileForm } from "./account";
import { storageEstimate } from "./papers";

interface SettingsViewProps {
  user: UserRecord | null;
  signedIn: boolean;
  papers: PaperSummary[];
  preferences: Preferences;
  onPreferences: (preferences: Preferences) => void;
  onUserSaved: (user: UserRecord) => void;
  onApiView: () => void;
  onLogOut: () => void;
}

function Switch({ label, checked, onChange }: { label: string; checked: boolean; onChange: (value: boolean) => void }) {
  return (
    <label class="dash-row">
      <span>{label}</span>
      <input type="checkbox" role="switch" class="dash-switch" checked={checked} onChange={(e) => onChange((e.currentTarget as HTMLInputElement).checked)} />
    </label>
  );
}

/** The Settings view: the profile form, local preferences and the account card. */
export function SettingsView(props: SettingsViewProps) {
  const { user, preferences } = props;
  const notify = useNotify();
  const [form, setForm] = useState<ProfileForm>(() => formFromRecord(user));
  const [saving, setSaving] = useState(false);

  if (!user && !props.signedIn) {
    return (
      <section class="dash-view">
        <h1 class="dash-heading">Settings</h1>
        <div class="dash-card">Login to view settings</div>
      </section>
    );
  }

  const save = async () => {
    setSaving(true);
    try {
      await api.updateProfile({ name: form.name, institution: form.institution });
      props.onUserSaved(storeSavedProfile(localStorage, user, form));
      notify("Settings saved");
    } catch (error) {
      console.error("[SettingsView]", error);
      notify("Failed to save");
    } finally {
      setSaving(false);
    }
  };

  const setPreference = (field: string, value: unknown) => props.onPreferences({ ...preferences, [field]: value });
  const storage = storageEstimate(props.papers);

  return (
    <section class="dash-view">
      <h1 class="dash-heading">Settings</h1>
      <div class="dash-card">
        <h2>Profile</h2>
        <label class="dash-row">
          <span>Name</span>
          <input value={form.name} onInput={(e) => setForm({ ...form, name: (e.currentTarget as HTMLInputElement).value })} />
        </label>
        <label class="dash-row">
          <span>Email</span>
          <input class="dash-readonly" value={form.email} readOnly />
        </label>
        <label class="dash-row">
          <span>Institution</span>
          <input value={form.institution} onInput={(e) => setForm({ ...form, institution: (e.currentTarget as HTMLInputElement).value })} />
        </label>
        <button type="button" class="q-button q-button-primary" disabled={saving} onClick={() => void save()}>
          {saving ? "Saving..." : "Save Changes"}
        </button>
      </div>
      <div class="dash-card">
        <h2>Preferences</h2>
        <label class="dash-row">
          <span>Default Language</span>
          <select value={String(preferences.language)} onChange={(e) => setPreference("language", (e.currentTarget as HTMLSelectElement).value)}>
            {LANGUAGES.map((value) => (
              <option key={value} value={value}>
                {value}
              </option>
            ))}
          </select>
        </label>
        <label class="dash-row">
          <span>Writing Style</span>
          <select value={String(preferences.journalStyle)} onChange={(e) => setPreference("journalStyle", (e.currentTarget as HTMLSelectElement).value)}>
            {JOURNAL_STYLES.map((value) => (
              <option key={value} value={value}>
                {value}
              </option>
            ))}
          </select>
        </label>
        <Switch label="Auto-save" checked={preferences.autoSave} onChange={(value) => setPreference("autoSave", value)} />
        <Switch label="Voice Feedback" checked={preferences.voiceFeedback} onChange={(value) => setPreference("voiceFeedback", value)} />
      </div>
      <div class="dash-card">
        <h2>Account</h2>
        <div class="dash-row">
          <span>Storage</span>
          <span class="dash-storage">
            <span class="dash-storage-bar">
              <span class="dash-storage-fill" style={{ width: `${storage.percent}%` }} />
            </span>
            <span>{storage.text}</span>
          </span>
        </div>
        <div class="dash-row">
          <span>API Keys</span>
          <button type="button" class="q-link-button" onClick={props.onApiView}>
            Manage API Keys →
          </button>
        </div>
        <div class="dash-actions">
          <button type="button" class="q-button q-button-ghost" onClick={props.onLogOut}>
            Log Out
          </button>
          <button
            type="button"
            class="q-button q-button-danger"
            disabled
            title="Account deletion is not available yet"
          >
            Delete Account
          </button>
        </div>
      </div>
    </section>
  );
}
