import { describe, expect, it } from "vitest";
import { e2eSuite, openScreen, registerUser } from "./harness";

const e2e = e2eSuite();

/** Starts a command-line sign-in the way the CLI does. */
async function startCliSignIn(apiBase: string) {
  const response = await fetch(`${apiBase}/auth/cli/start`, { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
  expect(response.status).toBe(200);
  return (await response.json()) as { code: string; pollSecret: string };
}

async function poll(apiBase: string, code: string, pollSecret: string) {
  const response = await fetch(`${apiBase}/auth/cli/poll`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ code, pollSecret }),
  });
  return (await response.json()) as { status?: string; token?: string; user?: { email: string } };
}

describe("/cli-auth against the service", () => {
  it("without a code explains how to open it and offers no button", async () => {
    const context = await e2e.context();
    const page = await openScreen(context, e2e.service, "/cli-auth");
    await page.getByRole("heading", { name: "Missing authorization code" }).waitFor();
    expect(await page.locator("button").count()).toBe(0);
  });

  it("goes through /auth and back, then approves the CLI's code on the service", async () => {
    const account = await registerUser(e2e.service, { password: "terminal!" });
    const { code, pollSecret } = await startCliSignIn(e2e.service.apiBase);
    expect((await poll(e2e.service.apiBase, code, pollSecret)).status).toBe("pending");

    const context = await e2e.context();
    const page = await openScreen(context, e2e.service, `/cli-auth?code=${encodeURIComponent(code)}`);
    await page.getByRole("heading", { name: "Log in to authorize CLI" }).waitFor();
    expect(await page.locator(".cli-code-box").textContent()).toBe(`Code: ${code}`);
    await page.getByRole("button", { name: "Log in" }).click();
    await page.waitForURL(/\/auth$/);
    await page.locator("#auth-email").fill(account.email);
    await page.locator("#auth-password").fill("terminal!");
    await page.locator("#auth-password").press("Enter");
    await page.waitForURL((url) => url.pathname === "/cli-auth" && url.searchParams.get("code") === code);
    await page.getByRole("heading", { name: "Authorize Quorix CLI" }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem("cli-auth-redirect"))).toBeNull();
    expect((await poll(e2e.service.apiBase, code, pollSecret)).status).toBe("pending");

    await page.getByRole("button", { name: "Authorize" }).click();
    await page.getByRole("heading", { name: "CLI authorized!" }).waitFor();
    const granted = await poll(e2e.service.apiBase, code, pollSecret);
    expect(granted.status).toBe("approved");
    expect(granted.user?.email).toBe(account.email);
    const me = await fetch(`${e2e.service.apiBase}/auth/me`, { headers: { Authorization: `Bearer ${granted.token}` } });
    expect(me.status).toBe(200);
  });

  it("shows the service's refusal, then \"Approval failed\" for a bare refusal, and tries the same code again", async () => {
    const account = await registerUser(e2e.service);
    const context = await e2e.context();
    const page = await openScreen(context, e2e.service, "/cli-auth?code=ZZZZ-9999", account);
    const approvals: unknown[] = [];
    page.on("request", (r) => {
      if (r.url().endsWith("/api/auth/cli/approve")) approvals.push(r.postDataJSON());
    });
    await page.getByRole("button", { name: "Authorize" }).click();
    await page.getByRole("heading", { name: "Authorization failed" }).waitFor();
    expect(await page.locator(".cli-error").textContent()).toBe("Unknown code");

    await context.route("**/api/auth/cli/approve", (route) => route.fulfill({ status: 403, body: "" }));
    await page.getByRole("button", { name: "Try again" }).click();
    await page.getByRole("button", { name: "Authorize" }).click();
    await expect.poll(() => page.locator(".cli-error").textContent()).toBe("Approval failed");
    expect(approvals).toEqual([{ code: "ZZZZ-9999" }, { code: "ZZZZ-9999" }]);
  });
});
