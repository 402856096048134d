import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { api } from "../lib/api";
import { Footer } from "../lib/Footer";
import { navigate } from "../lib/navigate";
import { useNotify } from "../lib/Notification";
import type { PaperSummary, UserRecord } from "../lib/records";
import { hasToken, logout } from "../lib/session";
import { useModal } from "../lib/useModal";
import { DASHBOARD_USER_KEY, readPreferences, readUserRecord, writePreferences, type Preferences } from "./account";
import { DashboardHeader } from "./DashboardHeader";
import { NavColumn, type DashboardView } from "./NavColumn";
import { OtherView } from "./OtherView";
import type { StatusFilter } from "./papers";
import { PapersView } from "./PapersView";
import { SettingsView } from "./SettingsView";
import "./dashboard.css";

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : "";
}

/** The papers dashboard: the library of papers and the account views. */
export function DashboardScreen() {
  const notify = useNotify();
  const modal = useModal();
  const [view, setView] = useState<DashboardView>("papers");
  const [filter, setFilter] = useState<StatusFilter>("all");
  const [search, setSearch] = useState("");
  const [papers, setPapers] = useState<PaperSummary[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState("");
  const [creating, setCreating] = useState(false);
  // Read once on entry; nothing here redirects without a token.
  const [signedIn] = useState(() => hasToken());
  const [user, setUser] = useState<UserRecord | null>(() => readUserRecord(localStorage));
  const [preferences, setPreferences] = useState<Preferences>(() => readPreferences(localStorage));
  const fetchSeq = useRef(0);

  const fetchPapers = useCallback(async () => {
    // Only the latest fetch may apply its answer (a retry can overlap a slow first fetch).
    const seq = ++fetchSeq.current;
    setLoading(true);
    setLoadError("");
    try {
      const result: unknown = await api.listPapers();
      if (seq === fetchSeq.current) setPapers(Array.isArray(result) ? (result as PaperSummary[]) : []);
    } catch (error) {
      if (seq === fetchSeq.current) setLoadError(messageOf(error) || "Failed to load papers");
    } finally {
      if (seq === fetchSeq.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void fetchPapers();
  }, [fetchPapers]);

  const createPaper = async () => {
    if (creating) return;
    setCreating(true);
    try {
      const created = await api.createPaper("Untitled Paper");
      if (!created || typeof created.id !== "string" || created.id === "") throw new Error("");
      // `creating` stays set while the editor opens.
      navigate(`/editor?id=${created.id}`);
    } catch (error) {
      notify("Error", messageOf(error) || "Failed to create paper");
      setCreating(false);
    }
  };

  const deletePaper = async (paper: PaperSummary) => {
    const yes = await modal.confirm({
      title: "Delete paper",
      message: `Delete “${paper.title}”? This cannot be undone.`,
      danger: true,
      confirmLabel: "Delete",
      cancelLabel: "Cancel",
    });
    if (!yes) return;
    try {
      await api.deletePaper(paper.id);
      notify("Deleted", `"${paper.title}" has been deleted`);
      void fetchPapers();
    } catch (error) {
      notify("Error", messageOf(error) || "Failed to delete paper");
    }
  };

  const logOut = () => {
    logout();
    // The dashboard's copy of the account record goes with the session, so the next person to
    // use this machine is not shown the signed-out account; local preferences stay.
    localStorage.removeItem(DASHBOARD_USER_KEY);
    navigate("/");
  };

  const changePreferences = (next: Preferences) => {
    setPreferences(next);
    writePreferences(localStorage, next);
  };

  return (
    <div class={`dash ${signedIn ? "" : "dash-guest"}`}>
      {signedIn ? null : <div class="dash-banner">Login to save your papers</div>}
      <DashboardHeader
        user={user}
        search={search}
        onSearch={setSearch}
        onSettings={() => setView("settings")}
        onLogOut={logOut}
      />
      <NavColumn view={view} onView={setView} user={user} />
      <main class="dash-content">
        {view === "papers" ? (
          <PapersView
            papers={papers}
            filter={filter}
            onFilter={setFilter}
            search={search}
            loading={loading}
            loadError={loadError}
            creating={creating}
            onRetry={() => void fetchPapers()}
            onCreate={() => void createPaper()}
            onDelete={(paper) => void deletePaper(paper)}
          />
        ) : view === "settings" ? (
          <SettingsView
            user={user}
            signedIn={signedIn}
            papers={papers}
            preferences={preferences}
            onPreferences={changePreferences}
            onUserSaved={setUser}
            onApiView={() => setView("api")}
            onLogOut={logOut}
          />
        ) : (
          <OtherView view={view} />
        )}
      </main>
      <div class="dash-footer">
        <Footer />
      </div>
    </div>
  );
}
