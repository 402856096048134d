import { describe, expect, it } from "vitest";
import { e2eSuite, openScreen, registerUser, BUILT_API_ORIGIN } from "./harness";

const e2e = e2eSuite();

describe("public pages", () => {
  it.each([
    { signedIn: false, actions: ["Get Started"] },
    { signedIn: true, actions: ["Dashboard", "New Paper"] },
  ])("the landing page offers $actions (signed in: $signedIn)", async ({ signedIn, actions }) => {
    const context = await e2e.context();
    const session = signedIn ? await registerUser(e2e.service) : undefined;
    const page = await openScreen(context, e2e.service, "/", session);
    await page.locator(".landing-actions a").first().waitFor();
    expect(await page.locator(".landing-actions a").allTextContents()).toEqual(actions);
  });

  const screens = ["/", "/auth", "/download", "/cli-auth?code=AB12-CD34", "/404.html", "/onboarding/know-me-mocks/minimal", "/mock/agent-memory"];

  it.each(screens)("%s loads nothing from another host and holds its layout from 900 x 600 up", async (path) => {
    for (const viewport of [{ width: 900, height: 600 }, { width: 1600, height: 1000 }]) {
      const context = await e2e.context({ viewport });
      const page = await context.newPage();
      const elsewhere: string[] = [];
      const errors: string[] = [];
      page.on("request", (r) => {
        const url = r.url();
        if (!url.startsWith(e2e.service.origin) && !url.startsWith(BUILT_API_ORIGIN) && !url.startsWith("data:")) elsewhere.push(url);
      });
      page.on("pageerror", (e) => errors.push(e.message));
      await page.goto(e2e.service.origin + path, { waitUntil: "networkidle" });
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      expect(elsewhere).toEqual([]);
      expect(errors).toEqual([]);
      expect(overflow).toBeLessThanOrEqual(0);
      await context.close();
    }
  });

  it("the sign-in illustration and the fonts are served with the screens", async () => {
    const context = await e2e.context({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const loaded: { url: string; status: number }[] = [];
    page.on("response", (r) => loaded.push({ url: r.url(), status: r.status() }));
    await page.goto(`${e2e.service.origin}/auth`, { waitUntil: "networkidle" });
    await page.evaluate(() => document.fonts.ready);
    const hero = loaded.find((r) => r.url.endsWith("/illustrations/auth-hero.webp"));
    expect(hero?.status).toBe(200);
    expect(loaded.some((r) => r.url.endsWith(".woff2") && r.status === 200)).toBe(true);
    expect(await page.evaluate(() => document.fonts.check('16px "Inter Variable"'))).toBe(true);
  });
});
