import type { DashboardView } from "./NavColumn";

/** The Research Profile and API views, which live on their own screens for now. */
export function OtherView({ view }: { view: DashboardView }) {
  if (view === "profile") {
    return (
      <section class="dash-view">
        <h1 class="dash-heading">Research Profile</h1>
        <div class="dash-card">
          <p>Your research profile tells the writing agent who you are and what you work on.</p>
          <a class="q-button q-button-primary dash-link-button" href="/onboarding">
            Set up your research profile
          </a>
        </div>
      </section>
    );
  }
  return (
    <section class="dash-view">
      <h1 class="dash-heading">API</h1>
      <div class="dash-card">
        <p>API keys and the request log are not available in this version of the dashboard yet.</p>
      </div>
    </section>
  );
}
