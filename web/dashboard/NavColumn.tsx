import type { UserRecord } from "../lib/records";
import { avatarLetter } from "./account";

export type DashboardView = "papers" | "profile" | "api" | "settings";

export const VIEWS: readonly { view: DashboardView; label: string }[] = [
  { view: "papers", label: "Papers" },
  { view: "profile", label: "Research Profile" },
  { view: "api", label: "API" },
  { view: "settings", label: "Settings" },
];

/** The left navigation column: one entry per view and the signed-in user below them. */
export function NavColumn({ view, onView, user }: { view: DashboardView; onView: (view: DashboardView) => void; user: UserRecord | null }) {
  return (
    <nav class="dash-nav" aria-label="Dashboard">
      {VIEWS.map((entry) => (
        <button
          key={entry.view}
          type="button"
          class={`dash-nav-entry ${entry.view === view ? "dash-nav-current" : ""}`}
          aria-current={entry.view === view ? "page" : undefined}
          onClick={() => onView(entry.view)}
        >
          {entry.label}
        </button>
      ))}
      <div class="dash-nav-user">
        <span class="dash-avatar dash-avatar-small" aria-hidden="true">
          {avatarLetter(user?.name)}
        </span>
        <span class="dash-nav-name">{user?.name ? user.name : "Guest"}</span>
      </div>
    </nav>
  );
}
