/**
 * The papers dashboard against the real service in Chromium: the list, creating, opening and
 * deleting papers, the settings save, the guest banner and signing out.
 */
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { e2eSuite, openScreen, registerUser, type Session } from "./harness";

const e2e = e2eSuite();

async function call<T = Record<string, unknown>>(session: Session, method: string, path: string, body?: unknown): Promise<T> {
  const response = await fetch(`${e2e.service.apiBase}${path}`, {
    method,
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${session.token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status}`);
  return (await response.json()) as T;
}

const listPapers = (session: Session) => call<{ id: string; title: string }[]>(session, "GET", "/papers");

async function openDashboard(session?: Session): Promise<Page> {
  const context = await e2e.context();
  return openScreen(context, e2e.service, "/dashboard", session);
}

const card = (page: Page, title: string) => page.locator(".dash-paper", { has: page.locator(".dash-paper-title", { hasText: title }) });

describe("/dashboard against the service", () => {
  it("lists a paper made through the API and filters it by status and title", async () => {
    const session = await registerUser(e2e.service, { name: "ada lovelace" });
    await call(session, "POST", "/papers", { title: "Lab Notes on Engines" });
    const page = await openDashboard(session);
    await expect(card(page, "Lab Notes on Engines").waitFor()).resolves.toBeUndefined();
    expect(await card(page, "Lab Notes on Engines").locator(".dash-badge").textContent()).toBe("DRAFT");
    expect(await card(page, "Lab Notes on Engines").textContent()).toContain("Edited just now");
    expect(await page.locator(".dash-avatar").first().textContent()).toBe("A");

    await page.getByRole("button", { name: "Complete", exact: true }).click();
    await page.getByText("No complete papers found.").waitFor();
    expect(await card(page, "Lab Notes on Engines").count()).toBe(0);

    await page.getByRole("button", { name: "All", exact: true }).click();
    await page.getByPlaceholder("Search papers...").fill("ENGINES");
    await card(page, "Lab Notes on Engines").waitFor();
    await page.getByPlaceholder("Search papers...").fill("steam");
    await page.getByText('No papers matching "steam"').waitFor();
    await page.getByRole("button", { name: "Clear search" }).click();
    await card(page, "Lab Notes on Engines").waitFor();
  });

  it("creates a paper with New Paper and lands in the editor with its id", async () => {
    const session = await registerUser(e2e.service);
    await call(session, "POST", "/papers", { title: "Existing" });
    const page = await openDashboard(session);
    await page.getByRole("button", { name: "New Paper" }).click();
    await page.waitForURL(/\/editor\?id=[^&]+$/);
    const id = new URL(page.url()).searchParams.get("id");
    const papers = await listPapers(session);
    expect(papers.find((p) => p.id === id)?.title).toBe("Untitled Paper");
  });

  it("opens a paper from its card", async () => {
    const session = await registerUser(e2e.service);
    const paper = await call<{ id: string }>(session, "POST", "/papers", { title: "Open me" });
    const page = await openDashboard(session);
    await card(page, "Open me").click();
    await page.waitForURL((url) => url.pathname === "/editor" && url.searchParams.get("id") === paper.id);
  });

  it("deletes a paper only after confirmation, and reports a refused delete", async () => {
    const session = await registerUser(e2e.service);
    const keep = await call<{ id: string }>(session, "POST", "/papers", { title: "Keep me" });
    const doomed = await call<{ id: string }>(session, "POST", "/papers", { title: "Doomed draft" });
    const page = await openDashboard(session);

    // Cancelling asks and changes nothing; the delete button never opens the editor.
    await card(page, "Doomed draft").getByRole("button", { name: "Delete paper" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain("Delete “Doomed draft”? This cannot be undone.");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(new URL(page.url()).pathname).toBe("/dashboard");
    expect((await listPapers(session)).map((p) => p.id).sort()).toEqual([keep.id, doomed.id].sort());

    // A refused delete shows the client's message and keeps the card.
    await page.route("**/api/papers/*", (route) =>
      route.request().method() === "DELETE" ? route.fulfill({ status: 500, contentType: "application/json", body: "{}" }) : route.fallback(),
    );
    await card(page, "Doomed draft").getByRole("button", { name: "Delete paper" }).click();
    await dialog.getByRole("button", { name: "Delete" }).click();
    await page.locator(".q-notification", { hasText: "API error: 500" }).waitFor();
    expect(await page.locator(".q-notification-title").textContent()).toBe("Error");
    expect(await card(page, "Doomed draft").count()).toBe(1);
    await page.unroute("**/api/papers/*");

    await card(page, "Doomed draft").getByRole("button", { name: "Delete paper" }).click();
    await dialog.getByRole("button", { name: "Delete" }).click();
    await page.locator(".q-notification", { hasText: '"Doomed draft" has been deleted' }).waitFor();
    await card(page, "Doomed draft").waitFor({ state: "detached" });
    await card(page, "Keep me").waitFor();
    expect((await listPapers(session)).map((p) => p.id)).toEqual([keep.id]);
  });

  it("saves the name and institution to the account and to storage", async () => {
    const session = await registerUser(e2e.service, { name: "Grace", institution: "Navy" });
    const page = await openDashboard(session);
    await page.getByRole("button", { name: "Settings" }).click();
    const name = page.locator(".dash-row", { hasText: "Name" }).locator("input");
    await name.fill("Grace Hopper");
    await page.locator(".dash-row", { hasText: "Institution" }).locator("input").fill("Yale");
    await page.getByRole("button", { name: "Save Changes" }).click();
    await page.locator(".q-notification", { hasText: "Settings saved" }).waitFor();
    const me = await call<{ user: { name: string; institution: string } }>(session, "GET", "/auth/me");
    expect(me.user).toMatchObject({ name: "Grace Hopper", institution: "Yale" });
    const stored = await page.evaluate(() => [localStorage.getItem("quorix_user"), localStorage.getItem("user")]);
    expect(JSON.parse(stored[0]!)).toMatchObject({ name: "Grace Hopper", institution: "Yale", email: session.email });
    expect(JSON.parse(stored[1]!)).toMatchObject({ name: "Grace Hopper", institution: "Yale" });
    expect(await page.locator(".dash-nav-name").textContent()).toBe("Grace Hopper");
  });

  it("without a token shows the banner and the service's refusal, and does not redirect", async () => {
    const page = await openDashboard();
    await page.getByText("Login to save your papers").waitFor();
    await page.getByText("API error: 401").waitFor();
    expect(new URL(page.url()).pathname).toBe("/dashboard");
    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByText("Login to view settings").waitFor();
  });

  it("Log Out clears the session but keeps the local preferences", async () => {
    const session = await registerUser(e2e.service);
    const page = await openDashboard(session);
    await page.evaluate(() => localStorage.setItem("quorix_preferences", JSON.stringify({ language: "中文" })));
    await page.getByRole("button", { name: "Account menu" }).click();
    await page.getByRole("menuitem", { name: "Log Out" }).click();
    await page.waitForURL((url) => url.pathname === "/");
    const stored = await page.evaluate(() => ({
      token: localStorage.getItem("token"),
      user: localStorage.getItem("user"),
      preferences: localStorage.getItem("quorix_preferences"),
    }));
    expect(stored).toEqual({ token: null, user: null, preferences: JSON.stringify({ language: "中文" }) });
  });
});
