import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { e2eSuite, openScreen, registerUser, uniqueEmail } from "./harness";

const e2e = e2eSuite();

async function storage(page: Page) {
  return page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));
}

async function whoAmI(apiBase: string, token: string) {
  const response = await fetch(`${apiBase}/auth/me`, { headers: { Authorization: `Bearer ${token}` } });
  return { status: response.status, body: (await response.json()) as { user?: { email: string; name: string; institution: string } } };
}

describe("/auth against the service", () => {
  it("registers without an invite field, stores a working session and leaves for onboarding", async () => {
    const context = await e2e.context();
    const page = await openScreen(context, e2e.service, "/auth");
    await page.getByRole("tab", { name: "Sign Up" }).click();
    await page.locator("#auth-name").fill("Ada Lovelace");
    const email = uniqueEmail("ada");
    await page.locator("#auth-email").fill(email);
    await page.locator("#auth-password").fill("analytical");
    await page.locator("#auth-institution").fill("Analytical Society");
    expect(await page.locator("#auth-invite").count()).toBe(0);
    await page.getByRole("button", { name: "Create Account" }).click();
    await page.waitForURL(/\/onboarding$/);
    const stored = await storage(page);
    expect(JSON.parse(stored.user!)).toMatchObject({ email, name: "Ada Lovelace", institution: "Analytical Society" });
    const me = await whoAmI(e2e.service.apiBase, stored.token!);
    expect(me.status).toBe(200);
    expect(me.body.user?.email).toBe(email);
  });

  it("logs in with the typed values and leaves for the editor", async () => {
    const account = await registerUser(e2e.service, { password: "pass phrase" });
    const context = await e2e.context();
    const page = await openScreen(context, e2e.service, "/auth");
    await page.locator("#auth-email").fill(account.email);
    await page.locator("#auth-password").fill("pass phrase");
    await page.locator("#auth-password").press("Enter");
    await page.waitForURL(/\/editor$/);
    const stored = await storage(page);
    expect((await whoAmI(e2e.service.apiBase, stored.token!)).body.user?.email).toBe(account.email);
  });

  it.each([
    { name: "a wrong password shows the service's error", password: "wrong password", shown: "Invalid email or password" },
    { name: "a refusal without error text shows the fallback", password: "pass phrase", shown: "Something went wrong", blank: true },
  ])("$name", async ({ password, shown, blank }) => {
    const account = await registerUser(e2e.service, { password: "pass phrase" });
    const context = await e2e.context();
    if (blank) {
      // The service always explains a refusal; an answer without `error` is staged here.
      await context.route("**/api/auth/login", (route) => route.fulfill({ status: 500, contentType: "application/json", body: "{}" }));
    }
    const page = await openScreen(context, e2e.service, "/auth");
    await page.locator("#auth-email").fill(account.email);
    await page.locator("#auth-password").fill(password);
    await page.getByRole("button", { name: "Log In", exact: true }).last().click();
    await expect.poll(() => page.locator(".auth-form-error").textContent()).toBe(shown);
    expect((await storage(page)).token).toBeUndefined();
    expect(page.url()).toBe(`${e2e.service.origin}/auth`);
    expect(await page.locator(".auth-submit").isEnabled()).toBe(true);
  });

  it("refuses invalid fields before sending anything", async () => {
    const context = await e2e.context();
    const sent: string[] = [];
    const page = await openScreen(context, e2e.service, "/auth");
    page.on("request", (r) => {
      if (r.url().includes("/api/auth/login")) sent.push(r.url());
    });
    await page.locator("#auth-email").fill("not-an-address");
    await page.locator("#auth-password").fill("12345");
    await page.locator("#auth-password").press("Enter");
    await expect.poll(() => page.locator(".auth-error").allTextContents()).toEqual([
      "Please enter a valid email",
      "Password must be at least 6 characters",
    ]);
    expect(sent).toEqual([]);
  });

  it("with a stored token never shows the form and leaves for the editor", async () => {
    const account = await registerUser(e2e.service);
    const context = await e2e.context();
    const page = await context.newPage();
    await page.goto(`${e2e.service.origin}/404.html`);
    await page.evaluate((token) => localStorage.setItem("token", token), account.token);
    const started = Date.now();
    await page.goto(`${e2e.service.origin}/auth`);
    expect(await page.locator("form").count()).toBe(0);
    await page.waitForURL(/\/editor$/);
    expect(Date.now() - started).toBeGreaterThanOrEqual(450);
  });
});
