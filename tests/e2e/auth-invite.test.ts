import { describe, expect, it } from "vitest";
import { e2eSuite, openScreen, uniqueEmail } from "./harness";

const e2e = e2eSuite({ args: ["--invite-codes", "BETA2026"] });

describe("/auth while invite codes are required", () => {
  async function openSignUp() {
    const context = await e2e.context();
    const page = await openScreen(context, e2e.service, "/auth");
    await page.getByRole("tab", { name: "Sign Up" }).click();
    await page.locator("#auth-invite").waitFor();
    await page.locator("#auth-name").fill("Grace Hopper");
    await page.locator("#auth-email").fill(uniqueEmail("grace"));
    await page.locator("#auth-password").fill("compiler");
    return page;
  }

  it("sends the invite code trimmed and upper-cased, and the service accepts it", async () => {
    const page = await openSignUp();
    const bodies: unknown[] = [];
    page.on("request", (r) => {
      if (r.url().endsWith("/api/auth/register")) bodies.push(r.postDataJSON());
    });
    await page.locator("#auth-invite").pressSequentially("  beta2026 ");
    expect(await page.locator("#auth-invite").inputValue()).toBe("  BETA2026 ");
    await page.getByRole("button", { name: "Create Account" }).click();
    await page.waitForURL(/\/onboarding$/);
    expect(bodies).toHaveLength(1);
    expect(bodies[0]).toMatchObject({ inviteCode: "BETA2026" });
  });

  it.each([
    { typed: "", where: ".auth-error", shown: "Invite code is required during beta" },
    { typed: "nope", where: ".auth-form-error", shown: "Invalid invite code" },
  ])("code $typed shows $shown", async ({ typed, where, shown }) => {
    const page = await openSignUp();
    if (typed) await page.locator("#auth-invite").fill(typed);
    await page.getByRole("button", { name: "Create Account" }).click();
    await expect.poll(() => page.locator(where).textContent()).toBe(shown);
    expect(await page.evaluate(() => localStorage.getItem("token"))).toBeNull();
  });
});
